// The keyboard's music renderers: seven styles that turn the 25 level bands of one frame into
// the per-key colour buffer (mode 29). Pure functions over the bands, the look and the state
// the frames share (fades, colour phases, the band offset, the column peaks, the ripple fronts),
// with a seedable random source, so a test or a screenshot sees the same frames every run.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <span>

#include "lighting/keyboard_audio_input.h"
#include "lighting/keyboard_layout_tables.h"
#include "lighting/light_settings.h"
#include "lighting/light_tables.h"
#include "lighting/ripple_fronts.h"
#include "profile/lighting_records.h"
#include "protocol/led_colour.h"

namespace qm::light::music {

using Bands = std::array<std::int32_t, kb::kLevelBands>;

enum Style : std::uint8_t {
    kRisingColumns = 0,
    kMirroredBars = 1,
    kBeatRipples = 2,
    kRings = 3,
    kDrainingColumns = 4,
    kRowsFromOneSide = 5,
    kRowsFromBothSides = 6,
};
inline constexpr int kStyleCount = 7;

// What a frame draws with: the music settings and the lighting settings they go with.
struct MusicLook {
    std::uint8_t style = kRisingColumns;  // "AudioMode"
    Rgb background;                       // BG
    Rgb foreground;                       // FG
    bool wheel = false;                   // "7ColorFlags": lit keys take wheel colours
    std::uint8_t level = 0;               // brightness level 0..4
    std::uint8_t direction = 0;           // Fx
    bool multiColour = false;             // ripple keys take random colour phases
    std::uint8_t fadeMode = 29;           // the lighting mode whose fade steps style 2 uses
};
MusicLook musicLook(const AudioLightInfo& music, const LightSettings& settings);

// What the frames keep besides the per-key state.
struct MusicMemory {
    std::uint8_t offset = 0;                 // the band offset O (0..24)
    int passes = 0;                          // style 0's 31-frame rhythm
    std::array<bool, kb::kColumns> peaks{};  // style 4: the column is draining

    bool operator==(const MusicMemory&) const = default;
};

// The state a frame reads and moves; the per-key fades and colour phases and the colour phase
// P are shared with the keyboard's other preview modes.
struct MusicState {
    std::span<std::uint8_t, kb::kPositions> fade;   // f[k]
    std::span<std::uint8_t, kb::kPositions> phase;  // p[k]
    int& colourPhase;                               // P
    kb::RippleFronts& fronts;
    MusicMemory& memory;
    std::minstd_rand& random;
};

// One frame of look.style from bands (already taken from the store: zeros for silence). Keys
// beyond leds.size() are computed but not drawn. Returns false, leaving everything as it was,
// for a style outside 0..6. Style 2 does not read bands: the beat trigger does (BeatTrigger).
bool renderMusic(const MusicLook& look, const Bands& bands, MusicState& state,
                 std::span<LedColour> leds);

}  // namespace qm::light::music
