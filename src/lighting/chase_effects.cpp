/*
 * Computes the colours for the wave and chase effects. waveColours advances its phase one step and
 * gives each unit a colour kWaveSpacing entries further on, either along the spectrum or, for a
 * single colour, along the wave brightness curve. chaseColour gives the colour for the next chase
 * step.
 */
#include "lighting/chase_effects.h"

#include "lighting/step_phase.h"

namespace qm::light {
namespace {

constexpr int kWaveSpacing = 7;

}  // namespace

void waveColours(std::uint8_t& phase, const LightSettings& s, std::span<LedColour> units) {
    const std::uint8_t level = brightnessOf(s.level);
    if (s.colourful != 0) {
        phase = StepPhase(s.direction, kSpectrumSize, phase, 1);
        // The first unit starts one past the phase: phase 10 gives spectrum entries 11, 18, 25 and
        // so on, wrapping at kSpectrumSize.
        std::size_t c = (phase + 1u) % kSpectrumSize;
        for (LedColour& unit : units) {
            unit = withAlpha(spectrumAt(c), level);
            c = (c + kWaveSpacing) % kSpectrumSize;
        }
        return;
    }
    phase = StepPhase(s.direction, kWaveSize, phase, 1);
    std::size_t c = (phase + 1u) % kWaveSize;
    for (LedColour& unit : units) {
        unit = withAlpha(s.colour, scaled(level, waveCurve()[c]));
        c = (c + kWaveSpacing) % kWaveSize;
    }
}

std::optional<Rgb> chaseColour(const LightSettings& s, std::uint8_t& phase, bool headLit,
                               const LedColour* current) {
    if (s.colourful == 0)
        return s.colour;
    // The phase advances even when the head is lit, and the uint8_t cast wraps it past 255.
    phase = static_cast<std::uint8_t>(phase + kChaseColourSpacing);
    if (headLit) {
        // When the head is lit and no current colour is given, there is no colour to return.
        if (current == nullptr)
            return std::nullopt;
        return Rgb{current->red, current->green, current->blue};
    }
    return spectrumAt(phase);
}

}  // namespace qm::light
