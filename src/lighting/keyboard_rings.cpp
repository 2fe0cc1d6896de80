/*
 * Holds a fixed table of key positions grouped in rings, which ringMatrix() hands out. Rows hold
 * different numbers of keys: the first row has one key and the last has none. Each row is padded
 * with N up to kRingSize.
 */
#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {
namespace {

// N stands for kNoKey, so that padded slots line up in the table below.
constexpr std::uint8_t N = kNoKey;

constexpr std::array<std::array<std::uint8_t, kRingSize>, kRingCount> kRings{{
    {49, N, N, N, N, N, N, N, N, N, N, N},
    {28, 48, 69, 70, 50, 29, N, N, N, N, N, N},
    {6, 27, 47, 68, 89, 90, 91, 71, 51, 30, N, N},
    {5, 26, 46, 67, 88, 109, 92, 72, 52, 31, 7, N},
    {4, 25, 45, 66, 87, 108, 110, 93, 73, 53, 32, 8},
    {3, 24, 44, 65, 86, 107, 111, 94, 74, 54, 33, 9},
    {2, 23, 43, 64, 85, 106, 112, 95, 75, 55, 34, 10},
    {1, 22, N, N, N, N, N, N, N, N, 11, N},
    {N, 21, 42, 63, 84, 105, N, N, N, 113, 12, N},
    {56, 0, N, N, N, N, 114, 96, N, N, N, N},
    {115, 37, 58, 35, 57, N, 15, 13, N, N, N, N},
    {N, N, N, N, N, N, N, N, N, N, N, N},
}};

}  // namespace

// Returns a reference to the constexpr table, so callers share one instance and nothing is built
// at run time.
const std::array<std::array<std::uint8_t, kRingSize>, kRingCount>& ringMatrix() {
    return kRings;
}

}  // namespace qm::light::kb
