// The mouse's and the mousepad's own lighting: fading, the ring, the wave and the chases over
// their LED groups, the mouse's reactive flash, and the effects driven by the lighting engine.
#include <gtest/gtest.h>

#include <vector>

#include "lighting/chase_buffers.h"
#include "lighting/led_groups.h"
#include "lighting/lighting_engine.h"
#include "lighting/mouse_effects.h"
#include "lighting/mousepad_effects.h"
#include "lighting/tick_pacer.h"
#include "platform/clock.h"

namespace {

using namespace qm;
using namespace qm::light;

// Fifteen LED colours per frame, enough for every index the tests read, 0 to 14; the engine test
// gives the engine the same count.
constexpr std::size_t kLeds = 15;
// One fixed instant is passed to every direct step call, so these tests measure an effect's
// progress in calls, not in time.
const Clock::time_point kNow{};

// Speed is fixed at 4 in every case; level defaults to 4 and colour to {10, 20, 30}, the colour
// every single-colour expectation below is built from.
LightSettings settingsOf(std::uint8_t mode, std::uint8_t direction, std::uint8_t colourful,
                         std::uint8_t level = 4, Rgb colour = {10, 20, 30}) {
    LightSettings s;
    s.mode = mode;
    s.level = level;
    s.speed = 4;
    s.direction = direction;
    s.colourful = colourful;
    s.colour = colour;
    return s;
}

// Starts LED 3 at full brightness and records each value fadeLed leaves until it reaches 0, so the
// last recorded value is always 0 and the first is already one step below 255.
std::vector<int> fadeFrom255(int mode) {
    ChaseBuffers buffers;
    buffers.brightness[3] = 255;
    std::vector<int> values;
    while (buffers.brightness[3] != 0) {
        buffers.fadeLed(3, mode);
        values.push_back(buffers.brightness[3]);
    }
    return values;
}

// From 255 the coarse mode (7) drops by 40 down to 95, then by 30, 10 and 8, and below 10 by one a
// step, 18 values in all; the music mode (29) drops by 45 three times, then by 35, 25, tens and
// fives down to 15.
TEST(ChaseBuffers, FadeLedFollowsTheCoarseAndTheMusicSteps) {
    const std::vector<int> coarse{215, 175, 135, 95, 65, 35, 25, 17, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(fadeFrom255(7), coarse);
    const std::vector<int> music = fadeFrom255(29);
    const std::vector<int> musicHead{210, 165, 120, 85, 60, 50, 40, 30, 25, 20, 15, 14};
    EXPECT_EQ(std::vector<int>(music.begin(), music.begin() + 12), musicHead);
    EXPECT_EQ(music.size(), 12u + 14u);  // 14 .. 1, then 0

    // Comparing the whole array with a default-constructed one catches a write at any index, not
    // only near 500.
    ChaseBuffers buffers;
    buffers.fadeLed(500, 7);  // past the buffer: nothing happens
    EXPECT_EQ(buffers.brightness, ChaseBuffers{}.brightness);
}

TEST(ChaseBuffers, RotateRingTurnsOnlyItsFirstPlaces) {
    struct Case {
        const char* name;
        std::size_t n;
        std::uint8_t direction;
        std::size_t lit;  // the place the light of place 0 reaches
    };
    // Place 0 and place 12 start lit; each expected array puts place 0's light at lit and place
    // 12's light where the turn leaves it.
    const Case cases[] = {
        {"eight places backward: to the last of them", 8, 0, 7},
        {"the whole ring forward: one up", 23, 1, 1},
        {"the whole ring backward: to place 22", 23, 0, 22},
        {"any direction but 0 is forward", 8, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseBuffers buffers;
        buffers.ring[0] = 1;
        buffers.ring[12] = 1;  // beyond eight places: stays where it is
        buffers.rotateRing(c.n, c.direction);
        std::array<std::uint8_t, kRingSize> expected{};
        expected[c.lit] = 1;
        // Place 12 stays put when only eight places turn, and moves with the ring, to 13 forward
        // or 11 backward, when all 23 turn.
        expected[c.n == 23 ? (c.direction != 0 ? 13 : 11) : 12] = 1;
        EXPECT_EQ(buffers.ring, expected);
    }
    // A lone light at place 7, the last of the eight turned places, shows the wrap back to place
    // 0.
    ChaseBuffers lone;
    lone.ring[7] = 1;
    lone.rotateRing(8, 1);  // the last turned place comes round to place 0
    EXPECT_EQ(lone.ring[0], 1);
    EXPECT_EQ(lone.ring[7], 0);
    lone.rotateRing(99, 1);  // at most the whole ring
    EXPECT_EQ(lone.ring[1], 1);
}

TEST(ChaseBuffers, LightFromRingLightsOnlyTheCoveredPlaces) {
    ChaseBuffers buffers;
    buffers.ring[2] = 1;
    buffers.ring[9] = 1;
    buffers.ring[14] = 1;
    buffers.lightFromRing(MouseEffects::kRingLit);  // the mouse: places 0-8
    EXPECT_EQ(buffers.brightness[2], 255);
    // Place 9 is set in the ring but lies past the mouse's nine lit places, so it stays dark until
    // the mousepad's count covers it.
    EXPECT_EQ(buffers.brightness[9], 0);
    buffers.lightFromRing(MousepadEffects::kLedCount);  // the mousepad: every LED
    EXPECT_EQ(buffers.brightness[9], 255);
    EXPECT_EQ(buffers.brightness[14], 255);
}

TEST(MousepadEffects, TheWaveSpreadsSevenEntriesPerLed) {
    MousepadEffects pad;
    std::vector<LedColour> leds(kLeds);
    // After the step the phase is 190 and LED 0 reads entry 191; each later LED is seven entries
    // on, so LEDs 1 and 2 read 198 and 205 less 192, which are 6 and 13.
    pad.setPhase(189);
    pad.step(settingsOf(kPadWave, 1, 1), leds, kNow);
    EXPECT_EQ(pad.phase(), 190);
    EXPECT_EQ(leds[0], withAlpha(spectrumAt(191), 255));
    EXPECT_EQ(leds[1], withAlpha(spectrumAt(6), 255));
    EXPECT_EQ(leds[2], withAlpha(spectrumAt(13), 255));

    pad.setPhase(94);
    // With colourful 0 every LED takes the one colour and only its alpha varies: the level's
    // brightness scaled by a curve entry, the first entry for LED 0 at phase 95 and the entry
    // seven on for LED 1.
    pad.step(settingsOf(kPadWave, 1, 0, 2), leds, kNow);
    EXPECT_EQ(pad.phase(), 95);
    const std::uint8_t level2 = brightnessOf(2);
    EXPECT_EQ(waveCurve()[0], 22);
    EXPECT_EQ(leds[0], withAlpha({10, 20, 30}, scaled(level2, 22)));
    EXPECT_EQ(leds[1], withAlpha({10, 20, 30}, scaled(level2, waveCurve()[7])));
}

TEST(MouseEffects, TheWaveLightsEachGroupAlike) {
    MouseEffects mouse;
    std::vector<LedColour> leds(kLeds);
    mouse.step(settingsOf(kMouseWave, 1, 1), leds, kNow);
    // Every member of a group must match the group's first LED, so the wave colours whole groups,
    // not single LEDs.
    for (const LedGroup& group : mouseLedGroups()) {
        for (std::uint8_t led : group.members())
            EXPECT_EQ(leds[led], leds[group.first()]) << "LED " << int{led};
    }
    EXPECT_EQ(leds[0], withAlpha(spectrumAt(2), 255));   // phase 1, entry 2
    EXPECT_EQ(leds[6], withAlpha(spectrumAt(44), 255));  // group 6: 2 + 6 x 7
    // Since LEDs 0 and 1 must differ, they belong to different groups.
    EXPECT_NE(leds[0], leds[1]);
}

// The group whose brightness byte is highest after each chase step.
int brightestGroup(const ChaseBuffers& buffers) {
    // best stays -1 when every group is dark, and only a strictly higher byte replaces it, so a
    // tie keeps the lower group.
    int best = -1;
    int value = 0;
    // Brightness places 0 to 6 are read as the seven groups.
    for (int g = 0; g < 7; ++g) {
        if (buffers.brightness[static_cast<std::size_t>(g)] > value) {
            value = buffers.brightness[static_cast<std::size_t>(g)];
            best = g;
        }
    }
    return best;
}

TEST(MouseEffects, TheGroupChaseMovesOneLightAroundTheGroups) {
    MouseEffects mouse;
    std::vector<LedColour> leds(kLeds);
    const LightSettings s = settingsOf(kMouseGroupChase, 1, 0);
    std::vector<int> heads;
    // Seven forward steps make groups 0 through 6 the brightest in turn, one per step.
    for (int i = 0; i < 7; ++i) {
        mouse.step(s, leds, kNow);
        heads.push_back(brightestGroup(mouse.buffers()));
    }
    EXPECT_EQ(heads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Group 6 was just lit, group 5 one step before; one colour, alpha by brightness.
    EXPECT_EQ(leds[14], withAlpha({10, 20, 30}, scaled(255, 215)));
    // LEDs 7 and 14 share group 6 and LEDs 5 and 8 share group 5; 215 and 175 are the first two
    // values of the coarse fade tested above.
    EXPECT_EQ(leds[7], leds[14]);
    EXPECT_EQ(leds[5], withAlpha({10, 20, 30}, scaled(255, 175)));
    EXPECT_EQ(leds[8], leds[5]);

    // Backward the light leaves place 0 for the places beyond the LEDs, then comes down 8..0.
    MouseEffects back;
    back.step(settingsOf(kMouseGroupChase, 0, 0), leds, kNow);
    EXPECT_EQ(brightestGroup(back.buffers()), 0);
    // Place 22 is the last of the 23 ring places.
    EXPECT_EQ(back.buffers().ring[22], 1);
}

TEST(MouseEffects, AFlashLightsEveryLedAndFadesBy15) {
    MouseEffects mouse(7);
    std::vector<LedColour> leds(kLeds);
    const LightSettings s = settingsOf(kMouseReactive, 1, 0, 4);
    mouse.step(s, leds, kNow);
    EXPECT_EQ(leds[3].alpha, 0);  // nothing started yet
    // After the flash each step lowers the source value by 15: 255 on the first step, then 240,
    // 225 and 210, each scaled by 255.
    mouse.flash();
    std::vector<int> alphas;
    for (int i = 0; i < 4; ++i) {
        mouse.step(s, leds, kNow);
        alphas.push_back(leds[3].alpha);
    }
    EXPECT_EQ(alphas, (std::vector<int>{scaled(255, 255), scaled(255, 240), scaled(255, 225),
                                        scaled(255, 210)}));
    // LED 14 carries the same colour and alpha as LED 3, so the flash reaches every LED, not one
    // group.
    EXPECT_EQ(leds[14], (LedColour{10, 20, 30, scaled(255, 210)}));

    // Colourful: each LED its own wheel entry.
    mouse.flash();
    mouse.step(settingsOf(kMouseReactive, 1, 1, 4), leds, kNow);
    bool differ = false;
    // The check passes as soon as any LED differs from LED 0, which one colour for all LEDs would
    // never give.
    for (std::size_t i = 1; i < kLeds; ++i)
        differ = differ || leds[i] != leds[0];
    EXPECT_TRUE(differ);
}

TEST(MousepadEffects, ChasesMoveTheRingOnEverySecondStep) {
    for (std::uint8_t mode : {kPadLedChase, kPadGroupChase}) {
        SCOPED_TRACE(int{mode});
        MousepadEffects pad;
        std::vector<LedColour> leds(kLeds);
        std::vector<int> litPlace;
        // Each step records the first ring place holding 1, or the ring's size if none does; each
        // pair of equal entries shows the ring standing on one step and moving on the next, and
        // the group chase wraps from 0 to 7 before counting down.
        for (int i = 0; i < 6; ++i) {
            pad.step(settingsOf(mode, 1, 0), leds, kNow);
            const auto& ring = pad.buffers().ring;
            litPlace.push_back(
                static_cast<int>(std::find(ring.begin(), ring.end(), 1) - ring.begin()));
        }
        // Forward the LED chase runs the whole ring up, the group chase its eight places down.
        const std::vector<int> expected = mode == kPadLedChase ? std::vector<int>{0, 0, 1, 1, 2, 2}
                                                               : std::vector<int>{0, 0, 7, 7, 6, 6};
        EXPECT_EQ(litPlace, expected);
        EXPECT_NE(leds[mode == kPadLedChase ? 0 : 1].alpha, 0);  // the seed lit its LED
    }
}

TEST(MousepadEffects, EachObjectKeepsItsOwnState) {
    MousepadEffects a;
    MousepadEffects b;
    std::vector<LedColour> leds(kLeds);
    for (int i = 0; i < 5; ++i)
        a.step(settingsOf(kPadLedChase, 1, 1), leds, kNow);
    // The phase counts every step, 5 after five, though the ring moves only on every second one;
    // b, never stepped, keeps phase 0 and its seeded ring.
    EXPECT_EQ(a.phase(), 5);
    EXPECT_EQ(b.phase(), 0);
    EXPECT_EQ(b.buffers().ring[0], 1);
    EXPECT_EQ(b.buffers().brightness[0], 0);
}

TEST(MouseEffects, TheEngineRunsTheChaseAtItsPaceAndReseedsTheRingOnAModeChange) {
    FakeClock clock;
    MouseEffects mouse;
    LightingEngine engine(clock, LightingKind::Mouse, &mouse);
    engine.setLedCount(kLeds);
    engine.setSettings(settingsOf(kMouseGroupChase, 1, 0));
    // Each tick first moves the fake clock on by one light tick, so the engine sees exactly that
    // much time pass per call.
    const auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock.advance(kLightTick);
            engine.tick();
        }
    };
    // At speed 4 the chase runs on every seventh tick: six ticks leave LED 0 dark and the seventh
    // lights it.
    run(6);
    EXPECT_EQ(engine.colours().get(0).alpha, 0);  // speed 4: every seventh pass
    run(1);
    EXPECT_NE(engine.colours().get(0).alpha, 0);
    // Fourteen more ticks bring passes at ticks 14 and 21; with the one at tick 7 that is three
    // passes, moving the light from the seed at place 0 to place 3.
    run(14);
    EXPECT_EQ(mouse.buffers().ring[3], 1);

    // One tick in another mode and one back in the group chase leave the ring reseeded: the light
    // is back at place 0 and place 3 is clear.
    engine.setSettings(settingsOf(3, 1, 0));
    run(1);
    engine.setSettings(settingsOf(kMouseGroupChase, 1, 0));
    run(1);
    EXPECT_EQ(mouse.buffers().ring[0], 1);
    EXPECT_EQ(mouse.buffers().ring[3], 0);
}

}  // namespace
