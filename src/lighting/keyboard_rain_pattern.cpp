#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {
namespace {

// Twelve drops fall down the key matrix, one row a step, each starting two steps after the one
// before; a drop that reached the bottom row starts again at the top, seven columns further on.
// Built from the key matrix so the pattern follows the keyboard picture.
constexpr std::size_t kDropStagger = 2;
constexpr std::size_t kDropSpacing = 2;  // columns between neighbouring drops
constexpr std::size_t kNextColumn = 7;   // column move of a drop on each new fall

std::array<std::array<std::uint8_t, kRainWidth>, kRainRows> build() {
    std::array<std::array<std::uint8_t, kRainWidth>, kRainRows> pattern{};
    const auto& matrix = keyMatrix();
    for (std::size_t t = 0; t < kRainRows; ++t) {
        for (std::size_t j = 0; j < kRainWidth; ++j) {
            const std::size_t fallen = t + j * kDropStagger;
            const std::size_t fall = fallen / kRows;
            const std::size_t column = (j * kDropSpacing + fall * kNextColumn) % kColumns;
            pattern[t][j] = matrix[column][fallen % kRows];
        }
    }
    return pattern;
}

}  // namespace

const std::array<std::array<std::uint8_t, kRainWidth>, kRainRows>& rainPattern() {
    static const auto kPattern = build();
    return kPattern;
}

}  // namespace qm::light::kb
