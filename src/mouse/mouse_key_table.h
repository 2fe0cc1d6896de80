// The key table written to the mouse (command 0x09): its own key code table with the code of
// each mapped button's assignment, and the macros those assignments use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "keys/key_assignment.h"
#include "mouse/mouse_key_map.h"

namespace qm::mouse {

struct MouseKeyTable {
    std::vector<std::uint8_t> table;  // keyCount x 3 bytes
    // The macros the buttons use, each once, in order of first use: device macro k is
    // usedMacros[k], and the macro block holds them in this order.
    std::vector<int> usedMacros;
};

// Starts from the mouse's own table (keyCount keys of 3 bytes in deviceCodes) and writes each
// mapped button's current code at its key; a macro reference is renumbered to its order of first
// use, one to a macro at or beyond macroCount becomes the button's default. Nothing unless the
// layout was read whole (layoutRead) and holds keyCount keys: a table of guesses or zeros would
// leave the mouse without its buttons.
std::optional<MouseKeyTable> buildMouseKeyTable(std::span<const std::uint8_t> deviceCodes,
                                                std::size_t keyCount, bool layoutRead,
                                                const MouseKeyMap& map,
                                                const std::vector<KeyAssignmentRecord>& assignments,
                                                std::size_t macroCount);

}  // namespace qm::mouse
