/*
 * Maps a 7-row by 23-column grid to buffer indexes. Some keys fill two neighbouring cells of a
 * row, such as 34, 55, 95, 109, 112 and 116. The table is transposed at compile time into the
 * [column][row] form that wideMatrix() returns.
 */
#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {
namespace {

// Here "none" is 255 rather than kNoKey. isKey still rejects it, because 255 is at least 170.
constexpr std::uint8_t N = 255;

constexpr std::array<std::array<std::uint8_t, kColumns>, kWideRows> kByRow{{
    {N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, 125, N, N},
    {N, N, 0, 1, 2, 3, 4, N, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20},
    {N, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 34, 35, 36, 37, 38, 39, 40, 41},
    {N, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 55, 56, 57, 58, 59, 60, 61, N},
    {N, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, N, N, N, N, N, 76, 77, 78, 119},
    {N, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, N, N, 95, 95, N, 96, N, 97, 98, 99, 118},
    {105, 106, 107, N,   N,   N,   108, N,   N,   109, 109, 110,
     111, N,   112, 112, 113, 114, 115, 116, 116, 117, N},
}};

// Cell [r][c] of the written table becomes [c][r].
constexpr std::array<std::array<std::uint8_t, kWideRows>, kColumns> transpose() {
    std::array<std::array<std::uint8_t, kWideRows>, kColumns> columns{};
    for (std::size_t r = 0; r < kWideRows; ++r)
        for (std::size_t c = 0; c < kColumns; ++c)
            columns[c][r] = kByRow[r][c];
    return columns;
}

// A key listed in two cells is visited twice by anything that walks this matrix column by column.
constexpr auto kMatrix = transpose();

}  // namespace

const std::array<std::array<std::uint8_t, kWideRows>, kColumns>& wideMatrix() {
    return kMatrix;
}

}  // namespace qm::light::kb
