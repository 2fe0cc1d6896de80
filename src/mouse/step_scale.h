// The mouse's sensitivity step scale, from its information block: a stage holds a step number,
// the page shows and takes counts per inch. The two-slope sensor (0x3325) moves by the block's
// step up to step 48 and by 200 cpi above it.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/device_info_block.h"

namespace qm::mouse {

class StepScale {
public:
    static constexpr std::uint32_t kKneeStep = 48;
    static constexpr std::uint32_t kUpperSlope = 200;  // cpi per step above the knee

    StepScale() = default;
    explicit StepScale(const DeviceInfoBlock& info)
        : m_Sensor(info.sensorId),
          m_Step(info.step),
          m_Highest(info.highestStep),
          m_Lowest(info.lowestResolution) {}

    // Known once an information block with a step of at least 1 was read; before that no
    // resolution can be turned into a step.
    bool known() const { return m_Step != 0; }
    bool twoSlope() const { return m_Sensor == DeviceInfoBlock::kTwoSlopeSensor; }
    std::uint16_t highestStep() const { return m_Highest; }
    std::uint16_t lowestResolution() const { return m_Lowest; }

    // A step within the scale: at most the highest step (while the scale is known).
    std::uint16_t clampStep(std::uint32_t n) const;
    // Counts per inch of step n (clamped first).
    std::uint32_t cpiOf(std::uint32_t n) const;
    // The step of a typed resolution: below the lowest counts as the lowest, the result is
    // truncated and clamped to the highest step. Nothing while the scale is unknown.
    std::optional<std::uint16_t> stepOf(std::uint32_t cpi) const;
    // The slider's range is 0 to highestStep(); the typed resolution's top is this.
    std::uint32_t highestResolution() const { return cpiOf(m_Highest); }

private:
    std::uint16_t m_Sensor = 0;
    std::uint8_t m_Step = 0;
    std::uint16_t m_Highest = 0;
    std::uint16_t m_Lowest = 0;
};

}  // namespace qm::mouse
