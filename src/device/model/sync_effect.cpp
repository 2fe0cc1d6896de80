/*
 * Maps each device kind's lighting modes to the five synchronised effect types and back, using one
 * five-entry table per kind, and steps the chosen effect once per pass. pass() counts passes up to
 * a speed-derived threshold. When the threshold is reached it advances the effect's phase or
 * spectrum index and returns one colour, with the brightness level applied as alpha. An empty
 * optional means this pass produced no new colour. Blink also toggles only once its period has
 * elapsed since its last toggle.
 */
#include "device/model/sync_effect.h"

#include <array>

#include "lighting/light_tables.h"
#include "lighting/step_phase.h"

namespace qm {
namespace {

using light::LightingKind;

// Per kind, the mode of each type in SyncType order.
constexpr std::array<std::uint8_t, 5> kKeyboardModes{5, 6, 23, 4, 20};
// The mouse and cabled tables differ only in their Off entry (9 against 8).
constexpr std::array<std::uint8_t, 5> kMouseModes{2, 3, 4, 1, 9};
constexpr std::array<std::uint8_t, 5> kCabledModes{2, 3, 4, 1, 8};

// Any kind other than Keyboard or Mouse falls through to the cabled table.
const std::array<std::uint8_t, 5>& modesOf(LightingKind kind) {
    switch (kind) {
        case LightingKind::Keyboard:
            return kKeyboardModes;
        case LightingKind::Mouse:
            return kMouseModes;
        default:
            return kCabledModes;
    }
}

constexpr std::uint8_t kForward = 1;
constexpr int kBreathingColourStep = 16;
constexpr int kBlinkColourStep = 14;

}  // namespace

// Linear search over the kind's table: for Keyboard, mode 23 sits at index 2 and gives Blink,
// while a mode absent from the table, such as 7, gives nullopt.
std::optional<SyncType> syncTypeFor(LightingKind kind, std::uint8_t mode) {
    const auto& modes = modesOf(kind);
    for (std::size_t t = 0; t < modes.size(); ++t)
        if (modes[t] == mode)
            return static_cast<SyncType>(t);
    return std::nullopt;
}

// The enum value indexes the five-entry table directly, so type must be one of the five
// enumerators.
std::uint8_t modeFor(LightingKind kind, SyncType type) {
    return modesOf(kind)[static_cast<std::size_t>(type)];
}

std::optional<LedColour> SyncEffect::pass(Clock::time_point now) {
    using namespace light;
    const LightSettings& s = m_Settings;
    // If stepThreshold gives 3, passes one and two return nullopt, and the third runs the step and
    // resets the count.
    if (++m_Passes < stepThreshold(Pace::Slow, s.speed))
        return std::nullopt;
    m_Passes = 0;
    const std::uint8_t level = brightnessOf(s.level);
    switch (m_Type) {
        case SyncType::Breathing: {
            m_Phase = StepPhase(s.direction, static_cast<int>(kBreathingSize), m_Phase, 1);
            // A colourful breathing effect moves 16 places along the spectrum only while the phase
            // is 0 or 1, so the colour changes once per breathing cycle rather than every step.
            if (s.colourful && m_Phase < 2)
                m_Index = StepPhase(kForward, static_cast<int>(kSpectrumSize), m_Index,
                                    kBreathingColourStep);
            const Rgb colour = s.colourful ? spectrumAt(m_Index) : s.colour;
            return withAlpha(colour, scaled(level, breathingCurve()[m_Phase % kBreathingSize]));
        }
        case SyncType::Static:
            return withAlpha(s.colour, level);
        case SyncType::Blink:
            // The time check runs only on passes that got past the pass threshold, so the toggle
            // can land up to one threshold late.
            if (now - m_BlinkStamp >= std::chrono::milliseconds(blinkPeriodMs(s.speed))) {
                m_BlinkOn = !m_BlinkOn;
                m_BlinkStamp = now;
                m_Index = static_cast<std::uint8_t>(m_Index + kBlinkColourStep);
                // The index wraps to 0 rather than to the remainder, so the colours visited depend
                // on the spectrum size.
                if (m_Index >= kSpectrumSize)
                    m_Index = 0;
            }
            // The dark half of a blink still returns a value, so members are written with the
            // empty colour.
            if (!m_BlinkOn)
                return LedColour{};
            return withAlpha(s.colourful ? spectrumAt(m_Index) : s.colour, level);
        case SyncType::Spectrum:
            m_Index = StepPhase(kForward, static_cast<int>(kSpectrumSize), m_Index, 1);
            return withAlpha(spectrumAt(m_Index), level);
        case SyncType::Off:
            return LedColour{};
    }
    // Reached only for a value outside the five enumerators.
    return std::nullopt;
}

}  // namespace qm
