/*
 * Builds a frame's look from the stored music and lighting settings and runs one frame of the
 * chosen music style. renderMusic checks the style first, then wraps the state and buffer in
 * MusicKeys. It moves the shared colour phase and band offset as the style needs, and hands over
 * to that style's drawing function. Styles 2 and 3 skip startFrame and do their own phase work.
 */
#include "lighting/music_renderers.h"

#include "lighting/music_key_drawing.h"
#include "lighting/step_phase.h"

namespace qm::light::music {
namespace {

constexpr int kBandCount = static_cast<int>(kb::kLevelBands);
constexpr int kRowOffsets = 8;     // style 5 moves the offset over 8 places
constexpr int kRhythmPasses = 30;  // style 0 moves the offset once its count passes this

// The frame start of styles 0, 1, 4, 5 and 6: the colour phase moves one step.
void startFrame(const MusicLook& look, MusicState& state) {
    state.colourPhase = StepPhase(look.direction, kSpectrumSize, state.colourPhase, 1);
}

void moveOffset(const MusicLook& look, MusicState& state, int range) {
    state.memory.offset = StepPhase(look.direction, range, state.memory.offset, 1);
}

}  // namespace

MusicLook musicLook(const AudioLightInfo& music, const LightSettings& settings) {
    MusicLook look;
    look.style = music.AudioMode;
    look.background = {music.BkColorR, music.BkColorG, music.BkColorB};
    look.foreground = {music.FgColorR, music.FgColorG, music.FgColorB};
    // Any non-zero flag turns the wheel on.
    look.wheel = music.SevenColorFlags != 0;
    look.level = settings.level;
    look.direction = settings.direction;
    look.multiColour = settings.colourful != 0;
    look.fadeMode = settings.mode;
    return look;
}

bool renderMusic(const MusicLook& look, const Bands& bands, MusicState& state,
                 std::span<LedColour> leds) {
    // Checked before MusicKeys is built or any phase is stepped, so an unknown style leaves the
    // state untouched.
    if (look.style >= kStyleCount)
        return false;
    MusicKeys keys(look, state, leds);
    switch (look.style) {
        case kRisingColumns:
            startFrame(look, state);
            // The pre-increment moves the offset when passes goes from 30 to 31; passes then
            // restarts at 0, so the offset moves once every 31 frames.
            if (++state.memory.passes > kRhythmPasses) {
                state.memory.passes = 0;
                moveOffset(look, state, kBandCount);
            }
            risingColumns(bands, keys, state);
            break;
        case kMirroredBars:
            startFrame(look, state);
            moveOffset(look, state, kBandCount);
            mirroredBars(bands, keys, state);
            break;
        case kBeatRipples:
            beatRipples(look, keys, state);
            break;
        case kRings:
            rings(bands, look, keys, state);
            break;
        case kDrainingColumns:
            startFrame(look, state);
            drainingColumns(bands, look, keys, state);
            break;
        case kRowsFromOneSide:
            startFrame(look, state);
            moveOffset(look, state, kRowOffsets);
            rowsFromOneSide(bands, keys, state);
            break;
        // Only style 6 reaches here, since larger styles returned above.
        default:
            startFrame(look, state);
            moveOffset(look, state, kBandCount);
            rowsFromBothSides(bands, look, keys, state);
            break;
    }
    return true;
}

}  // namespace qm::light::music
