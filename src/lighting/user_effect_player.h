// The user's own effect: a timed list of simple steps (a ".light" file) played one pass at a
// time. The list is replaced from the UI thread while the lighting thread plays it; its lock is
// held only to copy the current step and to move to the next one, never while drawing.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "lighting/light_settings.h"
#include "platform/clock.h"
#include "profile/lighting_records.h"
#include "protocol/led_colour.h"

namespace qm::light {

// Step modes of a user effect.
enum UserStepMode : std::uint8_t {
    kUserBreathing = 0,
    kUserStatic = 1,
    kUserBlink = 2,
    kUserHold = 3,  // draws nothing: the LEDs keep the previous step's colours
    kUserWave = 4,
    kUserSpectrum = 5,
};

class UserEffectPlayer {
public:
    // Replaces the steps and starts again at the first; the player's phase, pass counter and
    // blink state carry over.
    void load(std::vector<CustomEffectStep> steps);
    std::size_t stepCount() const;
    std::size_t stepIndex() const;

    // One pass (PlayUserEffect). deviceSpeed is the speed level of the device's own settings,
    // which sets the blink period. An empty list turns every LED off.
    void play(std::span<LedColour> leds, Clock::time_point now, int deviceSpeed);

private:
    void draw(const CustomEffectStep& step, std::span<LedColour> leds, Clock::time_point now,
              int deviceSpeed);

    mutable std::mutex m_ListLock;  // the effect list lock: m_Steps and m_StepIndex
    std::vector<CustomEffectStep> m_Steps;
    std::size_t m_StepIndex = 0;

    // Player state, lighting thread only.
    std::optional<Clock::time_point> m_StepStart;
    std::uint8_t m_Phase = 0;  // one phase for every step kind
    std::uint8_t m_Passes = 0;
    std::uint8_t m_ColourIndex = 0;  // colourful breathing: one spectrum entry per breath
    bool m_BlinkOn = false;
    std::optional<Clock::time_point> m_BlinkStamp;
    std::uint8_t m_BlinkColourIndex = 0;
};

}  // namespace qm::light
