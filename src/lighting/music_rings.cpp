// Style 3: rings of wheel colours around the centre key, more of them the louder the music, and
// turning faster the quieter it is. It ignores the music colours.
#include <algorithm>

#include "lighting/music_key_drawing.h"
#include "lighting/music_weights.h"
#include "lighting/step_phase.h"

namespace qm::light::music {
namespace {

constexpr std::int64_t kMaxStep = 20;  // the phase step at silence
constexpr int kRingColourStep = 9;
constexpr int kOnBoardFadeMode = 0;  // style 3 fades with mode 0's steps

// Only the keys of the light order are drawn.
const std::array<bool, kb::kPositions>& inLightOrder() {
    static const std::array<bool, kb::kPositions> listed = [] {
        std::array<bool, kb::kPositions> keys{};
        for (std::uint8_t k : kb::lightOrder())
            if (kb::isKey(k))
                keys[k] = true;
        return keys;
    }();
    return listed;
}

}  // namespace

void rings(const Bands& bands, const MusicLook& look, MusicKeys& keys, MusicState& state) {
    // 0 for loud music, 20 for silence; kept in range whatever the bands hold.
    const std::int64_t s =
        std::clamp<std::int64_t>(meanClampedWeight(bands) * kMaxStep / kSilentWeight, 0, kMaxStep);
    state.colourPhase =
        StepPhase(look.direction, kSpectrumSize, state.colourPhase, static_cast<int>(s));
    const auto& listed = inLightOrder();
    int i = state.colourPhase;
    const auto& ringTable = kb::ringMatrix();
    for (std::size_t b = 0; b < kb::kRingCount; ++b) {
        i = nextColour(i, kRingColourStep);
        for (std::uint8_t k : ringTable[b]) {
            if (!kb::isKey(k) || !listed[k])
                continue;
            Rgb colour;
            if (static_cast<std::int64_t>(b) < kMaxStep - s) {
                keys.setFade(k, kLit);
                colour = spectrumAt(static_cast<std::size_t>(i));
            } else {
                keys.fadeKey(k, kOnBoardFadeMode);
                const LedColour kept = keys.painted(k);
                colour = {kept.red, kept.green, kept.blue};
            }
            keys.paint(k, withAlpha(colour, scaled(keys.level(), keys.fade(k))));
        }
    }
}

}  // namespace qm::light::music
