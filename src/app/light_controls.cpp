/*
 * Holds the constant tables that say which lighting-page controls each mode enables, and the
 * lookups the pages call with a mode index. The row helper fills a LightControlRow in column order
 * with defaults for the trailing columns, so most rows name only the first five. The keyboard,
 * mouse and mousepad each have one table indexed by mode. An index outside a table gives a row
 * that enables nothing. directionCaptionKeys turns a row's caption style into the language keys of
 * the two direction options.
 */
#include "app/light_controls.h"

#include <array>

namespace qm::app {
namespace {

using S = Shown;
using D = DirectionCaptions;

// Columns: 7-colour, colour, brightness, speed, direction, colour layout, same mode, custom group,
// ZZCC, audio, colour tab, captions.
constexpr LightControlRow row(bool seven, bool colour, bool brightness, Shown speed, bool direction,
                              bool colourLayout = true, bool sameMode = false, bool custom = false,
                              bool zzcc = false, bool audio = false, int tab = 0,
                              DirectionCaptions captions = D::LeftRight) {
    // Brace initialisation follows the member order of LightControlRow, so the parameters must
    // stay in that order.
    return {seven,    colour, brightness, speed, direction, colourLayout,
            sameMode, custom, zzcc,       audio, tab,       captions};
}

// Also the row the mouse and mousepad lookups return for an index outside their tables. Only
// colourLayout keeps its default of true.
constexpr LightControlRow kNothing = row(false, false, false, S::Disabled, false);
// Seven-colour, colour, brightness and enabled speed, without direction; nine keyboard modes share
// it.
constexpr LightControlRow kColourSpeed = row(true, true, true, S::Enabled, false);

// clang-format off
constexpr std::array<LightControlRow, kLightControlRows> kKeyboardRows{{
    /*  0 */ kNothing,
    /*  1 */ row(true,  true,  true,  S::Enabled,  true),
    /*  2 */ row(true,  true,  true,  S::Enabled,  true),
    /*  3 */ row(true,  true,  true,  S::Enabled,  true,  true,  false, false, false, false, 0, D::Clockwise),
    /*  4 */ row(false, false, true,  S::Enabled,  false, false, true),
    /*  5 */ row(true,  true,  true,  S::Enabled,  false, true,  true),
    /*  6 */ row(true,  true,  true,  S::Disabled, false, true,  true),
    /*  7 */ kColourSpeed,
    /*  8 */ kColourSpeed,
    /*  9 */ kColourSpeed,
    /* 10 */ kColourSpeed,
    /* 11 */ row(false, false, true,  S::Enabled,  false, false),
    /* 12 */ row(false, false, true,  S::Enabled,  true,  true,  false, false, false, false, 0, D::DownUp),
    /* 13 */ kColourSpeed,
    /* 14 */ kColourSpeed,
    /* 15 */ kColourSpeed,
    /* 16 */ row(true,  true,  true,  S::Disabled, false),
    /* 17 */ row(false, false, true,  S::Hidden,   false, false, false, false, true),
    /* 18 */ row(false, false, true,  S::Disabled, true,  false, false, false, false, false, 0, D::OutsideInside),
    /* 19 */ row(false, true,  true,  S::Hidden,   false, true,  false, true),
    /* 20 */ row(false, false, false, S::Disabled, false, true,  true),
    /* 21 */ kNothing,
    /* 22 */ kColourSpeed,
    /* 23 */ row(true,  true,  true,  S::Enabled,  false, true,  true),
    /* 24 */ row(true,  true,  true,  S::Enabled,  true,  true,  false, false, false, false, 0, D::Clockwise),
    /* 25 */ kColourSpeed,
    /* 26 */ row(false, false, true,  S::Enabled,  false, false),
    /* 27 */ row(false, false, true,  S::Enabled,  false),
    /* 28 */ row(true,  true,  true,  S::Enabled,  true,  true,  false, false, false, false, 0, D::UpDown),
    /* 29 */ row(true,  true,  true,  S::Hidden,   true,  true,  false, false, false, true,  1),
    /* 30 */ row(false, false, true,  S::Disabled, false, false),
}};
// clang-format on

// Shared by the mouse and the mousepad: the modes synchronised lighting maps onto (breathing,
// static, blink, spectrum, off) may offer "deng_same_mode".
constexpr LightControlRow kWave = row(true, true, true, S::Enabled, true);
// Spectrum: no colours or colour layout, but direction on and the same-mode option allowed.
constexpr LightControlRow kSpectrum = row(false, false, true, S::Enabled, true, false, true);
constexpr LightControlRow kBreathing = row(true, true, true, S::Enabled, false, true, true);
constexpr LightControlRow kStatic = row(false, true, true, S::Disabled, false, true, true);
// Blink enables exactly what breathing does.
constexpr LightControlRow kBlink = kBreathing;
constexpr LightControlRow kChase = row(true, true, true, S::Enabled, true);
constexpr LightControlRow kBasicColours = row(false, false, true, S::Enabled, false, false);
constexpr LightControlRow kOff = row(false, false, false, S::Disabled, false, true, true);

// Indexes 0-9; from 10 on rowOf returns kNothing.
constexpr std::array<LightControlRow, 10> kMouseRows{{
    kWave,                                     // 0 wave over the seven groups
    kSpectrum,                                 // 1
    kBreathing,                                // 2
    kStatic,                                   // 3
    kBlink,                                    // 4
    kChase,                                    // 5 group chase
    row(true, true, true, S::Enabled, false),  // 6 reactive flash on a click
    kBasicColours,                             // 7 breathing through the basic colours
    kBasicColours,                             // 8 blinking through the basic colours
    kOff,                                      // 9
}};

// Row 5 holds the same values rowOf returns for index 9 and above.
constexpr std::array<LightControlRow, 9> kMousepadRows{{
    kWave,       // 0
    kSpectrum,   // 1
    kBreathing,  // 2
    kStatic,     // 3
    kBlink,      // 4
    kNothing,    // 5 the user's own effect carries its settings
    kChase,      // 6 LED chase
    kChase,      // 7 group chase
    kOff,        // 8
}};

// Returns a reference into a static table, valid for the whole run. Negative or too large indexes
// give kNothing instead of reading past the array.
template <std::size_t N>
const LightControlRow& rowOf(const std::array<LightControlRow, N>& rows, int mode) {
    if (mode < 0 || static_cast<std::size_t>(mode) >= N)
        return kNothing;
    return rows[static_cast<std::size_t>(mode)];
}

}  // namespace

const LightControlRow& mouseLightControls(int mode) {
    return rowOf(kMouseRows, mode);
}

const LightControlRow& mousepadLightControls(int mode) {
    return rowOf(kMousepadRows, mode);
}

const LightControlRow& keyboardLightControls(int mode) {
    // Row 21 is kNothing, so an index out of range gets the same values as the mouse and mousepad
    // lookups give.
    if (mode < 0 || mode >= kLightControlRows)
        return kKeyboardRows[21];
    return kKeyboardRows[static_cast<std::size_t>(mode)];
}

// For D::Clockwise, FXL gets the clockwise key and FXR the anticlockwise one. UpDown and DownUp
// use the same two keys swapped.
CaptionKeys directionCaptionKeys(DirectionCaptions captions) {
    switch (captions) {
        case D::Clockwise:
            return {"light_set_clockwise_text", "light_set_anticlockwise_text"};
        case D::DownUp:
            return {"light_set_down_to_up_text", "light_set_up_to_down_text"};
        case D::UpDown:
            return {"light_set_up_to_down_text", "light_set_down_to_up_text"};
        case D::OutsideInside:
            return {"light_set_outside_to_inside_text", "light_set_inside_to_outside_text"};
        // LeftRight leaves the switch for the return below, which is also taken for any value
        // outside the enum.
        case D::LeftRight:
            break;
    }
    // In this default FXL is captioned right-to-left and FXR left-to-right.
    return {"light_set_right_to_left_text", "light_set_left_to_right_text"};
}

}  // namespace qm::app
