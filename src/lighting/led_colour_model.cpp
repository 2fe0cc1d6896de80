/*
 * Defines LedColourModel, where each method holds m_Lock for its whole body, so a resize, a fill
 * or a publish is seen either entirely or not at all. Also defines the 32-bit packing of a colour
 * and its inverse.
 */
#include "lighting/led_colour_model.h"

#include <algorithm>

namespace qm {

void LedColourModel::resize(std::size_t count) {
    std::lock_guard lock(m_Lock);
    // assign throws away every previous colour, so after a resize all LEDs read dark until set or
    // published.
    m_Colours.assign(count, LedColour{});
}

std::size_t LedColourModel::size() const {
    std::lock_guard lock(m_Lock);
    return m_Colours.size();
}

void LedColourModel::set(std::size_t index, const LedColour& colour) {
    std::lock_guard lock(m_Lock);
    // Out-of-range writes are dropped silently rather than growing the vector.
    if (index < m_Colours.size())
        m_Colours[index] = colour;
}

LedColour LedColourModel::get(std::size_t index) const {
    std::lock_guard lock(m_Lock);
    return index < m_Colours.size() ? m_Colours[index] : LedColour{};
}

void LedColourModel::fill(const LedColour& colour) {
    std::lock_guard lock(m_Lock);
    std::fill(m_Colours.begin(), m_Colours.end(), colour);
}

void LedColourModel::publish(std::span<const LedColour> colours) {
    std::lock_guard lock(m_Lock);
    // A shorter source leaves the remaining LEDs unchanged, and a longer one has its extra colours
    // ignored.
    const std::size_t count = std::min(colours.size(), m_Colours.size());
    std::copy_n(colours.begin(), count, m_Colours.begin());
}

std::size_t LedColourModel::copyTo(std::span<LedColour> out) const {
    std::lock_guard lock(m_Lock);
    // The count is returned so the caller knows how much of out was filled when out is larger than
    // the model.
    const std::size_t count = std::min(out.size(), m_Colours.size());
    std::copy_n(m_Colours.begin(), count, out.begin());
    return count;
}

std::vector<LedColour> LedColourModel::snapshot() const {
    std::lock_guard lock(m_Lock);
    // The vector is copied while the lock is held, so the copy is one consistent frame.
    return m_Colours;
}

// Red lands in the low byte; for example, red 1, green 2, blue 3 and alpha 4 pack to 0x04030201.
std::uint32_t packLedColour(const LedColour& c) {
    return static_cast<std::uint32_t>(c.red) | static_cast<std::uint32_t>(c.green) << 8 |
           static_cast<std::uint32_t>(c.blue) << 16 | static_cast<std::uint32_t>(c.alpha) << 24;
}

LedColour unpackLedColour(std::uint32_t packed) {
    // Each cast keeps only the low 8 bits of the shifted value, which reverses packLedColour
    // exactly.
    return {static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
            static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
}

}  // namespace qm
