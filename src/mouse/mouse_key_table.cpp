/*
 * Builds the key table sent to the mouse. It copies the mouse's own keyCount codes, rewrites each
 * mapped position's key with its current assignment, and collects the macros those assignments
 * reference for the macro block.
 */
#include "mouse/mouse_key_table.h"

#include <algorithm>

namespace qm::mouse {
namespace {

bool isMacro(std::uint8_t type) {
    return type == keys::KeyType::MacroPlay || type == keys::KeyType::MacroRepeat;
}

}  // namespace

std::optional<MouseKeyTable> buildMouseKeyTable(std::span<const std::uint8_t> deviceCodes,
                                                std::size_t keyCount, bool layoutRead,
                                                const MouseKeyMap& map,
                                                const std::vector<KeyAssignmentRecord>& assignments,
                                                std::size_t macroCount) {
    const std::size_t bytes = keyCount * keys::kKeyCodeSize;
    if (!layoutRead || keyCount == 0 || deviceCodes.size() < bytes)
        return std::nullopt;
    MouseKeyTable out;
    out.table.assign(deviceCodes.begin(), deviceCodes.begin() + static_cast<std::ptrdiff_t>(bytes));
    // Positions beyond the assignment list, and positions with no device key, keep the mouse's own
    // codes.
    for (std::size_t p = 0; p < map.size() && p < assignments.size(); ++p) {
        const std::uint8_t key = map[p];
        if (key == kNoMouseKey)
            continue;
        keys::KeyCode code = keys::KeyCodeOf(assignments[p].current);
        if (isMacro(code.type)) {
            if (code.b1 < macroCount) {
                auto at = std::find(out.usedMacros.begin(), out.usedMacros.end(), code.b1);
                if (at == out.usedMacros.end())
                    at = out.usedMacros.insert(out.usedMacros.end(), code.b1);
                // The device number is the macro's place in usedMacros. For example, buttons using
                // macros 7, 2, 7 get 0, 1, 0, and usedMacros becomes {7, 2}.
                code.b1 = static_cast<std::uint8_t>(at - out.usedMacros.begin());
            } else {
                code = keys::KeyCodeOf(assignments[p].defaults);
            }
        }
        keys::WriteKeyTableEntry(out.table, key, code);
    }
    return out;
}

}  // namespace qm::mouse
