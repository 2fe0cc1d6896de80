/*
 * Moves ripple fronts over the key matrix as four per-column bit masks. A seed sets one matrix
 * cell in all four masks. Each advance shifts the up fronts one row up and the down fronts one row
 * down within their column, and ORs in the bits of the neighbouring column, so lit cells spread
 * diagonally. columnUnion merges the four masks for drawing.
 */
#include "lighting/ripple_fronts.h"

namespace qm::light::kb {

void RippleFronts::clear() {
    for (Mask& mask : m_Masks)
        mask.fill(0);
    stage = 0;
}

void RippleFronts::seed(std::uint8_t position, bool pressed) {
    if (!pressed || !isKey(position))
        return;
    const auto& matrix = keyMatrix();
    for (std::size_t c = 0; c < kColumns; ++c) {
        for (std::size_t r = 0; r < kRows; ++r) {
            if (matrix[c][r] == position) {
                setBit(c, static_cast<int>(r));
                return;
            }
        }
    }
}

void RippleFronts::setBit(std::size_t column, int row) {
    // Rows above 7 would shift past the 8-bit mask, so they are ignored.
    if (column >= kColumns || row < 0 || row > 7)
        return;
    for (Mask& mask : m_Masks)
        mask[column] = static_cast<std::uint8_t>(mask[column] | (1u << row));
}

std::uint8_t RippleFronts::columnUnion(std::size_t column) const {
    return static_cast<std::uint8_t>(m_Masks[kUpLeft][column] | m_Masks[kUpRight][column] |
                                     m_Masks[kDownRight][column] | m_Masks[kDownLeft][column]);
}

void RippleFronts::advance() {
    // The masks are copied first, so every column reads its neighbours' bits from before this
    // step.
    const std::array<Mask, kFrontCount> old = m_Masks;
    for (std::size_t c = 0; c < kColumns; ++c) {
        const std::uint8_t right = c + 1 < kColumns ? old[kUpLeft][c + 1] : 0;
        const std::uint8_t rightDown = c + 1 < kColumns ? old[kDownLeft][c + 1] : 0;
        const std::uint8_t left = c > 0 ? old[kUpRight][c - 1] : 0;
        const std::uint8_t leftDown = c > 0 ? old[kDownRight][c - 1] : 0;
        m_Masks[kUpLeft][c] = static_cast<std::uint8_t>((old[kUpLeft][c] >> 1) | right);
        m_Masks[kDownLeft][c] = static_cast<std::uint8_t>((old[kDownLeft][c] << 1) | rightDown);
        m_Masks[kUpRight][c] = static_cast<std::uint8_t>((old[kUpRight][c] >> 1) | left);
        m_Masks[kDownRight][c] = static_cast<std::uint8_t>((old[kDownRight][c] << 1) | leftDown);
    }
}

}  // namespace qm::light::kb
