// The fixed LED groups of the mouse and the mousepad that the wave and chase effects light
// together. A group's first LED is the one whose colour the chase keeps while its head is lit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::light {

struct LedGroup {
    std::array<std::uint8_t, 3> leds{};
    std::uint8_t count = 0;

    std::span<const std::uint8_t> members() const { return {leds.data(), count}; }
    std::uint8_t first() const { return leds[0]; }
};

inline constexpr std::size_t kChaseGroupCount = 7;
using LedGroups = std::array<LedGroup, kChaseGroupCount>;

// mouse_led_groups.cpp: the mouse's seven groups of up to three LEDs.
const LedGroups& mouseLedGroups();
// mousepad_led_groups.cpp: the mousepad's seven pairs of facing LEDs.
const LedGroups& mousepadLedGroups();

}  // namespace qm::light
