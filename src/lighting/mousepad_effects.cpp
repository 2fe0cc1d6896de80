/*
 * Renders the mousepad's own modes. step picks the wave over the first 15 LEDs, or chase, which
 * runs either the LED chase over single LEDs or the group chase over the seven pairs. Both chases
 * share the chase buffers, the phase and the ring-step counter, so switching between them keeps
 * that state until restart darkens the buffers and lights ring place 0. The constructor calls
 * restart, so the first chase step already has a light to move.
 */
#include "lighting/mousepad_effects.h"

#include <algorithm>

#include "lighting/chase_effects.h"
#include "lighting/led_groups.h"
#include "lighting/step_phase.h"

namespace qm::light {
namespace {

// The counter starts at 0, so the ring first moves on the third chase call and then on every
// second call.
constexpr std::uint8_t kRingStepsPerMove = 2;
// The LED on which the lit ring place enters, by direction.
constexpr std::size_t kHeadForward = 0;
// When the direction is backward, the light enters at LED 14, the pad's last LED.
constexpr std::size_t kHeadBackward = 14;

}  // namespace

MousepadEffects::MousepadEffects() {
    restart({});
}

void MousepadEffects::restart(const LightSettings&) {
    m_Chase.clear();
    m_Chase.ring[0] = 1;
}

void MousepadEffects::step(const LightSettings& s, std::span<LedColour> leds, Clock::time_point) {
    switch (s.mode) {
        case kPadWave:
            wave(s, leds);
            break;
        case kPadLedChase:
            chase(s, leds, false);
            break;
        case kPadGroupChase:
            chase(s, leds, true);
            break;
        default:
            break;
    }
}

void MousepadEffects::wave(const LightSettings& s, std::span<LedColour> leds) {
    // The wave fills at most 15 LEDs; a shorter canvas gets a shorter span.
    waveColours(m_Phase, s, leds.first(std::min(leds.size(), kLedCount)));
}

void MousepadEffects::ringStep(std::size_t n, std::uint8_t direction) {
    if (m_RingSteps >= kRingStepsPerMove) {
        m_RingSteps = 0;
        // LEDs are lit from all 15 ring places, then only the first n places turn: 8 for the group
        // chase, kRingSize for the LED chase.
        m_Chase.lightFromRing(kLedCount);
        m_Chase.rotateRing(n, direction);
    }
    ++m_RingSteps;
}

void MousepadEffects::chase(const LightSettings& s, std::span<LedColour> leds, bool groups) {
    // The phase advances one entry per step over the 192-entry spectrum, in the sense given by the
    // direction.
    m_Phase = StepPhase(s.direction, kSpectrumSize, m_Phase, 1);
    // The group chase runs its short ring against the direction, the LED chase with it.
    if (groups)
        ringStep(kGroupRing, s.direction == 0 ? 1 : 0);
    else
        ringStep(kRingSize, s.direction != 0 ? 1 : 0);

    const bool headLit = m_Chase.brightness[s.direction != 0 ? kHeadForward : kHeadBackward] != 0;
    const std::uint8_t level = brightnessOf(s.level);
    std::uint8_t phase = m_Phase;
    if (groups) {
        const LedGroups& pairs = mousepadLedGroups();
        for (std::size_t g = 0; g < pairs.size(); ++g) {
            // The buffer's first seven entries hold the pairs' brightness, indexed by pair rather
            // than by LED.
            m_Chase.fadeLed(g, s.mode);
            const std::size_t first = pairs[g].first();
            const LedColour* current = first < leds.size() ? &leds[first] : nullptr;
            const std::optional<Rgb> colour = chaseColour(s, phase, headLit, current);
            if (!colour)
                continue;
            const LedColour lit = withAlpha(*colour, scaled(level, m_Chase.brightness[g]));
            for (std::uint8_t led : pairs[g].members()) {
                if (led < leds.size())
                    leds[led] = lit;
            }
        }
        // LED 0 belongs to no pair, so the group chase leaves it as it was.
        return;
    }
    // The LED chase walks single LEDs, at most 15, each passing its own current colour to
    // chaseColour.
    const std::size_t count = std::min(leds.size(), kLedCount);
    for (std::size_t i = 0; i < count; ++i) {
        m_Chase.fadeLed(i, s.mode);
        const std::optional<Rgb> colour = chaseColour(s, phase, headLit, &leds[i]);
        leds[i] = withAlpha(*colour, scaled(level, m_Chase.brightness[i]));
    }
}

}  // namespace qm::light
