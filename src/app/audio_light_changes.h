// The lighting page's music controls as one pure step over AudioLightInfo: what the page's
// controls show is read back into the record (GetAudioLightInfo), then the event changes it; the
// device then stores it (SetAudioLightInfo) and the page shows it again.
#pragma once

#include <cstdint>
#include <string>

#include "app/light_changes.h"
#include "profile/lighting_records.h"

namespace qm::app {

enum class AudioLightControl {
    Mode,         // "light_combo_audiomodeSelect"
    MultiColour,  // "deng_7audiocolor_check"
    Background,   // "audio_BkColor_check" selected
    Foreground,   // "audio_FgColor_check" selected
    Palette,      // "deng_audioColor_Pallet": colour
    ChannelEdit,  // "deng_audioedit_R/G/B": channel 0-2, text
    Preset,       // "audiocolor_option_" N: colour
};

// What the music controls show now.
struct AudioPageState {
    int mode = 0;        // the combo's current item (music style)
    bool wheel = false;  // "deng_7audiocolor_check"
    bool backgroundChecked = false;
    bool foregroundChecked = false;
    Rgb8 shown;  // the colour of "deng_audiocolordp_btn"
};

struct AudioLightChange {
    AudioLightControl control = AudioLightControl::Mode;
    int channel = 0;
    std::string text;
    Rgb8 colour;
};

// GetAudioLightInfo: the record kept by the page with what its controls show. The colour type
// becomes 0 (background) when the background option is selected and either the type was 1 or
// the foreground option is not selected, else 1; with takeColour the shown colour is stored as
// the colour of that type.
AudioLightInfo readAudioPage(const AudioLightInfo& kept, const AudioPageState& page,
                             bool takeColour);

// The event's change to the record the page shows. A foreground colour given by the user turns
// the colour wheel off.
AudioLightInfo reduceAudioLight(const AudioLightInfo& kept, const AudioPageState& page,
                                const AudioLightChange& change);

// The colour the page edits: the foreground when the type is 1, else the background.
Rgb8 editedColour(const AudioLightInfo& info);

}  // namespace qm::app
