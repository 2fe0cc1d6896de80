// The host lighting engine on a fake clock: the shared effect steps by mode and speed, the user
// effect player, the LED list, the pace, and the lists loaded from a profile.
#include <gtest/gtest.h>

#include <vector>

#include "lighting/base_effects.h"
#include "lighting/light_lists.h"
#include "lighting/lighting_engine.h"
#include "lighting/tick_pacer.h"
#include "platform/clock.h"
#include "profile/json_file.h"
#include "profile_fixtures.h"

namespace {

using namespace qm;
using namespace qm::light;
using namespace std::chrono_literals;

constexpr LedColour kDark{};

LightSettings settingsOf(std::uint8_t mode, std::uint8_t speed, std::uint8_t level = 4,
                         std::uint8_t direction = 1, std::uint8_t colourful = 1,
                         Rgb colour = {10, 20, 30}) {
    LightSettings s;
    s.mode = mode;
    s.speed = speed;
    s.level = level;
    s.direction = direction;
    s.colourful = colourful;
    s.colour = colour;
    return s;
}

// An engine of one kind with a few LEDs, driven tick by tick.
struct Rig {
    explicit Rig(LightingKind kind, std::size_t leds = 4) : engine(clock, kind) {
        engine.setLedCount(leds);
    }
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock.advance(kLightTick);
            engine.tick();
        }
    }
    LedColour led(std::size_t i = 0) const { return engine.colours().get(i); }

    FakeClock clock;
    LightingEngine engine;
};

LedColour spectrumLed(std::size_t index, std::uint8_t alpha) {
    return withAlpha(spectrumAt(index), alpha);
}

TEST(LightingEngine, RunsEachModesStepAtItsThreshold) {
    struct Case {
        LightingKind kind;
        LightSettings settings;
        int threshold;        // the passes one step takes
        LedColour afterStep;  // every LED after the first step
    };
    const Rgb fixed{10, 20, 30};
    const Case cases[] = {
        // Mousepad and headset: the slow thresholds.
        {LightingKind::Mousepad, settingsOf(1, 4), 7, spectrumLed(1, 255)},
        {LightingKind::Mousepad, settingsOf(1, 0, 4, 0), 28, spectrumLed(191, 255)},
        {LightingKind::Mousepad, settingsOf(3, 1, 2), 23, withAlpha(fixed, 135)},
        {LightingKind::Mousepad, settingsOf(4, 2, 4, 1, 0), 18, withAlpha(fixed, 255)},
        {LightingKind::Mousepad, settingsOf(4, 2, 3, 1, 1), 18, spectrumLed(16, 195)},
        {LightingKind::Headset, settingsOf(8, 3), 13, kDark},
        {LightingKind::Headset, settingsOf(1, 9), 0, spectrumLed(1, 255)},  // above 4: every pass
        // Mouse.
        {LightingKind::Mouse, settingsOf(2, 4, 4, 0, 0), 7,
         withAlpha(fixed, scaled(255, breathingCurve()[127]))},
        {LightingKind::Mouse, settingsOf(7, 3), 13, withAlpha(basicColours()[0], 0)},
        {LightingKind::Mouse, settingsOf(8, 1), 23, withAlpha(basicColours()[1], 255)},
        {LightingKind::Mouse, settingsOf(9, 0), 28, kDark},
        // Keyboard: the fast thresholds.
        {LightingKind::Keyboard, settingsOf(4, 4), 1, spectrumLed(1, 255)},
        {LightingKind::Keyboard, settingsOf(4, 0, 1), 5, spectrumLed(1, 80)},
        {LightingKind::Keyboard, settingsOf(23, 2, 4, 1, 0), 3, withAlpha(fixed, 255)},
        {LightingKind::Keyboard, settingsOf(26, 3), 2, withAlpha(basicColours()[0], 0)},
        {LightingKind::Keyboard, settingsOf(27, 1), 4, withAlpha(basicColours()[1], 255)},
        {LightingKind::Keyboard, settingsOf(20, 0), 5, kDark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << static_cast<int>(c.kind) << " mode " << int{c.settings.mode}
                     << " speed " << int{c.settings.speed});
        Rig rig(c.kind);
        rig.engine.setLedCount(4);
        rig.engine.setSettings(c.settings);
        if (c.threshold > 1) {
            rig.run(c.threshold - 1);
            // Off draws the same dark as the start: only a step that lights shows its timing.
            if (!(c.afterStep == kDark)) {
                EXPECT_EQ(rig.led(3), kDark) << "stepped early";
            }
            rig.run(1);
        } else {
            rig.run(1);
        }
        EXPECT_EQ(rig.led(0), c.afterStep);
        EXPECT_EQ(rig.led(3), c.afterStep);
    }
}

TEST(BaseEffects, BreathingWrapsAndMovesItsColour) {
    const LightSettings forward = settingsOf(2, 4);
    std::vector<LedColour> leds(2);
    BaseEffectState state;
    state.phase = 127;
    state.colourIndex = 176;
    EffectBreathing(state, forward, leds);
    EXPECT_EQ(state.phase, 0);
    EXPECT_EQ(state.colourIndex, 0);  // 176 + 16 reaches 192: back to 0
    EffectBreathing(state, forward, leds);
    EXPECT_EQ(state.colourIndex, 0);

    BaseEffectState back;
    EffectBreathing(back, settingsOf(2, 4, 4, 0), leds);
    EXPECT_EQ(back.phase, 127);

    BaseEffectState spectrum;
    EffectSpectrum(spectrum, settingsOf(1, 4, 4, 0), leds);
    EXPECT_EQ(spectrum.phase, 191);
    EXPECT_EQ(leds[1], spectrumLed(191, 255));
}

TEST(BaseEffects, BlinkTogglesOnItsPeriod) {
    FakeClock clock;
    const LightSettings s = settingsOf(4, 4, 4, 1, 0);
    std::vector<LedColour> leds(1);
    BaseEffectState state;
    EffectBlink(state, s, clock.now(), leds);  // the first step turns on
    EXPECT_EQ(leds[0].alpha, 255);
    clock.advance(1399ms);
    EffectBlink(state, s, clock.now(), leds);
    EXPECT_EQ(leds[0].alpha, 255);
    clock.advance(1ms);  // 1.4 s at speed 4
    EffectBlink(state, s, clock.now(), leds);
    EXPECT_EQ(leds[0], kDark);
    clock.advance(1400ms);
    EffectBlink(state, settingsOf(4, 9, 4, 1, 0), clock.now(), leds);  // speed 9 looks up 4
    EXPECT_EQ(leds[0].alpha, 255);
}

TEST(BaseEffects, ShareOnePhaseAcrossRanges) {
    // A phase the spectrum left at 150 picks a basic colour and steps within 0..3.
    std::vector<LedColour> leds(1);
    BaseEffectState state;
    state.phase = 150;
    EffectBlinkBasic(state, settingsOf(8, 4), Clock::time_point{}, leds);
    EXPECT_EQ(state.phase, 0);
    EXPECT_EQ(leds[0], withAlpha(basicColours()[0], 255));

    state.colourIndex = 190;
    state.phase = 127;
    EffectBreathingBasic(state, settingsOf(7, 4), leds);
    EXPECT_EQ(state.colourIndex, 0);
}

// User effect steps: mode, level, speed, direction, colourful, colour, time.
CustomEffectStep userStep(std::uint8_t mode, Rgb colour, std::int32_t time, std::uint8_t speed = 9,
                          std::uint8_t level = 4, std::uint8_t colourful = 0) {
    CustomEffectStep step;
    step.mode = mode;
    step.brightness = level;
    step.speed = speed;
    step.direction = 1;
    step.multiColor = colourful;
    step.red = colour.red;
    step.green = colour.green;
    step.blue = colour.blue;
    step.time = time;
    return step;
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

TEST(UserEffect, PlaysEachStepForItsTime) {
    Rig rig(LightingKind::Mousepad);
    rig.engine.setSettings(settingsOf(9, 0));  // no step of its own: the user effect
    rig.engine.loadLists(
        {{}, {userStep(kUserStatic, kRed, 1000), userStep(kUserStatic, kBlue, 500)}});
    std::vector<int> runs;  // lengths of the runs of one colour, in ticks
    LedColour shown{};
    for (int i = 0; i < 250; ++i) {
        rig.run(1);
        if (runs.empty() || !(rig.led() == shown)) {
            runs.push_back(0);
            shown = rig.led();
        }
        ++runs.back();
    }
    ASSERT_GE(runs.size(), 4u);
    // A step ends on the first pass more than its time after it began: 1015.6 ms, 515.6 ms.
    EXPECT_EQ(runs[0], 66);
    EXPECT_EQ(runs[1], 33);
    EXPECT_EQ(runs[2], 65);  // drawn from the pass after the change on
    EXPECT_EQ(rig.engine.userEffect().stepCount(), 2u);
}

TEST(UserEffect, HoldStepKeepsThePreviousColours) {
    Rig rig(LightingKind::Keyboard);
    rig.engine.setSettings(settingsOf(0, 0));
    rig.engine.loadLists(
        {{}, {userStep(kUserSpectrum, kRed, 20), userStep(kUserHold, kBlue, 100)}});
    rig.run(3);  // three spectrum steps, then the hold step
    ASSERT_EQ(rig.engine.userEffect().stepIndex(), 1u);
    rig.run(5);
    EXPECT_EQ(rig.engine.userEffect().stepIndex(), 1u);
    EXPECT_EQ(rig.led(), spectrumLed(3, 255));
}

TEST(UserEffect, EmptyListIsDark) {
    Rig rig(LightingKind::Keyboard, 6);
    rig.engine.setSettings(settingsOf(21, 0));
    LedEffectRecord red;
    red.mode = kLedStatic;
    red.brightness = 4;
    red.red = 255;
    red.present = 1;
    rig.engine.loadLists({{LedEffectRecord{}, red}, {}});
    rig.run(10);
    EXPECT_EQ(rig.led(0), kDark);
    EXPECT_EQ(rig.led(1), withAlpha(kRed, 255));  // its LED list entry
    EXPECT_EQ(rig.led(5), kDark);
}

TEST(UserEffect, WaveSpacesNeighboursTwelveEntriesApart) {
    Rig rig(LightingKind::Mousepad, 16);
    rig.engine.setSettings(settingsOf(9, 0));
    CustomEffectStep wave = userStep(kUserWave, kRed, 100000);
    wave.direction = 0;
    rig.engine.loadLists({{}, {wave}});
    rig.run(1);  // phase 1: d = 2, each LED 12 wave entries on from the one before
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(rig.led(i).alpha, scaled(255, waveCurve()[(2 + 12 * (i + 1)) % kWaveSize])) << i;
    EXPECT_EQ(rig.led(0).alpha, rig.led(8).alpha);  // the band repeats every 8 LEDs
}

TEST(UserEffect, StepsOfDifferentRangesShareThePhaseSafely) {
    Rig rig(LightingKind::Mousepad);
    rig.engine.setSettings(settingsOf(9, 4));
    // The spectrum step leaves the shared phase at 151; the breathing step after it starts the
    // breath again instead of reading past its curve, and the blink after that takes its colour
    // 14 entries on from its own phase.
    const std::int32_t spectrumTime = 150 * 15625 / 1000 - 1;
    rig.engine.loadLists(
        {{},
         {userStep(kUserSpectrum, kRed, spectrumTime), userStep(kUserBreathing, kRed, 10),
          userStep(kUserBlink, kBlue, 10, 9, 4, 1)}});
    rig.run(151);
    ASSERT_EQ(rig.engine.userEffect().stepIndex(), 1u);
    EXPECT_EQ(rig.led(), spectrumLed(151, 255));
    rig.run(1);
    EXPECT_EQ(rig.led(), withAlpha(kRed, 0));  // phase 0 of the breath
    ASSERT_EQ(rig.engine.userEffect().stepIndex(), 2u);
    rig.run(1);
    EXPECT_EQ(rig.led(), spectrumLed(1 + 14, 255));  // the first blink pass turns on
}

TEST(UserEffect, LevelsOutsideTheTableLookUpItsEnds) {
    Rig rig(LightingKind::Mousepad);
    rig.engine.setSettings(settingsOf(9, 77, 200));
    rig.engine.loadLists({{}, {userStep(kUserStatic, kRed, 100000, 9, 250)}});
    rig.run(1);
    EXPECT_EQ(rig.led(), withAlpha(kRed, 255));
    EXPECT_EQ(rig.engine.settings().level, 200);  // the stored value stays
}

LedEffectRecord ledEntry(std::uint8_t mode, std::uint8_t speed, std::uint8_t level,
                         std::uint8_t colourful, Rgb colour) {
    LedEffectRecord entry;
    entry.mode = mode;
    entry.speed = speed;
    entry.brightness = level;
    entry.multiColor = colourful;
    entry.red = colour.red;
    entry.green = colour.green;
    entry.blue = colour.blue;
    entry.present = 1;
    return entry;
}

TEST(LedList, AnEntryKeepsItsLightingWhateverTheMode) {
    const LightingKind kinds[] = {LightingKind::Keyboard, LightingKind::Mousepad,
                                  LightingKind::Headset};
    for (LightingKind kind : kinds) {
        for (std::uint8_t mode : {1, 4, 5, 21}) {
            Rig rig(kind, 15);
            rig.engine.setSettings(settingsOf(mode, 4));
            std::vector<LedEffectRecord> list(4);
            list[3] = ledEntry(kLedStatic, 0, 4, 0, kRed);
            rig.engine.loadLists({list, {}});
            rig.run(40);
            EXPECT_EQ(rig.led(3), withAlpha(kRed, 255)) << int{mode};
        }
    }
    // The mouse's thread does not draw the list, and its reset pass draws no static entry.
    Rig mouse(LightingKind::Mouse, 15);
    mouse.engine.setSettings(settingsOf(3, 4, 4, 1, 0, kBlue));
    std::vector<LedEffectRecord> list(4);
    list[3] = ledEntry(kLedStatic, 0, 4, 0, kRed);
    mouse.engine.loadLists({list, {}});
    mouse.run(40);
    EXPECT_EQ(mouse.led(3), withAlpha(kBlue, 255));
}

TEST(LedList, ColourfulBreathingMovesOneEntryPerBreathAndStops) {
    Rig rig(LightingKind::Mousepad, 2);
    rig.engine.setSettings(settingsOf(8, 0));  // off underneath
    rig.engine.loadLists({{ledEntry(kLedBreathing, 0, 4, 1, kRed)}, {}});
    // Speed 0: 4 curve entries a pass, 32 passes a breath; the reset pass draws once.
    rig.run(32 * 3 + 1);
    EXPECT_EQ((Rgb{rig.led().red, rig.led().green, rig.led().blue}), spectrumAt(3));
    rig.run(32 * 200);
    EXPECT_EQ((Rgb{rig.led().red, rig.led().green, rig.led().blue}), spectrumAt(191));
    EXPECT_EQ(rig.led(1), kDark);  // no entry: the mode's colour
}

TEST(LedList, SpectrumAndBlinkEntries) {
    Rig rig(LightingKind::Mousepad, 3);
    rig.engine.setSettings(settingsOf(8, 0));
    rig.engine.loadLists({{ledEntry(kLedSpectrum, 4, 4, 0, kRed),
                           ledEntry(kLedBlink, 4, 2, 0, kBlue), ledEntry(kLedOff, 0, 4, 0, kRed)},
                          {}});
    rig.run(1);  // the reset pass: blink on, spectrum counter 1
    EXPECT_EQ(rig.led(1), withAlpha(kBlue, 135));
    EXPECT_EQ(rig.led(0), spectrumLed(0, 255));
    rig.run(6);  // seven passes at speed 4
    EXPECT_EQ(rig.led(0), spectrumLed(1, 255));
    rig.run(90);  // 1.4 s later the blink entry is off
    EXPECT_EQ(rig.led(1), kDark);
    EXPECT_EQ(rig.led(2), kDark);
}

TEST(LightingEngine, KeyboardPacesModes16_29And30) {
    struct Case {
        std::uint8_t mode, speed;
        int threshold;
    };
    const Case cases[] = {{16, 0, 3}, {16, 4, 3}, {29, 0, 2}, {29, 4, 2},
                          {30, 0, 1}, {30, 1, 0}, {12, 0, 5}, {12, 4, 1}};
    for (const Case& c : cases) {
        const ModeStep step = modeStep(LightingKind::Keyboard, c.mode, c.speed);
        EXPECT_EQ(step.kind, StepKind::Own) << int{c.mode};
        EXPECT_EQ(step.threshold, c.threshold) << int{c.mode} << " " << int{c.speed};
    }
    EXPECT_EQ(modeStep(LightingKind::Keyboard, 0, 0).kind, StepKind::UserEffect);
    EXPECT_EQ(modeStep(LightingKind::Keyboard, 21, 0).kind, StepKind::UserEffect);
    EXPECT_EQ(modeStep(LightingKind::Keyboard, 31, 0).kind, StepKind::UserEffect);
    EXPECT_EQ(modeStep(LightingKind::Mouse, 10, 0).kind, StepKind::UserEffect);
    EXPECT_EQ(modeStep(LightingKind::Mousepad, 5, 0).kind, StepKind::UserEffect);
    EXPECT_EQ(modeStep(LightingKind::Headset, 7, 0).kind, StepKind::Own);
}

TEST(TickPacer, CountsTicksAndDropsABacklog) {
    FakeClock clock;
    TickPacer pacer(clock);
    EXPECT_EQ(pacer.due(), 0);
    clock.advance(15625us);
    EXPECT_EQ(pacer.due(), 1);
    clock.advance(15624us);
    EXPECT_EQ(pacer.due(), 0);
    clock.advance(1us + 2 * 15625us);
    EXPECT_EQ(pacer.due(), 3);
    clock.advance(10s);  // a stall
    EXPECT_EQ(pacer.due(), TickPacer::kMaxBurst);
    EXPECT_EQ(pacer.due(), 0);
    EXPECT_GT(pacer.nextTick(), clock.now());
}

class LightListsFromProfile : public qm::testing::ProfileFolders {};

TEST_F(LightListsFromProfile, ReadsTheLedListAndTheSelectedEffect) {
    qm::testing::writeText(userFolder / "fx.light", R"({"LEDEffectList": [
        {"LEDREGMode": 1, "LEDBrightness": 4, "LEDSpeed": 9, "red": 255, "Time": 500}]})");
    Json::Value config;
    config["LightInfo"][0][21]["Guid"] = "fx";
    ASSERT_EQ(SaveJsonDocument((userFolder / "velto_light.config").string(), config), 0);
    auto profile = openEntry<CBasicProfiledata>(R"({
        "LightInfo": {"SelectItem": 21},
        "LightList": [null, {"LEDREGMode": 1, "LEDBrightness": 4, "red": 255}]})");
    profile->SetLightConfigPath((userFolder / "velto_light.config").string());
    profile->ReadLightInfo();

    const LightLists lists = readLightLists(*profile);
    ASSERT_EQ(lists.leds.size(), 2u);
    EXPECT_EQ(lists.leds[0].present, 0);
    EXPECT_EQ(lists.leds[1].present, 1);
    ASSERT_EQ(lists.steps.size(), 1u);
    EXPECT_EQ(lists.steps[0].time, 500);

    FakeClock clock;
    LightingEngine engine(clock, LightingKind::Keyboard);
    engine.setLedCount(170);
    engine.setSettings(settingsFrom(profile->ReadLightInfo()));
    engine.loadLists(lists);
    clock.advance(kLightTick);
    engine.tick();
    EXPECT_EQ(engine.colours().get(0), withAlpha(kRed, 255));  // the effect's static step
    EXPECT_EQ(engine.userEffect().stepCount(), 1u);
}

TEST_F(LightListsFromProfile, MissingPartsGiveEmptyLists) {
    auto profile = openEntry<CBasicProfiledata>(R"({"LightInfo": {"SelectItem": 4}})");
    profile->SetLightConfigPath((userFolder / "velto_light.config").string());
    profile->ReadLightInfo();
    const LightLists lists = readLightLists(*profile);
    EXPECT_TRUE(lists.leds.empty());
    EXPECT_TRUE(lists.steps.empty());
}

}  // namespace
