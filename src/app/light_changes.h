// The lighting page's changes as one pure step over LightInfo: each control change gives the
// LightInfo to store and what else the page must do. The page and the command line both go
// through it, then store the result as every settings change is stored (device copy, profile,
// save, preview, settings block).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "profile/lighting_records.h"

namespace qm::app {

enum class LightControl {
    Mode,            // "light_combo_modeSelect": value is the mode index
    Brightness,      // "deng_light_slider"
    Speed,           // "deng_speed_slider"
    ChannelEdit,     // "deng_edit_R/G/B": channel 0-2, text is the edit's text
    Palette,         // "deng_Color_Pallet": colour
    PresetColour,    // "color_option_" N: colour is the option's colour
    MultiColour,     // "deng_7color_check": value 0/1
    DirectionLeft,   // "deng_FXL_check" selected
    DirectionRight,  // "deng_FXR_check" selected
    Zzcc,            // "light_combo_ZZCCmodeSelect": value is the item index
    CustomGroup,     // "light_combo_custommodeSelect": value is the item index
};

struct Rgb8 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb8&) const = default;
};

struct LightChange {
    LightChange(LightControl which = LightControl::Mode, int number = 0)
        : control(which), value(number) {}
    static LightChange channelEdit(int channel, std::string text) {
        LightChange change(LightControl::ChannelEdit);
        change.channel = channel;
        change.text = std::move(text);
        return change;
    }
    static LightChange withColour(LightControl which, Rgb8 colour) {
        LightChange change(which);
        change.colour = colour;
        return change;
    }

    LightControl control = LightControl::Mode;
    int value = 0;
    int channel = 0;   // ChannelEdit: 0 red, 1 green, 2 blue
    std::string text;  // ChannelEdit
    Rgb8 colour;       // Palette, PresetColour
};

struct LightChangeResult {
    LightInfo info;
    // The change ends synchronised lighting for the device (all but ZZCC, preset colours and the
    // custom group).
    bool endsSync = false;
    // ChannelEdit: the text the edit shows afterwards ("255" for 300, "0" for nothing).
    std::string editText;
    // The colour controls show the colour anew and the 7-colour check is cleared.
    bool colourShown = false;
    // Mode: the enable table's row applies again.
    bool modeChanged = false;
    // CustomGroup: the group's colours are loaded and written.
    bool loadsCustomGroup = false;
};

// A colour channel as the edits take it: decimal digits, above 255 read as 255; empty, negative
// or anything but digits read as 0.
std::uint8_t channelValue(std::string_view text);

// The change to info; values outside a byte are clamped to 0-255 (the ranges of the sliders and
// combos are the page's).
LightChangeResult reduceLight(const LightInfo& info, const LightChange& change);

}  // namespace qm::app
