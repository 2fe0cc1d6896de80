// Ripples over the keyboard's key matrix: four fronts (up-left, up-right, down-right, down-left)
// kept as column masks, bit r of byte c standing for row r of column c (bits 6 and 7 lie below
// the bottom row). A seed grows into a diamond whose edge moves out one step per advance.
#pragma once

#include <array>
#include <cstdint>

#include "lighting/keyboard_layout_tables.h"

namespace qm::light::kb {

class RippleFronts {
public:
    enum Front { kUpLeft, kUpRight, kDownRight, kDownLeft, kFrontCount };
    using Mask = std::array<std::uint8_t, kColumns>;

    void clear();
    // SeedRipple: a press starts a ripple at the first matrix cell of position.
    void seed(std::uint8_t position, bool pressed);
    // Sets bit row of column in all four fronts.
    void setBit(std::size_t column, int row);
    // The four fronts' bytes of column together.
    std::uint8_t columnUnion(std::size_t column) const;
    // LightRippleFronts: calls light(k) for the key of every cell set in any front.
    template <typename Light>
    void forEachLit(Light light) const;
    // AdvanceRippleFronts: every front moves one step.
    void advance();

    const Mask& front(Front f) const { return m_Masks[f]; }

    // A counter the bouncing ripple and the scripted show keep beside the fronts.
    std::uint8_t stage = 0;

private:
    std::array<Mask, kFrontCount> m_Masks{};
};

template <typename Light>
void RippleFronts::forEachLit(Light light) const {
    const auto& matrix = keyMatrix();
    for (std::size_t c = 0; c < kColumns; ++c) {
        const std::uint8_t bits = columnUnion(c);
        for (std::size_t r = 0; r < kRows; ++r) {
            if ((bits >> r) & 1u) {
                if (isKey(matrix[c][r]))
                    light(matrix[c][r]);
            }
        }
    }
}

}  // namespace qm::light::kb
