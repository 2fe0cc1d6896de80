// Host lighting frames (command 0x12): three bytes per LED, red, green and blue already weighted
// by the LED's alpha, LED i at bytes 3i..3i+2 of a 512-byte frame. The transport chunks the
// frame (56 bytes a report on the cable, 24 through the receiver).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/led_colour.h"

namespace qm {

inline constexpr std::size_t kLightFrameSize = 512;
// A frame holds at most this many LEDs; an LED index of this or more is no LED.
inline constexpr std::size_t kLightFrameLeds = 170;
inline constexpr std::size_t kLightFrameBytesPerLed = 3;
static_assert(kLightFrameLeds * kLightFrameBytesPerLed <= kLightFrameSize);
using LightFrame = std::array<std::uint8_t, kLightFrameSize>;

// Byte offsets within one LED's three bytes.
struct LightFrameLed {
    static constexpr std::size_t kRed = 0;
    static constexpr std::size_t kGreen = 1;
    static constexpr std::size_t kBlue = 2;
};
static_assert(LightFrameLed::kBlue < kLightFrameBytesPerLed);

// A colour byte weighted by alpha, as the device expects it: value x alpha / 256.
constexpr std::uint8_t weightedColour(std::uint8_t value, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((value * alpha) >> 8);
}

// The number of bytes a frame of ledCount LEDs sends: 3 per LED, at most 170 LEDs.
constexpr std::size_t lightFrameLength(std::size_t ledCount) {
    return (ledCount < kLightFrameLeds ? ledCount : kLightFrameLeds) * kLightFrameBytesPerLed;
}

// A device whose LEDs are in LED order (mouse, mousepad): LED i of leds at bytes 3i.. of a
// zeroed frame; LEDs from 170 on are left out. Returns the length to send.
std::size_t encodeLedFrame(std::span<const LedColour> leds, LightFrame& frame);

// The keyboard: leds holds one colour per layout position and ledMap each position's LED
// (LedPositionMap; 170 or more: the position has no LED and is not sent). keyCount is N of the
// information block. Returns the length to send, 3 x min(N, 170).
std::size_t encodeKeyboardFrame(std::span<const LedColour> positions,
                                std::span<const std::uint8_t> ledMap, std::size_t keyCount,
                                LightFrame& frame);

}  // namespace qm
