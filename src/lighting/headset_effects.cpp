/*
 * Renders the headset's wave, ring and pair effects into the caller's LED span, one frame per
 * step() call, with the mode read from the settings on each call. The wave moves m_Phase and
 * spreads the LEDs along the wheel or the wave curve. The two chase modes share m_Phase, m_Passes,
 * m_Levels and m_Ring: from the third call on, every second call raises the level of each lit ring
 * place to full and rotates the ring, and every call fades each level and paints its LED or pair.
 * restart() clears this state when a mode is entered.
 */
#include "lighting/headset_effects.h"

#include <algorithm>

#include "lighting/fade_steps.h"
#include "lighting/light_tables.h"
#include "lighting/step_phase.h"

namespace qm::light {
namespace {

constexpr std::uint8_t kWaveMode = 0;
constexpr std::uint8_t kRingMode = 6;
constexpr std::uint8_t kPairMode = 7;
// This is the number of wheel entries between neighbouring LEDs in the colourful wave.
constexpr int kWheelStride = 16;
constexpr int kWaveStride = 10;
constexpr int kWaveStep = 3;
constexpr int kColourStep = 12;
constexpr std::uint8_t kLit = 255;
// Each pair lights two LEDs from one level byte.
constexpr std::array<std::pair<std::size_t, std::size_t>, 7> kPairs{
    {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}};

// Toward higher indexes the last byte moves to the first place.
template <std::size_t N>
void rotate(std::array<std::uint8_t, N>& ring, std::size_t size, bool towardHigher) {
    // Only the first size bytes move, and the rest of the array is left alone. Moving toward
    // higher indexes carries the last of them round to index 0, so a lit byte at place 0 moves to
    // place 1. The other direction carries byte 0 to place size - 1.
    if (towardHigher)
        std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(size - 1),
                    ring.begin() + static_cast<std::ptrdiff_t>(size));
    else
        std::rotate(ring.begin(), ring.begin() + 1,
                    ring.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace

// m_Phase is not reset here, so the colour carries on from where it was or from setPhase.
void HeadsetEffects::restart(const LightSettings& settings) {
    m_Passes = 0;
    m_Levels.fill(0);
    m_Ring.fill(0);
    if (settings.mode == kRingMode || settings.mode == kPairMode)
        m_Ring[0] = 1;
}

void HeadsetEffects::step(const LightSettings& settings, std::span<LedColour> leds,
                          Clock::time_point) {
    // Modes other than 0, 6 and 7 leave the LEDs untouched.
    switch (settings.mode) {
        case kWaveMode:
            wave(settings, leds);
            break;
        case kRingMode:
            chase(settings, leds, false);
            break;
        case kPairMode:
            chase(settings, leds, true);
            break;
        default:
            break;
    }
}

void HeadsetEffects::wave(const LightSettings& s, std::span<LedColour> leds) {
    const std::uint8_t bright = brightnessOf(s.level);
    // The phase moves one entry a call. LED 0 takes entry phase + 1, and each further LED takes
    // the entry 16 on from the one before. With phase 5, the LEDs take entries 6, 22, 38 and so
    // on.
    if (s.colourful != 0) {
        m_Phase = StepPhase(s.direction, static_cast<int>(kSpectrumSize), m_Phase, 1);
        int c = (m_Phase + 1) % static_cast<int>(kSpectrumSize);
        for (LedColour& led : leds) {
            led = withAlpha(spectrumAt(static_cast<std::size_t>(c)), bright);
            c += kWheelStride;
            // A single subtraction is enough: c was below the wheel size before 16 was added.
            if (c >= static_cast<int>(kSpectrumSize))
                c -= static_cast<int>(kSpectrumSize);
        }
        return;
    }
    // In one colour, the phase moves 3 entries a call over the wave curve. The LEDs lie 10 entries
    // apart, and each one's brightness is the level scaled by its curve entry.
    m_Phase = StepPhase(s.direction, static_cast<int>(kWaveSize), m_Phase, kWaveStep);
    int c = m_Phase % static_cast<int>(kWaveSize);
    for (LedColour& led : leds) {
        led = withAlpha(s.colour, scaled(bright, waveCurve()[static_cast<std::size_t>(c)]));
        c += kWaveStride;
        if (c >= static_cast<int>(kWaveSize))
            c -= static_cast<int>(kWaveSize);
    }
}

LedColour HeadsetEffects::chooseColour(const LightSettings& s, std::span<const LedColour> leds,
                                       const LedColour& current) {
    // Alpha is left at 0 because the chase's paint sets it from the LED's level.
    if (s.colourful == 0)
        return withAlpha(s.colour, 0);
    // The phase moves 12 on every call, including calls that end up returning current, so a pass
    // of n LEDs advances it 12 x n. Being 8 bits, it wraps at 256, and one subtraction folds it
    // back onto the wheel.
    m_Phase = static_cast<std::uint8_t>(m_Phase + kColourStep);
    const int w = m_Phase >= kSpectrumSize ? m_Phase - static_cast<int>(kSpectrumSize) : m_Phase;
    // The head is LED 0, or the last LED when the direction is backward. The empty check below
    // must come first, because size() - 1 wraps round on an empty span.
    const std::size_t head = s.direction != kBackward ? 0 : leds.size() - 1;
    if (!leds.empty() && m_Levels[head] != 0)
        return current;
    return withAlpha(spectrumAt(static_cast<std::size_t>(w)), 0);
}

void HeadsetEffects::chase(const LightSettings& s, std::span<LedColour> leds, bool pairs) {
    const std::uint8_t bright = brightnessOf(s.level);
    // count is capped at 170 so that every index into m_Levels stays in range.
    const std::size_t count = std::min(leds.size(), kLevelCount);
    m_Phase = StepPhase(s.direction, static_cast<int>(kSpectrumSize), m_Phase, 1);
    if (m_Passes >= 2) {
        m_Passes = 0;
        // Only ring places below both count and 23 can light a level.
        for (std::size_t i = 0; i < count && i < kRingSize; ++i)
            if (m_Ring[i] != 0)
                m_Levels[i] = kLit;
        // The pairs rotate just the first 8 ring bytes, and they turn the opposite way to the ring
        // for the same direction setting.
        if (pairs)
            rotate(m_Ring, kPairRingSize, s.direction == kBackward);
        else
            rotate(m_Ring, kRingSize, s.direction != kBackward);
    }
    ++m_Passes;

    // LEDs at or past count are skipped. The alpha is the brightness scaled by the LED's level.
    auto paint = [&](std::size_t led, LedColour colour, std::uint8_t level) {
        if (led >= count)
            return;
        colour.alpha = scaled(bright, level);
        leds[led] = colour;
    };
    if (pairs) {
        // There are seven groups, and group g fades and uses m_Levels[g].
        for (std::size_t g = 0; g < kPairs.size(); ++g) {
            m_Levels[g] = fadeStep(m_Levels[g], s.mode);
            const auto [first, second] = kPairs[g];
            // The colour kept while the head is lit is read from the pair's first LED. A blank
            // colour is used when that LED lies past count.
            const LedColour current = first < count ? leds[first] : LedColour{};
            // One chooseColour call per group moves the phase 12 per group, and both LEDs of the
            // pair share the result.
            const LedColour colour = chooseColour(s, leds.first(count), current);
            paint(first, colour, m_Levels[g]);
            paint(second, colour, m_Levels[g]);
        }
        return;
    }
    // In ring mode, LED i fades and uses its own level and colour.
    for (std::size_t i = 0; i < count; ++i) {
        m_Levels[i] = fadeStep(m_Levels[i], s.mode);
        const LedColour colour = chooseColour(s, leds.first(count), leds[i]);
        paint(i, colour, m_Levels[i]);
    }
}

}  // namespace qm::light
