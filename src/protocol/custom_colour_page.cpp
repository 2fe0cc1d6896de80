/*
 * Fills one custom colour page from per-position colours and gives each group's page offset.
 * encodeCustomColourPage clears the page, then writes each position's colour at its LED's three
 * bytes, either as it is or weighted by alpha through weightedColour.
 */
#include "protocol/custom_colour_page.h"

#include <algorithm>
#include <limits>

#include "protocol/light_frame.h"

namespace qm {

std::optional<std::uint16_t> customColourPageOffset(int group) {
    // 65535 / 512 = 127, so group 127 starts at 65024 and group 128 gets no offset.
    constexpr int kLastGroup =
        static_cast<int>(std::numeric_limits<std::uint16_t>::max() / kCustomColourPageSize);
    if (group < 0 || group > kLastGroup)
        return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<std::size_t>(group) * kCustomColourPageSize);
}

std::size_t encodeCustomColourPage(std::span<const LedColour> positions,
                                   std::span<const std::uint8_t> ledMap, std::size_t keyCount,
                                   CustomColourWeight weight, CustomColourPage& page) {
    page.fill(0);
    std::array<bool, kCustomColourLeds> taken{};
    // When positions and ledMap differ in length, entries beyond the shorter one are ignored.
    const std::size_t count = std::min(positions.size(), ledMap.size());
    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t led = ledMap[p];
        // taken keeps the first position mapped to an LED; later ones are skipped.
        if (led >= kCustomColourLeds || taken[led])
            continue;
        taken[led] = true;
        const LedColour& c = positions[p];
        const std::size_t at = led * kCustomColourBytesPerLed;
        const bool raw = weight == CustomColourWeight::Raw;
        page[at + CustomColourLed::kRed] = raw ? c.red : weightedColour(c.red, c.alpha);
        page[at + CustomColourLed::kGreen] = raw ? c.green : weightedColour(c.green, c.alpha);
        page[at + CustomColourLed::kBlue] = raw ? c.blue : weightedColour(c.blue, c.alpha);
    }
    // The length follows keyCount, not how many LEDs were written: a keyCount of 200 gives 170 x 3
    // = 510.
    return std::min(keyCount, kCustomColourLeds) * kCustomColourBytesPerLed;
}

}  // namespace qm
