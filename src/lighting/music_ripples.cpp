// Style 2: ripples that the beats start (BeatTrigger), spreading from the centre of the keyboard.
#include "lighting/music_key_drawing.h"
#include "lighting/step_phase.h"

namespace qm::light::music {
namespace {

constexpr int kRippleColourStep = 9;

}  // namespace

void beatRipples(const MusicLook& look, MusicKeys& keys, MusicState& state) {
    state.fronts.forEachLit([&](std::uint8_t k) {
        keys.setFade(k, kLit);
        if (look.multiColour)
            state.phase[k] = static_cast<std::uint8_t>(state.random() % kSpectrumSize);
    });
    state.fronts.advance();
    for (std::size_t at = 0; at < kb::kPositions; ++at) {
        const auto k = static_cast<std::uint8_t>(at);
        keys.fadeKey(k, look.fadeMode);
        state.phase[k] = StepPhase(1, kSpectrumSize, state.phase[k], kRippleColourStep);
        keys.drawUnlit(k, state.phase[k]);
    }
}

}  // namespace qm::light::music
