/*
 * Holds two fixed position tables for the keyboard's show effect, handed out as references:
 * showPairs(), which lists two positions per row, and sweepTable(), which lists up to kSweepWidth
 * positions per row. Both are constexpr data and need no setup.
 */
#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {
namespace {

// 255 marks an empty slot in the sweep table; the pairs table uses none.
constexpr std::uint8_t N = 255;

// kShowPairs rows of exactly two positions; a position may appear in several rows, as 28 does in
// the first and sixth.
constexpr std::array<std::array<std::uint8_t, 2>, kShowPairs> kPairs{{
    {28, 92},
    {29, 91},
    {30, 90},
    {31, 69},
    {52, 48},
    {72, 28},
    {92, 29},
    {91, 31},
    {90, 30},
    {69, 52},
    {48, 72},
    {49, 71},
    {50, 70},
    {51, 49},
    {71, 50},
    {70, 52},
}};

// kSweepRows rows with between zero and six positions each, padded with N; the final row is
// entirely empty.
constexpr std::array<std::array<std::uint8_t, kSweepWidth>, kSweepRows> kSweep{{
    {0, N, N, N, N, N},       {1, 115, N, N, N, N},     {2, 114, N, N, N, N},
    {3, 113, 21, N, N, N},    {4, 112, 22, 58, N, N},   {5, 110, 23, N, N, N},
    {6, 109, 24, 96, 42, N},  {7, N, 25, 95, 43, N},    {8, N, 26, 93, 44, N},
    {27, 94, 45, 94, 28, 93}, {46, 75, 29, 92, 47, 74}, {30, 91, 48, 73, 31, 90},
    {49, 72, 51, 70, 71, 50}, {28, 92, 29, 91, 30, 90}, {31, 69, 52, 48, 72, 28},
    {92, 29, 91, 31, 90, 30}, {69, 52, 48, 72, 49, 71}, {50, 70, 51, 49, 71, 50},
    {70, 52, N, N, N, N},     {N, N, N, N, N, N},
}};

}  // namespace

const std::array<std::array<std::uint8_t, 2>, kShowPairs>& showPairs() {
    return kPairs;
}
const std::array<std::array<std::uint8_t, kSweepWidth>, kSweepRows>& sweepTable() {
    return kSweep;
}

}  // namespace qm::light::kb
