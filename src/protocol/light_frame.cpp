/*
 * Fills a zeroed 512-byte lighting frame with alpha-weighted colours, either in LED order or
 * through a per-position LED map for the keyboard, and returns how many leading bytes to send.
 */
#include "protocol/light_frame.h"

#include <algorithm>

namespace qm {
namespace {

void putLed(LightFrame& frame, std::size_t led, const LedColour& colour) {
    // Example: LED 2 starts at byte 6; a colour value 200 at alpha 128 becomes 100.
    const std::size_t at = led * kLightFrameBytesPerLed;
    frame[at + LightFrameLed::kRed] = weightedColour(colour.red, colour.alpha);
    frame[at + LightFrameLed::kGreen] = weightedColour(colour.green, colour.alpha);
    frame[at + LightFrameLed::kBlue] = weightedColour(colour.blue, colour.alpha);
}

}  // namespace

std::size_t encodeLedFrame(std::span<const LedColour> leds, LightFrame& frame) {
    // Zeroing first keeps LEDs with no colour dark and clears bytes left from an earlier frame.
    frame.fill(0);
    const std::size_t count = std::min(leds.size(), kLightFrameLeds);
    for (std::size_t i = 0; i < count; ++i)
        putLed(frame, i, leds[i]);
    // The length follows the span's size capped at 170, not how many LEDs were written.
    return lightFrameLength(leds.size());
}

std::size_t encodeKeyboardFrame(std::span<const LedColour> positions,
                                std::span<const std::uint8_t> ledMap, std::size_t keyCount,
                                LightFrame& frame) {
    frame.fill(0);
    // Positions beyond the shorter of the two spans are not drawn.
    const std::size_t count = std::min(positions.size(), ledMap.size());
    for (std::size_t p = 0; p < count; ++p) {
        // 255 is the map's "none"; any index a frame cannot hold is none as well.
        if (ledMap[p] < kLightFrameLeds)
            putLed(frame, ledMap[p], positions[p]);
    }
    // The length comes from keyCount alone, so LEDs the map never reaches are sent as zero.
    return lightFrameLength(keyCount);
}

}  // namespace qm
