/*
 * Decodes the device information block into fields at fixed offsets, reading the 16-bit ones low
 * byte first, and turns a sensitivity step number into counts per inch from the decoded step,
 * sensor id and lowest resolution.
 */
#include "protocol/device_info_block.h"

namespace qm {
namespace {

// Low byte first: bytes 0x40 0x06 give 0x0640.
std::uint16_t le16(std::span<const std::uint8_t, report::kDeviceInfoSize> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

DeviceInfoBlock DeviceInfoBlock::decode(std::span<const std::uint8_t, report::kDeviceInfoSize> b) {
    DeviceInfoBlock info;
    info.keyCount = b[kKeyCount];
    info.macroUnits = b[kMacroUnits];
    info.sensorId = le16(b, kSensorId);
    info.step = b[kStep];
    info.highestStep = le16(b, kHighestStep);
    info.lowestResolution = le16(b, kLowestResolution);
    return info;
}

// Example: step 50, lowest resolution 100, so n 10 gives 600. On the two-slope sensor, n 50 gives
// 48x50 + 2x200 + 100 = 2900.
std::uint32_t DeviceInfoBlock::stepToCpi(std::uint32_t n) const {
    if (sensorId == kTwoSlopeSensor && n > 48)
        return 48u * step + (n - 48) * 200u + lowestResolution;
    return n * step + lowestResolution;
}

}  // namespace qm
