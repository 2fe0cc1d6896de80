// One step of a macro: a key or mouse button going down or up, or a relative pointer move, and
// the pause after it. Its JSON form is an object of the ".mac" files: {"Type", "Button",
// "Action": "down" | "up", "Delay": decimal digits}.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "protocol/macro_block.h"

namespace qm::macros {

// Event kinds ("Type").
namespace MacroType {
constexpr std::uint8_t MouseButton = 1;  // Button: 0x01 left ... 0x10 forward
constexpr std::uint8_t MoveX = 4;        // Button: counts; down moves left, up moves right
constexpr std::uint8_t MoveY = 5;        // Button: counts; down moves up, up moves down
constexpr std::uint8_t Modifier = 9;     // Button: the modifier bit
constexpr std::uint8_t Key = 10;         // Button: the HID keyboard usage
}  // namespace MacroType

inline constexpr std::uint16_t kMaxDelay = 65535;

struct MacroEvent {
    std::uint8_t type = 0;  // 0-127: the block keeps seven bits
    std::uint8_t button = 0;
    bool down = false;
    std::uint16_t delay = 0;  // milliseconds after this event

    bool operator==(const MacroEvent&) const = default;
};

// Reads an event object. Values are kept within what the block holds: the delay, a string or a
// number, is read as decimal text (anything but digits reads as 0) and kept within 0-65535; the
// type keeps its low seven bits and the button its low eight. Anything but "down" is a release.
MacroEvent readMacroEvent(const Json::Value& object);
// The object written for an event; the delay as a decimal string.
Json::Value writeMacroEvent(const MacroEvent& event);

// The decimal conversion of a delay's text: leading blanks and a sign allowed, digits up to the
// first other character, 0 without digits; kept within 0-65535.
std::uint16_t delayFromText(const char* text);

MacroBlockEvent toBlockEvent(const MacroEvent& event);

}  // namespace qm::macros
