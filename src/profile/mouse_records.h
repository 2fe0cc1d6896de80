// The mouse's sections of a profile: sensitivity stages and pointer correction presets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// One sensitivity stage, 9 bytes as the mouse's settings block holds it. The DPI values are
// step numbers stored little-endian, as bytes so that the record needs no packing.
struct DpiStageRecord {
    std::uint8_t enabled = 0;
    std::uint8_t separateXY = 0;
    std::array<std::uint8_t, 2> dpiXBytes{};
    std::array<std::uint8_t, 2> dpiYBytes{};
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    std::uint16_t dpiX() const {
        return static_cast<std::uint16_t>(dpiXBytes[0] | dpiXBytes[1] << 8);
    }
    std::uint16_t dpiY() const {
        return static_cast<std::uint16_t>(dpiYBytes[0] | dpiYBytes[1] << 8);
    }
    void setDpiX(std::uint16_t v) {
        dpiXBytes = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    }
    void setDpiY(std::uint16_t v) {
        dpiYBytes = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    }

    bool operator==(const DpiStageRecord&) const = default;
};
static_assert(sizeof(DpiStageRecord) == 9);

// A pointer correction preset ("CorrectInfo" element).
struct CorrectRecord {
    std::uint8_t CorrectPixThresh = 0;
    std::uint8_t CorrectMinSq = 0;
    std::uint8_t CorrectSelect = 0;
    std::string CorrectName;  // UTF-8

    bool operator==(const CorrectRecord&) const = default;
};

// The mouse has five sensitivity stages.
constexpr std::size_t kDpiStageCount = 5;

}  // namespace qm
