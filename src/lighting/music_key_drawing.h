// The key drawing rules the music styles share: lighting a key, drawing it unlit, fading it,
// and the matrix lookups of the bars' neighbours.
#pragma once

#include <cstdint>
#include <span>

#include "lighting/fade_steps.h"
#include "lighting/music_renderers.h"

namespace qm::light::music {

inline constexpr std::uint8_t kLit = 255;
inline constexpr std::uint8_t kDark = 10;  // a key below this fade shows the background

class MusicKeys {
public:
    MusicKeys(const MusicLook& look, MusicState& state, std::span<LedColour> leds);

    std::uint8_t level() const { return m_Level; }
    std::uint8_t fade(std::uint8_t k) const { return m_State.fade[k]; }
    // L(i): wheel entry i, or the foreground colour.
    Rgb litColour(int i) const;
    // Lights key k with colour index i.
    void light(std::uint8_t k, int i);
    // Draws key k unlit: the background at the level while dark, else L(i) at its fade.
    void drawUnlit(std::uint8_t k, int i) { paint(k, unlitColour(k, i)); }
    LedColour unlitColour(std::uint8_t k, int i) const;
    void setFade(std::uint8_t k, std::uint8_t f) { m_State.fade[k] = f; }
    // One music fade step (FadeLed with mode 29, or another mode's steps).
    void fadeKey(std::uint8_t k, int mode = kMusicMode);
    // Writes a key's colour (keys beyond the buffer are not drawn).
    void paint(std::uint8_t k, const LedColour& colour);
    LedColour painted(std::uint8_t k) const;

    // Whether a bar's key k at the tip side has a neighbour that keeps it from fading: the key
    // exists and is not dark.
    bool holds(std::uint8_t neighbour, std::uint8_t dark = kDark) const {
        return kb::isKey(neighbour) && m_State.fade[neighbour] >= dark;
    }

private:
    const MusicLook& m_Look;
    MusicState& m_State;
    std::span<LedColour> m_Leds;
    std::uint8_t m_Level;
};

// Key matrix entry, or no key outside the matrix.
std::uint8_t matrixKey(int column, int row);
// Colour index i moved by step around the wheel.
constexpr int nextColour(int i, int step) {
    return (i + step) % static_cast<int>(kSpectrumSize);
}

// The styles, each one frame (music_*.cpp); the frame start is the caller's.
void risingColumns(const Bands& bands, MusicKeys& keys, MusicState& state);
void mirroredBars(const Bands& bands, MusicKeys& keys, MusicState& state);
void beatRipples(const MusicLook& look, MusicKeys& keys, MusicState& state);
void rings(const Bands& bands, const MusicLook& look, MusicKeys& keys, MusicState& state);
void drainingColumns(const Bands& bands, const MusicLook& look, MusicKeys& keys, MusicState& state);
void rowsFromOneSide(const Bands& bands, MusicKeys& keys, MusicState& state);
void rowsFromBothSides(const Bands& bands, const MusicLook& look, MusicKeys& keys,
                       MusicState& state);

}  // namespace qm::light::music
