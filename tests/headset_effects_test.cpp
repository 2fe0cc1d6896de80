// The headset's own lighting effects: the wave, the ring and the pairs.
#include <gtest/gtest.h>

#include <vector>

#include "lighting/headset_effects.h"
#include "lighting/light_tables.h"

namespace qm::light {
namespace {

// Level 4 and the colour (255, 128, 0) are fixed; only mode, direction and the colourful flag vary
// between tests.
LightSettings settings(std::uint8_t mode, std::uint8_t direction, std::uint8_t colourful) {
    LightSettings s;
    s.mode = mode;
    s.level = 4;
    s.direction = direction;
    s.colourful = colourful;
    s.colour = {255, 128, 0};
    return s;
}

TEST(HeadsetEffects, TheColourfulWaveSpreadsTheWheelOverTheLeds) {
    // Direction 1 runs forward (0 runs backward, as in every other effect).
    HeadsetEffects effects;
    const LightSettings s = settings(0, 1, 1);
    effects.restart(s);
    // A step moves the phase by one: 10 to 11 forward, 10 to 9 backward.
    effects.setPhase(10);
    std::vector<LedColour> leds(13);
    effects.step(s, leds, {});
    EXPECT_EQ(effects.phase(), 11);
    const std::uint8_t bright = brightnessOf(4);
    // Neighbouring LEDs sit 16 apart on the wheel: LED 0 at 12, LED 1 at 28, LED 11 at 12 + 11 ×
    // 16 = 188, and LED 12 lands on 12 again, so 12 × 16 = 192 wraps to 0.
    EXPECT_EQ(leds[0], withAlpha(spectrumAt(12), bright));
    EXPECT_EQ(leds[1], withAlpha(spectrumAt(28), bright));
    EXPECT_EQ(leds[11], withAlpha(spectrumAt(188), bright));
    EXPECT_EQ(leds[12], withAlpha(spectrumAt(12), bright));
    effects.setPhase(10);
    effects.step(settings(0, 0, 1), leds, {});
    EXPECT_EQ(effects.phase(), 9);
}

TEST(HeadsetEffects, TheSingleColourWaveWeighsTheColourByTheWaveCurve) {
    HeadsetEffects effects;
    const LightSettings s = settings(0, 1, 0);
    effects.restart(s);
    std::vector<LedColour> leds(13);
    effects.step(s, leds, {});  // phase 0 -> 3
    // LED 0 is weighed by curve entry 3 and LED 1 by entry 13, so each LED sits 10 entries further
    // along the wave curve.
    EXPECT_EQ(leds[0], withAlpha(s.colour, scaled(brightnessOf(4), waveCurve()[3])));
    EXPECT_EQ(leds[1], withAlpha(s.colour, scaled(brightnessOf(4), waveCurve()[13])));
}

TEST(HeadsetEffects, RingAndPairsAreSeededAndLightUp) {
    for (std::uint8_t mode : {6, 7}) {
        for (std::uint8_t direction : {0, 1}) {
            HeadsetEffects effects;
            const LightSettings s = settings(mode, direction, 0);
            effects.restart(s);
            std::vector<LedColour> leds(13);
            std::vector<bool> lit(13, false);
            // Over 60 steps, an LED counts as lit if its alpha was non-zero in any step.
            for (int i = 0; i < 60; ++i) {
                effects.step(s, leds, {});
                for (std::size_t led = 0; led < leds.size(); ++led)
                    lit[led] = lit[led] || leds[led].alpha != 0;
            }
            int count = 0;
            for (bool on : lit)
                count += on ? 1 : 0;
            // Each mode and direction must light more than one LED.
            EXPECT_GT(count, 1) << int(mode) << "/" << int(direction);
            if (mode == 7) {
                EXPECT_FALSE(lit[0]) << "the pairs never touch LED 0";
            }
        }
    }
}

}  // namespace
}  // namespace qm::light
