// The effect steps every device shares: one call advances the effect by one step and colours
// every LED of the canvas. Their state is one record per device.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lighting/light_settings.h"
#include "platform/clock.h"
#include "protocol/led_colour.h"

namespace qm::light {

struct BaseEffectState {
    std::uint8_t phase = 0;
    std::uint8_t colourIndex = 0;
    bool blinkOn = false;
    // Unset until the first blink step, which therefore turns the LEDs on at once.
    std::optional<Clock::time_point> blinkStamp;
};

void EffectBreathing(BaseEffectState& state, const LightSettings& s, std::span<LedColour> leds);
void EffectBreathingBasic(BaseEffectState& state, const LightSettings& s,
                          std::span<LedColour> leds);
void EffectStatic(const LightSettings& s, std::span<LedColour> leds);
void EffectSpectrum(BaseEffectState& state, const LightSettings& s, std::span<LedColour> leds);
void EffectBlink(BaseEffectState& state, const LightSettings& s, Clock::time_point now,
                 std::span<LedColour> leds);
void EffectBlinkBasic(BaseEffectState& state, const LightSettings& s, Clock::time_point now,
                      std::span<LedColour> leds);
void EffectOff(std::span<LedColour> leds);

// True once periodMs have passed since stamp (or when there is no stamp yet).
bool periodElapsed(const std::optional<Clock::time_point>& stamp, Clock::time_point now,
                   int periodMs);

}  // namespace qm::light
