/*
 * Maps the keyboard's 6-row by 23-column grid to indexes in the per-key colour buffer. The table
 * is written row by row for reading and transposed at compile time into the [column][row] form
 * that keyMatrix() returns. Cells holding N have no key.
 */
#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {
namespace {

// N equals kNoKey, so isKey rejects these cells.
constexpr std::uint8_t N = kNoKey;

// Written row by row as the keyboard reads; stored column by column.
constexpr std::array<std::array<std::uint8_t, kColumns>, kRows> kByRow{{
    {N, N, 0, 1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 10, 11, 12, 56, 14, 15, N, N, N, N},
    {120, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 13, 36, 103, 38, 39, 40, 41},
    {121, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 57, 101, 19, 79, 59, 60, 61, 16},
    {122, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 62, 75, 37, 82, 83, 17, 76, 77, 78, 119},
    {123, 84, 102, 85, 86, 87,  88, 89, 90, 91, 92, 93,
     94,  95, 96,  58, 80, 100, 81, 97, 98, 99, 118},
    {124, 105, 106, 20,  107, 126, 127, 108, 128, 129, 109, 110,
     112, 113, 114, 115, 111, 130, 125, 116, 104, 117, 131},
}};

// Cell [r][c] of the written table becomes [c][r], making a column a contiguous KeyColumn.
constexpr std::array<KeyColumn, kColumns> transpose() {
    std::array<KeyColumn, kColumns> columns{};
    for (std::size_t r = 0; r < kRows; ++r)
        for (std::size_t c = 0; c < kColumns; ++c)
            columns[c][r] = kByRow[r][c];
    return columns;
}

constexpr std::array<KeyColumn, kColumns> kMatrix = transpose();
// The assert checks three known cells in [column][row] order: column 2 of the top row, and the
// bottom-left and bottom-right corners. Swapped indexes would fail the build.
static_assert(kMatrix[2][0] == 0 && kMatrix[0][5] == 124 && kMatrix[22][5] == 131);

}  // namespace

const std::array<KeyColumn, kColumns>& keyMatrix() {
    return kMatrix;
}

}  // namespace qm::light::kb
