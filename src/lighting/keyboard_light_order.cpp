#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {
namespace {

constexpr std::uint8_t N = kNoKey;

// 84 keys, then none. (The table this comes from pads to 170 entries with 0, which is a key:
// the padding is left out so position 0 is not drawn 44 extra times.)
constexpr std::array<std::uint8_t, kLightOrderSize> kOrder{
    13,  15,  56,  12,  11,  10,  9,   8,   7,   6,  5,  4,  3,  2,  1,  0,  21, 42, 63, 84, 105,
    106, 107, 108, 109, 110, 112, 113, 114, 115, 58, 37, 57, 35, 34, 33, 32, 31, 30, 29, 28, 27,
    26,  25,  24,  23,  22,  43,  64,  85,  86,  87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 75, 55,
    54,  53,  52,  51,  50,  49,  48,  47,  46,  45, 44, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,
    N,   N,   N,   N,   N,   N,   N,   N,   N,   N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,
    N,   N,   N,   N,   N,   N,   N,   N,   N,   N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N,  N};
static_assert(kOrder[83] == 74 && kOrder[84] == N);

}  // namespace

const std::array<std::uint8_t, kLightOrderSize>& lightOrder() {
    return kOrder;
}

}  // namespace qm::light::kb
