/*
 * Plays a user's list of custom effect steps on the LEDs, each step for its own time. The list and
 * the current index share one lock with load and the getters. play copies the current step under
 * that lock and draws it outside it. A pass counter paces each mode against its speed threshold,
 * and the phase, colour index and blink state carry over from one step to the next.
 */
#include "lighting/user_effect_player.h"

#include <algorithm>

#include "lighting/base_effects.h"
#include "lighting/step_phase.h"

namespace qm::light {
namespace {

constexpr int kBlinkColourOffset = 14;
constexpr int kWaveSpacing = 12;  // entries between neighbouring LEDs of a wave
constexpr int kBreathColourStep = 16;
constexpr int kPassWrap = 255;

void paint(std::span<LedColour> leds, const LedColour& colour) {
    std::fill(leds.begin(), leds.end(), colour);
}

Rgb stepColour(const CustomEffectStep& step) {
    return {step.red, step.green, step.blue};
}

}  // namespace

void UserEffectPlayer::load(std::vector<CustomEffectStep> steps) {
    std::lock_guard lock(m_ListLock);
    m_Steps = std::move(steps);
    m_StepIndex = 0;
}

std::size_t UserEffectPlayer::stepCount() const {
    std::lock_guard lock(m_ListLock);
    return m_Steps.size();
}

std::size_t UserEffectPlayer::stepIndex() const {
    std::lock_guard lock(m_ListLock);
    return m_StepIndex;
}

void UserEffectPlayer::play(std::span<LedColour> leds, Clock::time_point now, int deviceSpeed) {
    // The first call starts timing the first step.
    if (!m_StepStart)
        m_StepStart = now;
    CustomEffectStep step;
    {
        std::lock_guard lock(m_ListLock);
        // The index is brought back into range before the empty check, so an empty list leaves it
        // at 0.
        if (m_StepIndex >= m_Steps.size())
            m_StepIndex = 0;
        if (m_Steps.empty()) {
            EffectOff(leds);
            return;
        }
        step = m_Steps[m_StepIndex];
    }
    // The pass count stays in 0..254: a count of 254 goes to 0 instead of 255.
    m_Passes = static_cast<std::uint8_t>(m_Passes + 1 >= kPassWrap ? 0 : m_Passes + 1);
    draw(step, leds, now, deviceSpeed);

    // Time is compared unsigned, as the files have always been read.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_StepStart);
    // The step time is cast to 32 bits unsigned, so a negative time becomes a very long wait
    // rather than an immediate move.
    if (static_cast<std::uint64_t>(elapsed.count()) >
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(step.time))) {
        std::lock_guard lock(m_ListLock);
        // The lock is taken again for the move. The index wraps to 0 after the last step.
        m_StepIndex = m_StepIndex + 1 >= m_Steps.size() ? 0 : m_StepIndex + 1;
        m_StepStart = now;
    }
}

void UserEffectPlayer::draw(const CustomEffectStep& step, std::span<LedColour> leds,
                            Clock::time_point now, int deviceSpeed) {
    // Only the spectrum mode paces with the fast table.
    const Pace pace = step.mode == kUserSpectrum ? Pace::Fast : Pace::Slow;
    const int threshold = stepThreshold(pace, step.speed);
    const std::uint8_t level = brightnessOf(step.brightness);
    // due resets the pass count when it fires, so the count measures passes since the mode last
    // stepped. For example, slow speed 4 has a threshold of 7, so the mode steps on every 7th
    // pass.
    const auto due = [&] {
        if (m_Passes < threshold)
            return false;
        m_Passes = 0;
        return true;
    };

    switch (step.mode) {
        case kUserBreathing:
            if (!due())
                return;
            // The breath advances only on due passes; on other passes nothing is painted and the
            // LEDs keep their last colours.
            m_Phase = advanceWrapped(m_Phase, 1, kBreathingSize);
            // A colourful breath moves one spectrum stretch on per breath, as the device's
            // breathing does.
            if (m_Phase == 0)
                m_ColourIndex = advanceWrapped(m_ColourIndex, kBreathColourStep, kSpectrumSize);
            paint(leds, withAlpha(step.multiColor ? spectrumAt(m_ColourIndex) : stepColour(step),
                                  scaled(level, breathingCurve()[m_Phase])));
            return;
        case kUserStatic:
            if (due())
                paint(leds, withAlpha(stepColour(step), level));
            return;
        case kUserBlink:
            // Blink advances the phase on every pass, and uses it only to pick the colour when the
            // blink toggles.
            m_Phase = advanceWrapped(m_Phase, 1, kBreathingSize);
            if (m_Passes >= threshold)
                m_Passes = 0;
            // Blink timing follows the device speed and the clock, not the step's speed.
            if (periodElapsed(m_BlinkStamp, now, blinkPeriodMs(deviceSpeed))) {
                m_BlinkOn = !m_BlinkOn;
                m_BlinkStamp = now;
                m_BlinkColourIndex =
                    static_cast<std::uint8_t>((m_Phase + kBlinkColourOffset) % kSpectrumSize);
            }
            if (m_BlinkOn)
                paint(leds,
                      withAlpha(step.multiColor ? spectrumAt(m_BlinkColourIndex) : stepColour(step),
                                level));
            else
                EffectOff(leds);
            return;
        case kUserWave: {
            if (!due())
                return;
            m_Phase = advanceWrapped(m_Phase, 1, kSpectrumSize);
            std::size_t d;
            // The start index moves opposite ways by direction. Backward starts one past the
            // phase; forward starts at kSpectrumSize minus the phase, or at the last entry when
            // the phase is 0.
            if (step.direction == kBackward)
                d = m_Phase + 1u >= kSpectrumSize ? 0 : m_Phase + 1u;
            else
                d = m_Phase == 0 ? kSpectrumSize - 1 : kSpectrumSize - m_Phase;
            for (LedColour& led : leds) {
                // Colourful waves give each LED the spectrum entry 12 past the previous one,
                // starting at d. Single-colour waves step d first, so the first LED reads the
                // curve at d + 12.
                if (step.multiColor) {
                    led = withAlpha(spectrumAt(d), level);
                    d = (d + kWaveSpacing) % kSpectrumSize;
                } else {
                    d = (d + kWaveSpacing) % kWaveSize;
                    led = withAlpha(stepColour(step), scaled(level, waveCurve()[d]));
                }
            }
            return;
        }
        case kUserSpectrum:
            if (!due())
                return;
            m_Phase = advanceWrapped(m_Phase, 1, kSpectrumSize);
            paint(leds, withAlpha(spectrumAt(m_Phase), level));
            return;
        default:  // kUserHold and unknown modes draw nothing
            return;
    }
}

}  // namespace qm::light
