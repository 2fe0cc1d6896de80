/*
 * Provides one fixed table that pairs a three-byte code with the name of a mouse button or
 * function.
 */
#include "mouse/mouse_key_map.h"

namespace qm::mouse {

// The table is a function-local constexpr static, so every call returns a reference to the same
// object.
const MouseButtonTable& mouseButtonTable() {
    // clang-format off
    static constexpr MouseButtonTable kTable{{
        {{0x10, 0x01, 0x00}, "mouse_key_left"},
        {{0x10, 0x02, 0x00}, "mouse_key_right"},
        {{0x10, 0x04, 0x00}, "mouse_key_middle"},
        {{0x10, 0x10, 0x00}, "mouse_key_forward"},
        {{0x10, 0x08, 0x00}, "mouse_key_back"},
        {{0x13, 0x01, 0x00}, "mouse_key_DPI_add"},
        {{0x13, 0x02, 0x00}, "mouse_key_DPI_sub"},
        {{0x13, 0x03, 0x00}, "mouse_key_DPI_loop"},
        {{0xA0, 0x1B, 0x00}, "keyboard_key_GM"},
        {{0x16, 0x90, 0x01}, "mouse_key_M8_key"},
        {{0x14, 0x78, 0x02}, "mouse_key_fire_key"},
    }};
    // clang-format on
    return kTable;
}

}  // namespace qm::mouse
