// The eleven buttons of the mouse picture: the default key code of each position with the text
// id of its name, and the map from positions to the device's keys that an attach builds from
// the mouse's own key code table.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "keys/key_code.h"

namespace qm::mouse {

inline constexpr std::size_t kMouseButtonCount = 11;

struct MouseButtonPosition {
    keys::KeyCode defaultCode;
    const char* nameId;  // language key of the button's name
};
using MouseButtonTable = std::array<MouseButtonPosition, kMouseButtonCount>;
// mouse_button_positions.cpp.
const MouseButtonTable& mouseButtonTable();

// A position without a device key.
inline constexpr std::uint8_t kNoMouseKey = 0xAA;
using MouseKeyMap = std::array<std::uint8_t, kMouseButtonCount>;

// Each position takes the first of keyCount device keys (3 bytes each in codes) whose code equals
// the position's default code; a position whose code the mouse lacks takes no key, whatever the
// key count. A key count beyond the table counts as what it holds; keys from 0xAA on are never
// mapped, since their number would read as none.
MouseKeyMap buildMouseKeyMap(std::span<const std::uint8_t> codes, std::size_t keyCount);

}  // namespace qm::mouse
