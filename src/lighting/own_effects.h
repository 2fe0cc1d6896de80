// A device kind's own effects: the modes the shared steps do not cover (the keyboard's preview
// generators, the mouse's and mousepad's chases). Called on the lighting thread only.
#pragma once

#include <span>

#include "lighting/light_settings.h"
#include "platform/clock.h"
#include "protocol/led_colour.h"

namespace qm::light {

class OwnEffects {
public:
    virtual ~OwnEffects() = default;
    // The mode was entered (or restarted): the effect's state starts afresh.
    virtual void restart(const LightSettings& settings) = 0;
    // One step of the mode's effect into leds.
    virtual void step(const LightSettings& settings, std::span<LedColour> leds,
                      Clock::time_point now) = 0;
    // The device reported a press for its reactive mode; safe from any thread. Most effects
    // have nothing to start.
    virtual void flash() {}
    // True once for each arrival of input that the mode's step should follow at once, outside
    // the tick rhythm (the music's bands).
    virtual bool inputArrived(const LightSettings& settings) {
        (void)settings;
        return false;
    }
};

}  // namespace qm::light
