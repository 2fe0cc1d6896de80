// Which controls of a lighting page each lighting mode uses: one data table per device kind, a row
// per mode index, read by the pages and checked without widgets.
#pragma once

#include <cstddef>

namespace qm::app {

// The keyboard's lighting mode indexes the page treats apart.
inline constexpr int kModeCustomColours = 19;
inline constexpr int kModeMusic = 29;
// Rows of the table: modes 0-30; any other index uses the row of mode 21 (nothing enabled).
inline constexpr int kLightControlRows = 31;

// How a control shows in a mode.
enum class Shown { Disabled, Enabled, Hidden };

// The two captions of the direction options ("deng_FXL_check", "deng_FXR_check").
enum class DirectionCaptions {
    LeftRight,      // "light_set_right_to_left_text" / "light_set_left_to_right_text"
    Clockwise,      // "light_set_clockwise_text" / "light_set_anticlockwise_text"
    DownUp,         // "light_set_down_to_up_text" / "light_set_up_to_down_text"
    UpDown,         // "light_set_up_to_down_text" / "light_set_down_to_up_text"
    OutsideInside,  // "light_set_outside_to_inside_text" / "light_set_inside_to_outside_text"
};

struct LightControlRow {
    bool sevenColour = false;       // "deng_7color_check"
    bool colour = false;            // "deng_color_layout" and "colorpallet_layout"
    bool brightness = false;        // "deng_light_layout"
    Shown speed = Shown::Disabled;  // "deng_speed_layout"
    bool direction = false;         // "deng_fx_layout"
    bool colourLayout = true;       // "light_color_layout"
    bool sameModeAllowed = false;   // "deng_same_mode" may show
    bool customGroup = false;       // "lightcustom_layout" shown
    bool zzcc = false;              // "light_combo_ZZCCmodeSelectLayout" shown
    bool audio = false;             // "light_combo_AudiomodeSelectLayout" shown
    int colourTab = 0;              // "light_color_tablayout": 0 colours, 1 music colours
    DirectionCaptions captions = DirectionCaptions::LeftRight;
};

// The row of a keyboard mode index.
const LightControlRow& keyboardLightControls(int mode);
// The rows of the mouse (modes 0-9; its own effects from 10 enable nothing) and the mousepad
// (modes 0-8; 5 and 9 on are its own effects). Each row enables what the mode's effect reads of
// the settings: wave and the chases follow the direction, the spectrum and the basic-colour
// modes ignore the set colour, static has no speed.
const LightControlRow& mouseLightControls(int mode);
const LightControlRow& mousepadLightControls(int mode);

// The language keys of the two direction captions (FXL first).
struct CaptionKeys {
    const char* left;
    const char* right;
};
CaptionKeys directionCaptionKeys(DirectionCaptions captions);

}  // namespace qm::app
