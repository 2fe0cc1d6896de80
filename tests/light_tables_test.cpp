// The lighting tables, StepPhase and the fade steps: spot values and the lookups' bounds.
#include <gtest/gtest.h>

#include <vector>

#include "lighting/fade_steps.h"
#include "lighting/light_tables.h"
#include "lighting/step_phase.h"

namespace {

using namespace qm::light;

// Each case is direction, limit, position and step. Forward adds the step and returns 0 once the
// sum reaches the limit: 180 + 16 = 196 reaches 192, so 0. 250 + 16 is also 0 rather than 266
// wrapped to 10. Backward from 0 gives limit - 1.
TEST(StepPhase, MovesAroundItsRange) {
    struct Case {
        std::uint8_t direction;
        int limit, position, step;
        int expected;
    };
    const Case cases[] = {
        {1, 128, 0, 1, 1},    {1, 128, 127, 1, 0},    // forward: wraps at the limit
        {0, 128, 0, 1, 127},  {0, 128, 5, 1, 4},      // backward: from 0 to the last entry
        {0, 192, 0, 1, 191},  {1, 192, 190, 1, 191},  // the spectrum
        {1, 192, 180, 16, 0}, {1, 192, 250, 16, 0},   // a sum past 255 is out, not wrapped
        {1, 128, 150, 1, 0},  {0, 128, 150, 1, 127},  // a position from a longer range
        {0, 4, 2, 3, 1},
    };
    // The direction is widened to int so that a failure prints it as a number, not as a character.
    for (const Case& c : cases)
        EXPECT_EQ(StepPhase(c.direction, c.limit, c.position, c.step), c.expected)
            << int{c.direction} << " " << c.limit << " " << c.position << " " << c.step;
}

TEST(LightTables, HoldTheDocumentedValues) {
    const auto& spectrum = spectrumTable();
    // The spectrum runs red, yellow, green, blue and back to red, with a turn every 32 or 64
    // entries.
    EXPECT_EQ(spectrum[0], (Rgb{255, 1, 0}));
    EXPECT_EQ(spectrum[31], (Rgb{255, 255, 0}));
    EXPECT_EQ(spectrum[32], (Rgb{248, 255, 0}));
    EXPECT_EQ(spectrum[63], (Rgb{0, 255, 0}));
    EXPECT_EQ(spectrum[64], (Rgb{0, 255, 1}));
    EXPECT_EQ(spectrum[127], (Rgb{0, 0, 255}));
    EXPECT_EQ(spectrum[128], (Rgb{1, 0, 255}));
    EXPECT_EQ(spectrum[191], (Rgb{255, 0, 0}));

    EXPECT_EQ(basicColours()[0], (Rgb{0, 255, 180}));
    EXPECT_EQ(basicColours()[3], (Rgb{255, 0, 0}));

    const auto& breath = breathingCurve();
    EXPECT_EQ(breath[10], 10);
    EXPECT_EQ(breath[11], 12);
    EXPECT_EQ(breath[63], 255);
    EXPECT_EQ(breath[64], 255);
    EXPECT_EQ(breath[127], 0);
    // Each entry must equal its mirror, so the breath falls exactly as it rises.
    for (std::size_t i = 0; i < kBreathingSize; ++i)
        EXPECT_EQ(breath[i], breath[kBreathingSize - 1 - i]) << i;

    const auto& wave = waveCurve();
    // Both ends of the wave repeat the breath's rise from entry 16, so wave[0] is breath[16], 22,
    // and wave[47] is breath[63], 255.
    for (std::size_t i = 0; i < 48; ++i) {
        EXPECT_EQ(wave[i], breath[16 + i]) << i;
        EXPECT_EQ(wave[kWaveSize - 1 - i], breath[16 + i]) << i;
    }
    EXPECT_EQ(wave[0], 22);
    EXPECT_EQ(wave[47], 255);

    const auto& pulse = pulseCurve();
    EXPECT_EQ(pulse[0], 0);
    EXPECT_EQ(pulse[24], 255);
    EXPECT_EQ(pulse[25], 248);
    EXPECT_EQ(pulse[85], 2);  // the fall ends at 2, then 2, 1, 0
    EXPECT_EQ(pulse[86], 2);
    EXPECT_EQ(pulse[87], 1);
    for (std::size_t i = 88; i < kPulseSize; ++i)
        EXPECT_EQ(pulse[i], 0) << i;
}

TEST(LightTables, LevelLookupsStayInTheirTables) {
    EXPECT_EQ(brightnessOf(0), 0);
    EXPECT_EQ(brightnessOf(2), 135);
    EXPECT_EQ(brightnessOf(4), 255);
    // Levels are clamped: negatives give level 0's value and anything above 4 gives level 4's.
    EXPECT_EQ(brightnessOf(5), 255);    // a level from a damaged file
    EXPECT_EQ(brightnessOf(200), 255);  // 4 - a read-back speed code, wrapped
    EXPECT_EQ(brightnessOf(-1), 0);
    EXPECT_EQ(blinkPeriodMs(0), 5600);
    EXPECT_EQ(blinkPeriodMs(4), 1400);
    EXPECT_EQ(blinkPeriodMs(9), 1400);
    // Spectrum lookups wrap every 192 entries: 205 reads entry 13.
    EXPECT_EQ(spectrumAt(192), spectrumAt(0));
    EXPECT_EQ(spectrumAt(205), spectrumAt(13));
    EXPECT_EQ(basicColourAt(150), basicColourAt(2));
}

TEST(LightTables, ThresholdsBySpeed) {
    const std::vector<int> slow{28, 23, 18, 13, 7};
    const std::vector<int> fast{5, 4, 3, 2, 1};
    for (int speed = 0; speed < 5; ++speed) {
        EXPECT_EQ(stepThreshold(Pace::Slow, speed), slow[static_cast<std::size_t>(speed)]);
        EXPECT_EQ(stepThreshold(Pace::Fast, speed), fast[static_cast<std::size_t>(speed)]);
    }
    // Past speed 4 the threshold is 0.
    EXPECT_EQ(stepThreshold(Pace::Slow, 5), 0);  // above the table: every pass
    EXPECT_EQ(stepThreshold(Pace::Fast, 255), 0);
}

// Records every value from 255 down to and including the final 0, and returns only if the mode
// reaches 0.
std::vector<int> fadeFrom255(int mode) {
    std::vector<int> values;
    std::uint8_t v = 255;
    while (v != 0) {
        // v is a uint8_t, so each result must stay within 0..255.
        v = fadeStep(v, mode);
        values.push_back(v);
    }
    return values;
}

TEST(FadeSteps, FollowTheDocumentedSequences) {
    const std::vector<int> coarse = fadeFrom255(7);
    const std::vector<int> coarseHead{215, 175, 135, 95, 65, 35, 25, 17, 9, 8};
    EXPECT_EQ(std::vector<int>(coarse.begin(), coarse.begin() + 10), coarseHead);
    // Ten listed values end at 8, then 7 through 1 and the 0 follow: 10 + 7 + 1 = 18.
    EXPECT_EQ(coarse.size(), 18u);  // ... 8 down to 1, then 0

    const std::vector<int> music = fadeFrom255(29);
    const std::vector<int> musicHead{210, 165, 120, 85, 60, 50, 40, 30, 25, 20, 15, 14};
    EXPECT_EQ(std::vector<int>(music.begin(), music.begin() + 12), musicHead);
    EXPECT_EQ(music.back(), 0);

    // From 40, mode 0 takes 15 off and mode 3 takes 10.
    EXPECT_EQ(fadeStep(40, 0), 25);  // mode 0 fades its middle band faster
    EXPECT_EQ(fadeStep(40, 3), 30);
    EXPECT_EQ(fadeStep(0, 7), 0);
}

}  // namespace
