/*
 * Renders the mouse's own modes onto its seven LED groups. step picks the wave, the group chase or
 * the reactive flash by mode, and all three share the chase buffers, the phase and the seeded
 * generator. restart darkens the buffers and lights ring place 0, and the constructor calls it so
 * a chase has a light even before the engine's first restart. flash() only sets an atomic flag,
 * which the next reactive step reads and clears.
 */
#include "lighting/mouse_effects.h"

#include <algorithm>

#include "lighting/chase_effects.h"
#include "lighting/led_groups.h"
#include "lighting/step_phase.h"

namespace qm::light {
namespace {

// The LED on which the lit ring place enters, by direction.
constexpr std::size_t kHeadForward = 0;
// When the direction is forward the ring light enters at LED 0, and when it is backward it enters
// at LED 6. That LED's brightness goes to chaseColour as headLit.
constexpr std::size_t kHeadBackward = 6;

void paintGroup(const LedGroup& group, std::span<LedColour> leds, const LedColour& colour) {
    for (std::uint8_t led : group.members()) {
        // Members past the span's end are skipped, so a canvas shorter than the 15 LEDs the groups
        // name gets no out-of-range write.
        if (led < leds.size())
            leds[led] = colour;
    }
}

}  // namespace

// A seed of 0 is replaced by 1 before it reaches the generator.
MouseEffects::MouseEffects(std::uint32_t seed) : m_Random(seed == 0 ? 1 : seed) {
    restart({});
}

void MouseEffects::restart(const LightSettings&) {
    m_Chase.clear();
    m_Chase.ring[0] = 1;
}

void MouseEffects::step(const LightSettings& s, std::span<LedColour> leds, Clock::time_point) {
    switch (s.mode) {
        case kMouseWave:
            wave(s, leds);
            break;
        case kMouseGroupChase:
            groupChase(s, leds);
            break;
        case kMouseReactive:
            reactive(s, leds);
            break;
        default:
            break;
    }
}

void MouseEffects::wave(const LightSettings& s, std::span<LedColour> leds) {
    // waveColours fills one colour per group, and every member of group g takes units[g].
    std::array<LedColour, kChaseGroupCount> units{};
    waveColours(m_Phase, s, units);
    const LedGroups& groups = mouseLedGroups();
    for (std::size_t g = 0; g < groups.size(); ++g)
        paintGroup(groups[g], leds, units[g]);
}

void MouseEffects::groupChase(const LightSettings& s, std::span<LedColour> leds) {
    m_Phase = StepPhase(s.direction, kSpectrumSize, m_Phase, 1);
    // The brightness buffer is lit from the first 9 ring places, then the whole ring turns one
    // place, forward or backward by direction.
    m_Chase.lightFromRing(kRingLit);
    m_Chase.rotateRing(kRingSize, s.direction != 0 ? 1 : 0);

    const bool headLit = m_Chase.brightness[s.direction != 0 ? kHeadForward : kHeadBackward] != 0;
    const std::uint8_t level = brightnessOf(s.level);
    const LedGroups& groups = mouseLedGroups();
    std::uint8_t phase = m_Phase;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        m_Chase.fadeLed(g, s.mode);
        const std::size_t first = groups[g].first();
        // A group whose first LED lies beyond the canvas passes null as its current colour.
        const LedColour* current = first < leds.size() ? &leds[first] : nullptr;
        const std::optional<Rgb> colour = chaseColour(s, phase, headLit, current);
        // With no colour, the group keeps what it shows.
        if (!colour)
            continue;
        paintGroup(groups[g], leds, withAlpha(*colour, scaled(level, m_Chase.brightness[g])));
    }
}

void MouseEffects::reactive(const LightSettings& s, std::span<LedColour> leds) {
    // Flashes cover only the LEDs that both the canvas and the brightness buffer hold.
    const std::size_t count = std::min(leds.size(), m_Chase.brightness.size());
    // exchange reads and clears the flag in one step, so a flash() arriving during this step is
    // taken on the next one.
    if (m_FlashPending.exchange(false)) {
        for (std::size_t i = 0; i < count; ++i) {
            m_Chase.brightness[i] = 255;
            m_FlashColour[i] = static_cast<std::uint8_t>(m_Random() % kSpectrumSize);
        }
    }
    const std::uint8_t level = brightnessOf(s.level);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t& b = m_Chase.brightness[i];
        const Rgb colour = s.colourful != 0 ? spectrumAt(m_FlashColour[i]) : s.colour;
        leds[i] = withAlpha(colour, scaled(level, b));
        // Brightness loses 15 per step and stops at 0, so a flash at 255 goes dark after 17 steps.
        b = static_cast<std::uint8_t>(b > kFlashFade ? b - kFlashFade : 0);
    }
}

}  // namespace qm::light
