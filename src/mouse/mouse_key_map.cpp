#include "mouse/mouse_key_map.h"

#include <algorithm>

namespace qm::mouse {

MouseKeyMap buildMouseKeyMap(std::span<const std::uint8_t> codes, std::size_t keyCount) {
    MouseKeyMap map;
    // Every position starts without a key, not only the first keyCount: a position the mouse
    // lacks must never stand for device key 0.
    map.fill(kNoMouseKey);
    const std::size_t keys =
        std::min({keyCount, codes.size() / keys::kKeyCodeSize, std::size_t{kNoMouseKey}});
    const MouseButtonTable& table = mouseButtonTable();
    for (std::size_t p = 0; p < table.size(); ++p) {
        for (std::size_t k = 0; k < keys; ++k) {
            keys::KeyCode code;
            if (keys::ReadKeyTableEntry(codes, k, code) && code == table[p].defaultCode) {
                map[p] = static_cast<std::uint8_t>(k);
                break;
            }
        }
    }
    return map;
}

}  // namespace qm::mouse
