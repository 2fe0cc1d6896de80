// The keyboard's own lighting modes: layout tables, ripples, the mode generators and
// initialisers, the audio inputs, and the engine driving them into a frame.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "lighting/keyboard_preview.h"
#include "lighting/lighting_engine.h"
#include "lighting/step_phase.h"
#include "lighting/tick_pacer.h"
#include "protocol/light_frame.h"

namespace {

using namespace qm;
using namespace qm::light;

// Builds the settings every test starts from: speed 4 and colour {200, 100, 50} are fixed, and the
// other tests rely on the level mapping to an alpha (1 to 80, 2 to 135, 3 to 195, 4 to 255).
LightSettings kbSettings(std::uint8_t mode, std::uint8_t colourful = 1, std::uint8_t level = 4,
                         std::uint8_t direction = 1) {
    LightSettings s;
    s.mode = mode;
    s.level = level;
    s.speed = 4;
    s.direction = direction;
    s.colourful = colourful;
    s.colour = {200, 100, 50};
    return s;
}

// A preview in one mode with its canvas.
struct Preview {
    // Restarting in the constructor runs the mode's initialiser, so phases and ripple fronts can
    // be checked before any step.
    explicit Preview(LightSettings s) : settings(s) { preview.restart(settings); }
    // Every step gets the same default time point, so the tests count steps, not elapsed time.
    void run(int times = 1) {
        for (int i = 0; i < times; ++i)
            preview.step(settings, leds, Clock::time_point{});
    }
    LightSettings settings;
    KeyboardPreview preview;
    std::vector<LedColour> leds = std::vector<LedColour>(kb::kPositions);
};

// Scans the key matrix, indexed [column][row], column by column and returns the first cell holding
// the key; {99, 99} marks a key the matrix lacks.
std::pair<std::size_t, std::size_t> cellOf(std::uint8_t key) {
    const auto& matrix = kb::keyMatrix();
    for (std::size_t c = 0; c < kb::kColumns; ++c)
        for (std::size_t r = 0; r < kb::kRows; ++r)
            if (matrix[c][r] == key)
                return {c, r};
    return {99, 99};
}

TEST(KeyboardLayout, TablesHoldTheirKeys) {
    EXPECT_EQ(cellOf(0), (std::pair<std::size_t, std::size_t>{2, 0}));
    EXPECT_EQ(cellOf(50), (std::pair<std::size_t, std::size_t>{9, 2}));
    EXPECT_EQ(cellOf(124), (std::pair<std::size_t, std::size_t>{0, 5}));
    EXPECT_FALSE(kb::isKey(170));
    EXPECT_FALSE(kb::isKey(255));
    EXPECT_TRUE(kb::isKey(169));
    EXPECT_EQ(kb::ringMatrix()[0][0], 49);
    EXPECT_EQ(kb::lightOrder()[0], 13);
    EXPECT_EQ(kb::lightOrder()[83], 74);
    EXPECT_EQ(kb::wideMatrix()[20][0], 125);
    // The fill order lights 108 keys and then nothing: no step lights key 0 a second time.
    std::multiset<int> filled;
    for (std::uint8_t k : kb::fillOrder())
        if (kb::isKey(k))
            filled.insert(k);
    EXPECT_EQ(filled.size(), 108u);
    EXPECT_EQ(filled.count(0), 1u);
    for (const auto& row : kb::rainPattern())
        for (std::uint8_t k : row)
            EXPECT_TRUE(k == kb::kNoKey || k < kb::kPositions);
}

// Only a press of a key in the matrix seeds a front. After t advances exactly the cells at
// Manhattan distance t from the seed are set: the edge of a diamond, not a filled one.
TEST(RippleFronts, ASeedGrowsIntoADiamond) {
    kb::RippleFronts fronts;
    fronts.seed(50, true);
    fronts.seed(200, true);  // no key: nothing
    fronts.seed(60, false);  // a release: nothing
    const auto [c0, r0] = cellOf(50);
    for (int t = 1; t <= 4; ++t) {
        fronts.advance();
        for (int c = 0; c < static_cast<int>(kb::kColumns); ++c) {
            // Rows run to 8, past the matrix, so a bit set below the last key row would also fail
            // the check.
            for (int r = 0; r < 8; ++r) {
                const bool set = (fronts.columnUnion(static_cast<std::size_t>(c)) >> r) & 1;
                const bool onEdge =
                    std::abs(c - static_cast<int>(c0)) + std::abs(r - static_cast<int>(r0)) == t;
                EXPECT_EQ(set, onEdge) << "step " << t << " column " << c << " row " << r;
            }
        }
    }
}

TEST(KeyboardPreview, InitialisersSeedTheirModes) {
    // Bit 6 of column 9 is a row below the keys.
    Preview bouncing(kbSettings(kKbBouncingRipple));
    EXPECT_EQ(bouncing.preview.fronts().columnUnion(9), 1u << 6);
    Preview side(kbSettings(kKbSideRipples));
    EXPECT_EQ(side.preview.fronts().columnUnion(1), 1u);

    Preview spread(kbSettings(kKbKeyRainbow));
    for (std::size_t i = 0; i < kb::kPositions; ++i)
        EXPECT_EQ(spread.preview.colourPhase(i), (33 * (i + 1)) % 192) << i;
    EXPECT_EQ(spread.preview.fronts().columnUnion(9), 0);

    Preview pulse(kbSettings(kKbPulse));
    // The expected pulse phases follow 8 per column plus 3 per row.
    EXPECT_EQ(pulse.preview.pulsePhase(21), 8 + 6);    // column 1, row 2
    EXPECT_EQ(pulse.preview.pulsePhase(105), 0 + 18);  // column 0, row 6
}

// A value-initialised colour is all zero, an unlit LED.
LedColour kDark() {
    return {};
}

LedColour spectrumLed(std::size_t index, std::uint8_t alpha) {
    return withAlpha(spectrumAt(index), alpha);
}

TEST(KeyboardPreview, PatternsColourTheirKeys) {
    {
        Preview wave(kbSettings(kKbColumnWave));
        wave.run();
        // After one step the wave offset is 1 and each column adds 7, so column 2 reads entry 15.
        EXPECT_EQ(wave.leds[0], spectrumLed(1 + 7 * 2, 255));  // column 2
        EXPECT_EQ(wave.leds[124], spectrumLed(1, 255));        // column 0
        EXPECT_EQ(wave.leds[150], kDark());                    // not in the matrix
    }
    {
        Preview wave(kbSettings(kKbColumnWave, 0, 2));
        wave.run();
        // With colourful off, the level alpha 135 is scaled by the wave curve at the same index as
        // the colour.
        EXPECT_EQ(wave.leds[0].alpha, scaled(135, waveCurve()[15]));
    }
    {
        Preview sweep(kbSettings(kKbColumnSweep, 0));
        sweep.run(3);
        // After three steps column 2 reads the pulse curve at 3 + 2.
        EXPECT_EQ(sweep.leds[0].alpha, scaled(255, pulseCurve()[3 + 2]));
    }
    {
        Preview rings(kbSettings(kKbStatic));
        rings.run();
        // Key 49 sits at ringMatrix()[0][0]; key 2 is 72 entries further round, and key 14 is in
        // no ring, so it stays dark.
        EXPECT_EQ(rings.leds[49], spectrumLed(138, 255));
        EXPECT_EQ(rings.leds[2], spectrumLed(138 - 72, 255));
        EXPECT_EQ(rings.leds[14], kDark());
    }
    {
        Preview rainbow(kbSettings(kKbKeyRainbow, 1, 3));
        rainbow.run();
        // At level 3 the alpha is 195; the phase 33 from the initialiser moves on by one step to
        // 34.
        EXPECT_EQ(rainbow.leds[0], spectrumLed(34, 195));
    }
    {
        Preview rows(kbSettings(kKbRowWave));
        rows.run();
        EXPECT_EQ(rows.leds[0], spectrumLed(1, 255));          // row 0
        // Each row adds 24 entries, so row 5 reads 1 + 120.
        EXPECT_EQ(rows.leds[124], spectrumLed(1 + 120, 255));  // row 5
    }
    {
        // Direction 0 sends the rings the other way from the other tests.
        Preview rings(kbSettings(kKbRingRainbow, 1, 4, 0));
        rings.run();
        EXPECT_EQ(rings.leds[49], spectrumLed(191, 255));
        EXPECT_EQ(rings.leds[28], spectrumLed(6, 255));
    }
    {
        Preview breath(kbSettings(kKbBreathing));
        // 64 steps bring the breathing curve to its top, 255.
        breath.run(64);
        EXPECT_EQ(breath.leds[0], spectrumLed(14, scaled(255, 255)));
    }
}

TEST(KeyboardPreview, PresetPicksItsWheelEntry) {
    const std::pair<std::uint8_t, std::size_t> cases[] = {
        {1, 25}, {2, 70}, {3, 95}, {0, 174}, {9, 174}};
    for (const auto& [preset, entry] : cases) {
        LightSettings s = kbSettings(kKbPreset, 1, 1);
        s.preset = preset;
        Preview p(s);
        p.run();
        EXPECT_EQ(p.leds[100], spectrumLed(entry, 80)) << int{preset};
    }
}

TEST(KeyboardPreview, OutsideColourComesFromTheBands) {
    Preview p(kbSettings(kKbOutsideColour, 0, 3));
    // 300 is clamped to 255 and -5 to 0, giving the colour {255, 0, 128}; the later bands are kept
    // as given.
    const std::vector<std::int32_t> bands{300, -5, 128, 1, 2, 3, 4, 5};
    p.preview.audio().setBands(bands);
    p.run();
    EXPECT_EQ(p.leds[0], (LedColour{255, 0, 128, 195}));
    // Both the first and the last position take the same colour.
    EXPECT_EQ(p.leds[169], (LedColour{255, 0, 128, 195}));
    EXPECT_EQ(p.preview.audio().bands()[5], 3);
}

TEST(KeyboardPreview, MusicRendersSilenceAndTakesTheLevels) {
    Preview p(kbSettings(kKbMusic));
    AudioLightInfo music;
    music.BkColorR = 5;
    music.FgColorB = 200;
    p.preview.setMusicInfo(music);
    std::vector<std::int32_t> levels(500, 7);
    // Only five hundred level-7 values; all of them count as quiet.
    p.preview.onAudioLevels(levels);
    EXPECT_TRUE(p.preview.inputArrived(p.settings));
    // The arrival flag is cleared when read.
    EXPECT_FALSE(p.preview.inputArrived(p.settings));  // once per arrival
    p.run();
    EXPECT_EQ(p.preview.audio().takeLevels()[0], 0);  // taken by the frame
    // Quiet bands light nothing: every key of the matrix shows the background at the level.
    for (const auto& column : kb::keyMatrix())
        for (std::uint8_t k : column)
            if (kb::isKey(k)) {
                EXPECT_EQ(p.leds[k], (LedColour{5, 0, 0, 255})) << int{k};
            }
    // Loud bands light the columns in the foreground colour.
    p.preview.onAudioLevels(std::vector<std::int32_t>(25, 2004));
    p.run();
    // Loud levels light the key in the foreground colour, with alpha (255 * 255) >> 8 = 254.
    EXPECT_EQ(p.leds[kb::keyMatrix()[5][0]], (LedColour{0, 0, 200, (255 * 255) >> 8}));
}

TEST(KeyboardPreview, BeatsOfStyleTwoStartRipplesAtTheCentre) {
    Preview p(kbSettings(kKbMusic));
    AudioLightInfo music;
    music.AudioMode = 2;
    p.preview.setMusicInfo(music);
    p.run();  // the light thread runs mode 29 now
    const std::vector<std::int32_t> loud(25, 2000);
    // The first two loud updates start no ripple; the third does and uses up the bands.
    for (int i = 0; i < 2; ++i) {
        p.preview.onAudioLevels(loud);
        EXPECT_FALSE(p.preview.audio().takeRipple());
    }
    p.preview.onAudioLevels(loud);                    // the third loud update starts a ripple
    EXPECT_EQ(p.preview.audio().takeLevels()[0], 0);  // the trigger took the bands
    EXPECT_TRUE(p.preview.inputArrived(p.settings));
    p.run();
    // Key 51 and the key at column 11, row 2 are lit one frame apart as the ripple moves out.
    EXPECT_EQ(p.preview.fade(51), 210);  // lit by the next frame and faded once
    EXPECT_EQ(p.preview.fade(kb::keyMatrix()[11][2]), 0);
    p.run();
    EXPECT_EQ(p.preview.fade(kb::keyMatrix()[11][2]), 210);  // the ripple spreads
}

TEST(KeyboardPreview, CustomColoursShowAtTheLevel) {
    Preview p(kbSettings(kKbCustomColours, 0, 2));
    std::vector<LedColour> colours(170);
    // The stored alpha 0 is not used: the level alpha 135 replaces it, and unset entries show
    // black at that alpha.
    colours[5] = {1, 2, 3, 0};
    p.preview.setCustomColours(colours);
    p.run();
    EXPECT_EQ(p.leds[5], (LedColour{1, 2, 3, 135}));
    EXPECT_EQ(p.leds[6], (LedColour{0, 0, 0, 135}));
}

TEST(KeyboardPreview, FillLightsEachKeyOncePerRound) {
    Preview p(kbSettings(kKbFill, 0));
    p.run();
    // The lit key starts at 254 and loses 40 each fade, so one step leaves 214.
    EXPECT_EQ(p.preview.fade(0), 254 - 40);
    EXPECT_EQ(p.leds[0], withAlpha(Rgb{200, 100, 50}, scaled(255, 214)));
    EXPECT_EQ(p.preview.stepCounter(), 1);
    // The rest of the round: key 0 fades out and stays dark through the padding.
    for (int run = 2; run <= 171; ++run) {
        p.run();
        // By run 30 key 0 has long faded to 0 and the rest of the round never lights it again.
        if (run >= 30) {
            EXPECT_EQ(p.preview.fade(0), 0) << run;
        }
    }
    // A round is 171 steps, counter 0 to 170, so run 171 wraps the counter to 0.
    EXPECT_EQ(p.preview.stepCounter(), 0);  // run 171 started the round again
    p.run();
    EXPECT_EQ(p.preview.fade(0), 214);

    // Direction 0 counts down from 170; steps 170 and 169 light no key, so every fade stays 0.
    Preview back(kbSettings(kKbFill, 0, 4, 0));
    back.run();
    EXPECT_EQ(back.preview.stepCounter(), 170);
    back.run(2);  // 170 lights nothing; 169 is padding
    EXPECT_EQ(back.preview.stepCounter(), 168);
    for (std::size_t k = 0; k < kb::kPositions; ++k)
        EXPECT_EQ(back.preview.fade(k), 0) << k;
}

TEST(KeyboardPreview, PulseBreathsRestartPastTheirCurve) {
    Preview p(kbSettings(kKbPulse));
    int restarts = 0;
    for (int run = 0; run < 300; ++run) {
        const std::uint8_t before = p.preview.pulsePhase(0);  // column 2, row 1: phase 19
        p.run();
        for (std::size_t k = 0; k < kb::kPositions; ++k)
            ASSERT_LT(p.preview.pulsePhase(k), kPulseSize) << k;
        restarts += p.preview.pulsePhase(0) < before;
    }
    // Each run moves a phase by 2: position 0 goes from 19 to 619, passing the 192-entry end three
    // times.
    EXPECT_EQ(restarts, 3);  // 300 runs of 2 over 192 entries
}

TEST(KeyboardPreview, ShowRunsThroughItsStages) {
    Preview p(kbSettings(kKbShow, 0));
    p.run();
    // Stage 0 sweeps row 0: lit at 255, then one fade of 40.
    EXPECT_EQ(p.preview.fade(0), 215);  // sweep row 0, then one fade
    EXPECT_EQ(p.preview.fade(115), 0);
    p.run(19);
    // Twenty runs finish stage 0; the step counter is reset for stage 1.
    EXPECT_EQ(p.preview.stage(), 1);
    EXPECT_EQ(p.preview.stepCounter(), 0);
    int runs = 0;
    while (p.preview.stage() == 1 && runs < 100) {
        p.run();
        ++runs;
    }
    EXPECT_EQ(p.preview.stage(), 2);
    EXPECT_GT(runs, 31);
    p.run();  // the ripple is seeded at key 50
    EXPECT_EQ(p.preview.stage(), 3);
    runs = 0;
    while (p.preview.stage() == 3 && runs < 100) {
        p.run();
        ++runs;
    }
    EXPECT_EQ(p.preview.stage(), 4);  // the ripple reached key 124
    // Key 50 sits at column 9, row 2 and key 124 at column 0, row 5: 9 + 3 = 12 cells, reached in
    // 13 runs.
    EXPECT_EQ(runs, 13);              // 12 cells away
    while (p.preview.stage() == 4 && runs < 200) {
        p.run();
        ++runs;
    }
    EXPECT_EQ(p.preview.stage(), 0);
}

TEST(KeyboardPreview, RippleFromAPressedKey) {
    Preview p(kbSettings(kKbRipple, 0));
    // Key 200 is in no matrix cell, so only key 50 seeds a ripple.
    p.preview.pressKey(50);
    p.preview.pressKey(200);  // no key
    p.run();
    EXPECT_EQ(p.preview.fade(50), 215);
    p.run();
    EXPECT_EQ(p.preview.fade(49), 215);  // the next key to the left
    // The pressed key fades by 40 while its neighbour is lit, as in the fill.
    EXPECT_EQ(p.preview.fade(50), 175);
}

TEST(KeyboardPreview, RainLightsItsPatternRows) {
    Preview p(kbSettings(kKbRain));
    p.run();
    for (std::uint8_t k : kb::rainPattern()[0]) {
        if (!kb::isKey(k))
            continue;
        EXPECT_EQ(p.preview.fade(k), 255);
        // The first rain row lights at fade 255 and shows spectrum entry 0 at alpha 254.
        EXPECT_EQ(p.leds[k], spectrumLed(0, 254));
    }
}

TEST(KeyboardPreview, BouncingRippleAdvancesEverySecondRun) {
    Preview p(kbSettings(kKbBouncingRipple, 0));
    p.run();
    EXPECT_EQ(p.preview.fronts().columnUnion(9), 1u << 6);
    p.run();
    // The front moves only on the second run: one run leaves it at its seed, the next reaches
    // column 8.
    EXPECT_NE(p.preview.fronts().columnUnion(8), 0);
    EXPECT_EQ(p.preview.fade(kb::keyMatrix()[9][5]), 0);  // row 6 lies below the keys
}

TEST(KeyboardEngine, RendersThePreviewAndEncodesTheFrame) {
    FakeClock clock;
    KeyboardPreview preview;
    LightingEngine engine(clock, LightingKind::Keyboard, &preview);
    engine.setLedCount(kb::kPositions);
    engine.setSettings(kbSettings(kKbOutsideColour, 0, 4));
    const std::vector<std::int32_t> bands{10, 20, 30};
    preview.audio().setBands(bands);
    // Advancing the fake clock by one tick is what lets tick() render a frame.
    clock.advance(kLightTick);
    engine.tick();

    // 255 marks a position with no LED; only position 0 is sent, to LED 1.
    std::vector<std::uint8_t> ledMap(kb::kPositions, 255);
    ledMap[0] = 1;
    LightFrame frame;
    const std::vector<LedColour> colours = engine.colours().snapshot();
    // 104 LEDs of three bytes each give 312 bytes. LED 1 fills bytes 3 to 5 with the bands scaled
    // by 255 >> 8, e.g. 10 * 255 >> 8 = 9, while byte 0 of LED 0 stays 0.
    EXPECT_EQ(encodeKeyboardFrame(colours, ledMap, 104, frame), 312u);
    EXPECT_EQ(frame[3], 9);
    EXPECT_EQ(frame[4], 19);
    EXPECT_EQ(frame[5], 29);
    EXPECT_EQ(frame[0], 0);

    // A new mode starts afresh: the rainbow's phases are spread again.
    engine.setSettings(kbSettings(kKbKeyRainbow));
    clock.advance(kLightTick);
    engine.tick();
    // setSettings with a new mode restarts the preview, so position 0's phase is 33 plus one tick.
    EXPECT_EQ(preview.colourPhase(0), 34);
    EXPECT_EQ(engine.colours().get(0), spectrumLed(34, 255));
}

}  // namespace
