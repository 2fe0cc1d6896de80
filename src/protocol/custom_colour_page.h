// The keyboard's custom colour page (command 0x0B): red, green and blue per LED index, LED i at
// bytes 3i..3i+2, N x 3 bytes of one 512-byte page; custom colour group g is the page at offset
// g x 512. The transport sends it under its lighting lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/led_colour.h"

namespace qm {

inline constexpr std::size_t kCustomColourPageSize = 512;
inline constexpr std::size_t kCustomColourBytesPerLed = 3;
// A page holds at most this many LEDs; an LED index of this or more is no LED.
inline constexpr std::size_t kCustomColourLeds = 170;
static_assert(kCustomColourLeds * kCustomColourBytesPerLed <= kCustomColourPageSize);
using CustomColourPage = std::array<std::uint8_t, kCustomColourPageSize>;

// Byte offsets within one LED's three bytes.
struct CustomColourLed {
    static constexpr std::size_t kRed = 0;
    static constexpr std::size_t kGreen = 1;
    static constexpr std::size_t kBlue = 2;
};
static_assert(CustomColourLed::kBlue < kCustomColourBytesPerLed);

// The page offset of group g, g x 512; none when it does not fit the report's 16-bit offset.
std::optional<std::uint16_t> customColourPageOffset(int group);

// How the colours go into the page.
enum class CustomColourWeight {
    Raw,      // R, G, B as they are (one key coloured from the page)
    ByAlpha,  // (value x alpha) >> 8, the position's alpha being its brightness weight
};

// positions holds one colour per layout position, ledMap each position's LED (170 or more: the
// position has no LED and is not in the page). An LED that several positions share takes the
// colour of the first. keyCount is N of the information block. Returns the length to send,
// 3 x min(N, 170); the rest of the page is 0.
std::size_t encodeCustomColourPage(std::span<const LedColour> positions,
                                   std::span<const std::uint8_t> ledMap, std::size_t keyCount,
                                   CustomColourWeight weight, CustomColourPage& page);

}  // namespace qm
