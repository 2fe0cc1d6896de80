/*
 * Turns a change made on the audio lighting page into the next AudioLightInfo record.
 * readAudioPage copies the page's mode, wheel and colour-type boxes over the kept record.
 * reduceAudioLight decides how much of the page to take for each control, then applies the
 * change's own colour or channel. ColorTypeFlags chooses which colour triple, foreground or
 * background, a colour is written to and read from.
 */
#include "app/audio_light_changes.h"

namespace qm::app {
namespace {

constexpr int kStyles = 7;

void setColour(AudioLightInfo& info, bool foreground, Rgb8 colour) {
    if (foreground) {
        info.FgColorR = colour.red;
        info.FgColorG = colour.green;
        info.FgColorB = colour.blue;
    } else {
        info.BkColorR = colour.red;
        info.BkColorG = colour.green;
        info.BkColorB = colour.blue;
    }
}

// The colour of the type, the user's own: a foreground given by hand leaves the wheel.
void giveColour(AudioLightInfo& info, Rgb8 colour) {
    // A palette pick equal to the current foreground keeps the wheel on; only a different colour
    // turns it off. Background colours never touch the wheel.
    const bool foreground = info.ColorTypeFlags != 0;
    if (foreground) {
        const Rgb8 before{info.FgColorR, info.FgColorG, info.FgColorB};
        if (before != colour)
            info.SevenColorFlags = 0;
    }
    setColour(info, foreground, colour);
}

}  // namespace

Rgb8 editedColour(const AudioLightInfo& info) {
    if (info.ColorTypeFlags != 0)
        return {info.FgColorR, info.FgColorG, info.FgColorB};
    return {info.BkColorR, info.BkColorG, info.BkColorB};
}

AudioLightInfo readAudioPage(const AudioLightInfo& kept, const AudioPageState& page,
                             bool takeColour) {
    AudioLightInfo info = kept;
    // A mode outside 0..6 leaves the kept mode in place.
    if (page.mode >= 0 && page.mode < kStyles)
        info.AudioMode = static_cast<std::uint8_t>(page.mode);
    info.SevenColorFlags = page.wheel ? 1 : 0;
    // When both boxes are checked, the one not already in force wins: a kept foreground record
    // becomes background, and a kept background record becomes foreground.
    const bool background =
        page.backgroundChecked && (kept.ColorTypeFlags != 0 || !page.foregroundChecked);
    info.ColorTypeFlags = background ? 0 : 1;
    if (takeColour)
        setColour(info, info.ColorTypeFlags != 0, page.shown);
    return info;
}

AudioLightInfo reduceAudioLight(const AudioLightInfo& kept, const AudioPageState& page,
                                const AudioLightChange& change) {
    switch (change.control) {
        case AudioLightControl::Mode:
        case AudioLightControl::MultiColour:
            return readAudioPage(kept, page, true);
        case AudioLightControl::Background:
        case AudioLightControl::Foreground:
            return readAudioPage(kept, page, false);
        case AudioLightControl::Palette: {
            AudioLightInfo info = readAudioPage(kept, page, true);
            giveColour(info, change.colour);
            return info;
        }
        case AudioLightControl::ChannelEdit: {
            AudioLightInfo info = readAudioPage(kept, page, false);
            // A channel outside 0..2 applies only the page's boxes; this check also keeps the
            // index within the three-entry array below.
            if (change.channel < 0 || change.channel > 2)
                return info;
            Rgb8 colour = editedColour(info);
            std::uint8_t* channels[] = {&colour.red, &colour.green, &colour.blue};
            *channels[change.channel] = channelValue(change.text);
            if (info.ColorTypeFlags != 0)
                info.SevenColorFlags = 0;
            setColour(info, info.ColorTypeFlags != 0, colour);
            return info;
        }
        case AudioLightControl::Preset: {
            AudioLightInfo info = readAudioPage(kept, page, true);
            giveColour(info, change.colour);
            // Unlike a palette pick, a preset clears the wheel for a foreground even when its
            // colour matches the current one.
            if (info.ColorTypeFlags != 0)
                info.SevenColorFlags = 0;
            return info;
        }
    }
    // Reached only for a control value outside the enumerators; the kept record comes back
    // unchanged.
    return kept;
}

}  // namespace qm::app
