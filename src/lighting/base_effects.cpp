/*
 * Implements the shared base lighting effects, each of which fills the whole LED span with a
 * single colour on every call. Breathing steps a phase through the breathing curve and moves to
 * the next colour each time the phase returns to 0. Blink toggles on and off once per blink
 * period, measured from a stored time stamp. Spectrum moves one spectrum entry per call. All
 * progress lives in the caller's BaseEffectState, so the same record must be passed to every call
 * of one effect.
 */
#include "lighting/base_effects.h"

#include <algorithm>

#include "lighting/step_phase.h"

namespace qm::light {
namespace {

// Each completed breath moves the colour index 16 spectrum entries on, wrapping at kSpectrumSize.
constexpr int kBreathColourStep = 16;  // spectrum entries per breath
constexpr int kBlinkColourStep = 16;   // spectrum entries per blink

void paint(std::span<LedColour> leds, const LedColour& colour) {
    std::fill(leds.begin(), leds.end(), colour);
}

// One breathing step; nextColour advances the colour index whenever a breath ends.
template <typename Colour, typename Next>
void breathe(BaseEffectState& state, const LightSettings& s, std::span<LedColour> leds,
             Colour colour, Next nextColour) {
    // The phase moves one step within kBreathingSize in s.direction; a breath ends when it returns
    // to 0. The alpha is the level's brightness scaled by the curve entry at the phase.
    state.phase = StepPhase(s.direction, kBreathingSize, state.phase, 1);
    if (state.phase == 0)
        state.colourIndex = nextColour(state.colourIndex);
    paint(leds, withAlpha(colour(state.colourIndex),
                          scaled(brightnessOf(s.level), breathingCurve()[state.phase])));
}

// One blink step; on a toggle nextPhase advances the phase that picks the colour.
template <typename Colour, typename Next>
void blink(BaseEffectState& state, const LightSettings& s, Clock::time_point now,
           std::span<LedColour> leds, Colour colour, Next nextPhase) {
    // A toggle restarts the period from now, so a late call pushes back the following toggle
    // instead of catching up.
    if (periodElapsed(state.blinkStamp, now, blinkPeriodMs(s.speed))) {
        state.blinkOn = !state.blinkOn;
        state.blinkStamp = now;
        // The colour phase moves on every toggle, to off as well as to on, so in EffectBlink it
        // advances 32 spectrum entries per full on-off cycle.
        state.phase = nextPhase(state.phase);
    }
    if (state.blinkOn)
        paint(leds, withAlpha(colour(state.phase), brightnessOf(s.level)));
    else
        EffectOff(leds);
}

}  // namespace

bool periodElapsed(const std::optional<Clock::time_point>& stamp, Clock::time_point now,
                   int periodMs) {
    // With no stamp yet, the period counts as elapsed.
    return !stamp || now - *stamp >= std::chrono::milliseconds(periodMs);
}

void EffectBreathing(BaseEffectState& state, const LightSettings& s, std::span<LedColour> leds) {
    breathe(
        state, s, leds,
        [&](std::uint8_t index) { return s.colourful ? spectrumAt(index) : s.colour; },
        [](std::uint8_t index) { return advanceWrapped(index, kBreathColourStep, kSpectrumSize); });
}

void EffectBreathingBasic(BaseEffectState& state, const LightSettings& s,
                          std::span<LedColour> leds) {
    breathe(
        state, s, leds, [](std::uint8_t index) { return basicColourAt(index); },
        [](std::uint8_t index) { return advanceWrapped(index, 1, kBasicColourCount); });
}

// Needs no state: every call paints the same colour at the level's brightness.
void EffectStatic(const LightSettings& s, std::span<LedColour> leds) {
    paint(leds, withAlpha(s.colour, brightnessOf(s.level)));
}

void EffectSpectrum(BaseEffectState& state, const LightSettings& s, std::span<LedColour> leds) {
    state.phase = StepPhase(s.direction, kSpectrumSize, state.phase, 1);
    paint(leds, withAlpha(spectrumAt(state.phase), brightnessOf(s.level)));
}

void EffectBlink(BaseEffectState& state, const LightSettings& s, Clock::time_point now,
                 std::span<LedColour> leds) {
    blink(
        state, s, now, leds,
        [&](std::uint8_t phase) { return s.colourful ? spectrumAt(phase) : s.colour; },
        [](std::uint8_t phase) { return advanceWrapped(phase, kBlinkColourStep, kSpectrumSize); });
}

void EffectBlinkBasic(BaseEffectState& state, const LightSettings& s, Clock::time_point now,
                      std::span<LedColour> leds) {
    blink(
        state, s, now, leds, [](std::uint8_t phase) { return basicColourAt(phase); },
        [](std::uint8_t phase) { return advanceWrapped(phase, 1, kBasicColourCount); });
}

// Paints every LED with a default-constructed LedColour.
void EffectOff(std::span<LedColour> leds) {
    paint(leds, LedColour{});
}

}  // namespace qm::light
