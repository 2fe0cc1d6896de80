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
    return {seven,    colour, brightness, speed, direction, colourLayout,
            sameMode, custom, zzcc,       audio, tab,       captions};
}

constexpr LightControlRow kNothing = row(false, false, false, S::Disabled, false);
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

}  // namespace

const LightControlRow& keyboardLightControls(int mode) {
    if (mode < 0 || mode >= kLightControlRows)
        return kKeyboardRows[21];
    return kKeyboardRows[static_cast<std::size_t>(mode)];
}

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
        case D::LeftRight:
            break;
    }
    return {"light_set_right_to_left_text", "light_set_left_to_right_text"};
}

}  // namespace qm::app
