// The headset's host lighting frame: twelve HID output reports of 17 bytes, report id 0xFF, one
// colour channel of LEDs 0-6 or 7-12 each, sent to the LED groups 0x22 and 0x44 with the same
// values. Each channel value is the LED's colour weighted by its alpha, capped at 247.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "protocol/led_colour.h"

namespace qm {

inline constexpr std::size_t kHeadsetReportSize = 17;
inline constexpr std::size_t kHeadsetReportsPerFrame = 12;
inline constexpr std::uint8_t kHeadsetReportId = 0xFF;
inline constexpr std::size_t kHeadsetFrameLeds = 13;
inline constexpr std::uint8_t kHeadsetChannelCap = 247;

// Byte offsets in one report.
struct HeadsetReport {
    static constexpr std::size_t kReportId = 0;
    static constexpr std::size_t kGroup = 1;
    static constexpr std::size_t kSubCommand = 2;
    static constexpr std::size_t kValues = 4;  // 7 values of LEDs 0-6, or 6 of LEDs 7-12
};

inline constexpr std::uint8_t kHeadsetGroupA = 0x22;
inline constexpr std::uint8_t kHeadsetGroupB = 0x44;
// Sub-commands: red, green, blue of LEDs 0-6, then of LEDs 7-12.
inline constexpr std::uint8_t kHeadsetRedLow = 0xAA;
inline constexpr std::uint8_t kHeadsetGreenLow = 0xAB;
inline constexpr std::uint8_t kHeadsetBlueLow = 0xAC;
inline constexpr std::uint8_t kHeadsetRedHigh = 0xAD;
inline constexpr std::uint8_t kHeadsetGreenHigh = 0xAE;
inline constexpr std::uint8_t kHeadsetBlueHigh = 0xAF;
inline constexpr std::size_t kHeadsetLowLeds = 7;   // LEDs 0-6
inline constexpr std::size_t kHeadsetHighLeds = 6;  // LEDs 7-12

using HeadsetLightReport = std::array<std::uint8_t, kHeadsetReportSize>;
using HeadsetLightFrame = std::array<HeadsetLightReport, kHeadsetReportsPerFrame>;

// A channel value as the headset takes it: (component x alpha) >> 8, at most 247.
constexpr std::uint8_t headsetChannel(std::uint8_t component, std::uint8_t alpha) {
    const int value = (component * alpha) >> 8;
    return static_cast<std::uint8_t>(value > kHeadsetChannelCap ? kHeadsetChannelCap : value);
}

// The twelve reports of one frame in sending order: red 0x22/0xAA, 0x22/0xAD, 0x44/0xAA,
// 0x44/0xAD, then green and blue the same way. Each is built in the buffer of the one before, so
// byte 10 of a report of LEDs 7-12 still holds LED 6's value of the same channel. LEDs past the
// thirteenth are left out; missing ones are dark.
HeadsetLightFrame encodeHeadsetLightFrame(std::span<const LedColour> leds);

}  // namespace qm
