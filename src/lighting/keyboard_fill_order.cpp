#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {
namespace {

constexpr std::uint8_t N = kNoKey;
constexpr std::size_t kFilled = 110;

constexpr std::array<std::uint8_t, kFilled> kKeys{
    0,  1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14, 15, 17, 18, 19,
    20, 41,  40,  39,  38,  37,  36,  35,  34,  33,  32,  31,  30,  29,  28, 27, 26, 25, 24,
    23, 22,  21,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53, 54, 55, 56, 57,
    58, 59,  60,  61,  119, 78,  77,  76,  75,  N,   74,  73,  72,  71,  70, 69, 68, 67, 66,
    65, 64,  63,  84,  N,   85,  86,  87,  88,  89,  90,  91,  92,  93,  94, 95, 96, 97, 98,
    99, 118, 117, 116, 115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105};

// The 110 steps, then none to the end: the table this comes from pads its last 44 entries with
// 0, which would light key 0 again at every one of those steps.
constexpr std::array<std::uint8_t, kPositions> build() {
    std::array<std::uint8_t, kPositions> order{};
    for (std::size_t i = 0; i < kPositions; ++i)
        order[i] = i < kFilled ? kKeys[i] : N;
    return order;
}

constexpr std::array<std::uint8_t, kPositions> kOrder = build();

}  // namespace

const std::array<std::uint8_t, kPositions>& fillOrder() {
    return kOrder;
}

}  // namespace qm::light::kb
