/*
 * Draws single keys for the music styles: MusicKeys holds the look, the shared state and the LED
 * buffer, and works out the brightness level once at construction. Lighting a key sets its fade to
 * full and paints its lit colour. Drawing it unlit paints the background while its fade is below
 * kDark, and otherwise the lit colour scaled by the fade. matrixKey turns a column and row into a
 * key position.
 */
#include "lighting/music_key_drawing.h"

namespace qm::light::music {

MusicKeys::MusicKeys(const MusicLook& look, MusicState& state, std::span<LedColour> leds)
    : m_Look(look), m_State(state), m_Leds(leds), m_Level(brightnessOf(look.level)) {}

Rgb MusicKeys::litColour(int i) const {
    return m_Look.wheel ? spectrumAt(static_cast<std::size_t>(i)) : m_Look.foreground;
}

void MusicKeys::paint(std::uint8_t k, const LedColour& colour) {
    if (k < m_Leds.size())
        m_Leds[k] = colour;
}

LedColour MusicKeys::painted(std::uint8_t k) const {
    return k < m_Leds.size() ? m_Leds[k] : LedColour{};
}

void MusicKeys::light(std::uint8_t k, int i) {
    // The fade is set first, so the next fadeKey call on this key starts from full.
    m_State.fade[k] = kLit;
    paint(k, withAlpha(litColour(i), scaled(m_Level, kLit)));
}

LedColour MusicKeys::unlitColour(std::uint8_t k, int i) const {
    const std::uint8_t f = m_State.fade[k];
    if (f < kDark)
        return withAlpha(m_Look.background, m_Level);
    return withAlpha(litColour(i), scaled(m_Level, f));
}

void MusicKeys::fadeKey(std::uint8_t k, int mode) {
    m_State.fade[k] = fadeStep(m_State.fade[k], mode);
}

std::uint8_t matrixKey(int column, int row) {
    if (column < 0 || row < 0 || column >= static_cast<int>(kb::kColumns) ||
        row >= static_cast<int>(kb::kRows))
        return kb::kNoKey;
    return kb::keyMatrix()[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
}

}  // namespace qm::light::music
