/*
 * Plays the per-LED effect list under one lock. load() stores a new list and marks a reset as
 * pending. play() then either runs a reset pass, which restarts the players and draws the
 * breathing, blink and spectrum entries once, or runs a normal pass that draws every present entry
 * by its mode. Per-entry state lives in m_State, indexed like the list.
 */
#include "lighting/led_list_player.h"

#include <algorithm>

#include "lighting/base_effects.h"
#include "lighting/light_tables.h"
#include "lighting/step_phase.h"

namespace qm::light {
namespace {

constexpr int kBreathStepBase = 4;  // a breathing entry moves speed + 4 curve entries a pass
// Each blink toggle moves the multicolour blink colour this many spectrum entries, with
// wrap-around.
constexpr int kBlinkColourStep = 14;

Rgb entryColour(const LedEffectRecord& entry) {
    return {entry.red, entry.green, entry.blue};
}

}  // namespace

// The list is moved in, and the pending flag makes the next play or playPendingReset restart the
// players first.
void LedListPlayer::load(std::vector<LedEffectRecord> list) {
    std::lock_guard lock(m_Lock);
    m_List = std::move(list);
    m_ResetPending = true;
}

std::size_t LedListPlayer::size() const {
    std::lock_guard lock(m_Lock);
    return m_List.size();
}

// Breathing state is cleared for every slot of m_State. Blink state is cleared only for the first
// count entries, and spectrum state only for those entries that are present.
void LedListPlayer::resetPlayers(std::size_t count) {
    for (LedState& state : m_State) {
        state.breathPhase = 0;
        state.breathColour = 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const LedEffectRecord& entry = m_List[i];
        LedState& state = m_State[i];
        state.blinkOn = false;
        state.blinkStamp.reset();
        state.blinkColour = 0;
        // The blink period comes from the entry's speed and is fixed until the next reset.
        state.blinkPeriodMs = blinkPeriodMs(entry.speed);
        if (entry.present) {
            state.spectrumCount = 0;
            state.spectrumColour = 0;
            state.spectrumThreshold =
                static_cast<std::uint8_t>(stepThreshold(Pace::Slow, entry.speed));
        }
    }
}

void LedListPlayer::play(std::span<LedColour> leds, Clock::time_point now, bool reset) {
    std::lock_guard lock(m_Lock);
    // Taking the smallest of the three sizes keeps a long list, a short leds span or the fixed
    // state array from being indexed out of range.
    const std::size_t count = std::min({m_List.size(), leds.size(), m_State.size()});
    // A reset pass takes the place of the normal pass for this frame.
    if (reset || m_ResetPending) {
        resetPass(leds, now, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const LedEffectRecord& entry = m_List[i];
        LedState& state = m_State[i];
        // Every entry's blink clock runs, whatever its mode; only present blink entries draw.
        const bool present = entry.present != 0;
        // The order matters: the mode draws first, blink then runs for every entry so its clock
        // keeps time, and Off comes last so it always ends dark.
        if (present && entry.mode == kLedBreathing)
            breathe(entry, state, leds[i]);
        else if (present && entry.mode == kLedStatic)
            leds[i] = withAlpha(entryColour(entry), brightnessOf(entry.brightness));
        else if (present && entry.mode == kLedSpectrum)
            spectrum(entry, state, leds[i]);
        blink(entry, state, leds[i], now, present && entry.mode == kLedBlink);
        if (present && entry.mode == kLedOff)
            leds[i] = LedColour{};
    }
}

void LedListPlayer::playPendingReset(std::span<LedColour> leds, Clock::time_point now) {
    std::lock_guard lock(m_Lock);
    if (m_ResetPending)
        resetPass(leds, now, std::min({m_List.size(), leds.size(), m_State.size()}));
}

// The flag is cleared before the players restart; static and off entries are not drawn in the
// reset pass.
void LedListPlayer::resetPass(std::span<LedColour> leds, Clock::time_point now, std::size_t count) {
    m_ResetPending = false;
    resetPlayers(count);
    for (std::size_t i = 0; i < count; ++i) {
        const LedEffectRecord& entry = m_List[i];
        if (!entry.present)
            continue;
        if (entry.mode == kLedBreathing)
            breathe(entry, m_State[i], leds[i]);
        else if (entry.mode == kLedBlink)
            blink(entry, m_State[i], leds[i], now, true);
        else if (entry.mode == kLedSpectrum)
            spectrum(entry, m_State[i], leds[i]);
    }
}

// For example, with phase 10 and levelIndex(speed) 2, next is 16; once next reaches
// kBreathingSize, the phase starts again at 0.
void LedListPlayer::breathe(const LedEffectRecord& entry, LedState& state, LedColour& led) {
    const Rgb colour = entry.multiColor ? spectrumAt(state.breathColour) : entryColour(entry);
    const int next =
        state.breathPhase + static_cast<int>(levelIndex(entry.speed)) + kBreathStepBase;
    if (next >= static_cast<int>(kBreathingSize)) {
        state.breathPhase = 0;
        // The colour moves one entry per breath and stays at the last.
        if (state.breathColour + 1u < kSpectrumSize)
            ++state.breathColour;
    } else {
        state.breathPhase = static_cast<std::uint8_t>(next);
    }
    led = withAlpha(colour,
                    scaled(brightnessOf(entry.brightness), breathingCurve()[state.breathPhase]));
}

void LedListPlayer::spectrum(const LedEffectRecord& entry, LedState& state, LedColour& led) {
    // The uint8 counter is compared after the increment, so a threshold of 0 or 1 advances the
    // colour on every pass.
    state.spectrumCount = static_cast<std::uint8_t>(state.spectrumCount + 1);
    if (state.spectrumCount >= state.spectrumThreshold) {
        state.spectrumCount = 0;
        state.spectrumColour = advanceWrapped(state.spectrumColour, 1, kSpectrumSize);
    }
    led = withAlpha(spectrumAt(state.spectrumColour), brightnessOf(entry.brightness));
}

void LedListPlayer::blink(const LedEffectRecord& entry, LedState& state, LedColour& led,
                          Clock::time_point now, bool draw) {
    // Each time the period elapses, the on state flips, the stamp moves to now and the colour
    // steps forward, even when draw is false.
    if (periodElapsed(state.blinkStamp, now, state.blinkPeriodMs)) {
        state.blinkOn = !state.blinkOn;
        state.blinkStamp = now;
        state.blinkColour = advanceWrapped(state.blinkColour, kBlinkColourStep, kSpectrumSize);
    }
    if (!draw)
        return;
    if (state.blinkOn)
        led = withAlpha(entry.multiColor ? spectrumAt(state.blinkColour) : entryColour(entry),
                        brightnessOf(entry.brightness));
    else
        led = LedColour{};
}

}  // namespace qm::light
