/*
 * Builds one headset lighting frame. Each LED's three channels are first weighted by alpha and
 * capped. Then, channel by channel and for both LED groups, a report for LEDs 0-6 and one for LEDs
 * 7-12 are written from a single reused buffer into consecutive frame slots.
 */
#include "protocol/headset_light_reports.h"

namespace qm {

HeadsetLightFrame encodeHeadsetLightFrame(std::span<const LedColour> leds) {
    // Zero-initialised, so LEDs missing from a short span stay dark in every report.
    std::array<std::array<std::uint8_t, 3>, kHeadsetFrameLeds> channels{};
    for (std::size_t i = 0; i < kHeadsetFrameLeds && i < leds.size(); ++i) {
        channels[i][0] = headsetChannel(leds[i].red, leds[i].alpha);
        channels[i][1] = headsetChannel(leds[i].green, leds[i].alpha);
        channels[i][2] = headsetChannel(leds[i].blue, leds[i].alpha);
    }
    constexpr std::uint8_t kLow[3] = {kHeadsetRedLow, kHeadsetGreenLow, kHeadsetBlueLow};
    constexpr std::uint8_t kHigh[3] = {kHeadsetRedHigh, kHeadsetGreenHigh, kHeadsetBlueHigh};

    HeadsetLightFrame frame{};
    HeadsetLightReport buffer{};
    std::size_t next = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        // Both groups get identical values; only byte 1 differs between their reports.
        for (std::uint8_t group : {kHeadsetGroupA, kHeadsetGroupB}) {
            buffer[HeadsetReport::kReportId] = kHeadsetReportId;
            buffer[HeadsetReport::kGroup] = group;
            buffer[HeadsetReport::kSubCommand] = kLow[channel];
            for (std::size_t i = 0; i < kHeadsetLowLeds; ++i)
                buffer[HeadsetReport::kValues + i] = channels[i][channel];
            // std::array assignment copies the buffer, so later edits of the buffer leave this
            // slot unchanged. Slots fill as red/0x22 low at 0 and red/0x22 high at 1.
            frame[next++] = buffer;
            buffer[HeadsetReport::kSubCommand] = kHigh[channel];
            for (std::size_t i = 0; i < kHeadsetHighLeds; ++i)
                buffer[HeadsetReport::kValues + i] = channels[kHeadsetLowLeds + i][channel];
            frame[next++] = buffer;
        }
    }
    return frame;
}

}  // namespace qm
