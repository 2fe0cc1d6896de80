// The keyboard's layout as its preview effects see it: positions 0..169 of the per-key colour
// buffer arranged in a matrix, rings, a light order and a fill order. Each table is data in a
// file of its own. Any entry of 170 or more stands for no key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm::light::kb {

inline constexpr std::size_t kPositions = 170;
inline constexpr std::uint8_t kNoKey = 170;
// Every table's "none", whatever value it was written with (170 or 255).
constexpr bool isKey(std::uint8_t k) {
    return k < kNoKey;
}

inline constexpr std::size_t kColumns = 23;
inline constexpr std::size_t kRows = 6;
using KeyColumn = std::array<std::uint8_t, kRows>;
// keyboard_key_matrix.cpp: [column][row], row 0 the top row.
const std::array<KeyColumn, kColumns>& keyMatrix();

inline constexpr std::size_t kWideRows = 7;
// keyboard_matrix_23x7.cpp: [column][row]; 255 for none.
const std::array<std::array<std::uint8_t, kWideRows>, kColumns>& wideMatrix();

inline constexpr std::size_t kRingCount = 12;
inline constexpr std::size_t kRingSize = 12;
// keyboard_rings.cpp: ring 0 one centre key, ring i the keys around ring i - 1.
const std::array<std::array<std::uint8_t, kRingSize>, kRingCount>& ringMatrix();

inline constexpr std::size_t kLightOrderSize = 126;
// keyboard_light_order.cpp: the keys in the order the moving patterns light them (the last 42
// are none).
const std::array<std::uint8_t, kLightOrderSize>& lightOrder();

// keyboard_fill_order.cpp: the order in which the fill effect lights the keys, one a step.
const std::array<std::uint8_t, kPositions>& fillOrder();

inline constexpr std::size_t kShowPairs = 16;
inline constexpr std::size_t kSweepRows = 20;
inline constexpr std::size_t kSweepWidth = 6;
// keyboard_show_tables.cpp: the scripted show's spark pairs and sweep rows.
const std::array<std::array<std::uint8_t, 2>, kShowPairs>& showPairs();
const std::array<std::array<std::uint8_t, kSweepWidth>, kSweepRows>& sweepTable();

inline constexpr std::size_t kRainRows = 52;
inline constexpr std::size_t kRainWidth = 12;
// keyboard_rain_pattern.cpp: drops falling down the matrix, one pattern row a step.
const std::array<std::array<std::uint8_t, kRainWidth>, kRainRows>& rainPattern();

}  // namespace qm::light::kb
