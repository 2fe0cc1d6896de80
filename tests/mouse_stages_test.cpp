// The mouse's settings logic: the step scale of both sensors, the five stages and their rules,
// the settings block built from a profile and a read-back taken into it, the slot reports and
// the pointer settings' desktop values.
#include <gtest/gtest.h>

#include <vector>

#include "mouse/dpi_stages.h"
#include "mouse/mouse_settings.h"
#include "mouse/pointer_settings.h"
#include "mouse/step_scale.h"

namespace {

using namespace qm;
using namespace qm::mouse;

// Only the sensor id, the step, the lowest resolution and the highest step are filled in; every
// other field of the info block keeps its default, so the scale is built from these four values.
StepScale scaleOf(std::uint16_t sensor, std::uint8_t step, std::uint16_t lowest,
                  std::uint16_t highest) {
    DeviceInfoBlock info;
    info.sensorId = sensor;
    info.step = step;
    info.lowestResolution = lowest;
    info.highestStep = highest;
    return StepScale(info);
}

// With a step of 50 from a lowest of 100, step n shows 100 + 50n, so highest step 320 shows 100 +
// 320 × 50 = 16100.
const StepScale kOrdinary = scaleOf(0x1234, 50, 100, 320);
// The cases below put this scale at steps of 100 from 200 up to step 48 (5000) and steps of 200
// above it, so highest step 153 shows 5000 + 105 × 200 = 26000.
const StepScale kTwoSlope = scaleOf(0x3325, 100, 200, 153);

// Each case converts a typed resolution to a step, the step back to the resolution shown, and the
// shown value to a step again.
TEST(StepScale, ConvertsBothWaysOnBothSensors) {
    struct Case {
        const char* name;
        const StepScale& scale;
        std::uint32_t typed;
        std::uint16_t step;
        std::uint32_t shown;
    };
    // Example: 1675 on the ordinary scale is (1675 − 100) / 50 = 31.5, cut to step 31, which shows
    // 100 + 31 × 50 = 1650.
    const Case cases[] = {
        {"ordinary: truncated to the step below", kOrdinary, 1675, 31, 1650},
        {"ordinary: below the lowest is the lowest", kOrdinary, 50, 0, 100},
        {"ordinary: past the top is the highest step", kOrdinary, 99999, 320, 16100},
        {"two slopes: the knee", kTwoSlope, 5000, 48, 5000},
        {"two slopes: 5400 is step 50 and shows 5400", kTwoSlope, 5400, 50, 5400},
        {"two slopes: between two upper steps", kTwoSlope, 5399, 49, 5200},
        {"two slopes: below the knee", kTwoSlope, 1650, 14, 1600},
        {"two slopes: the top", kTwoSlope, 26000, 153, 26000},
        {"two slopes: past the top", kTwoSlope, 40000, 153, 26000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT stops the case on a wrong step, so the later checks never run against a step the
        // case did not expect.
        ASSERT_EQ(c.scale.stepOf(c.typed), c.step);
        EXPECT_EQ(c.scale.cpiOf(c.step), c.shown);
        // What is shown reads back as the same step.
        EXPECT_EQ(c.scale.stepOf(c.shown), c.step);
    }
    // A step held in a profile can be past the top, and it is shown as the highest resolution
    // rather than extrapolated.
    EXPECT_EQ(kTwoSlope.cpiOf(500), 26000u);  // a stored step past the top shows the top
    EXPECT_EQ(kTwoSlope.highestResolution(), 26000u);
}

// A default-built scale has read no device info, so stepOf has no answer and returns nullopt; a
// step byte of 0 gives nullopt even with the sensor and range filled in.
TEST(StepScale, AnUnreadScaleTurnsNoResolutionIntoAStep) {
    const StepScale unread;
    EXPECT_FALSE(unread.known());
    EXPECT_EQ(unread.stepOf(1600), std::nullopt);
    EXPECT_EQ(scaleOf(0x3325, 0, 200, 153).stepOf(6000), std::nullopt);  // step byte 0
    EXPECT_EQ(unread.clampStep(400), 400);  // stored steps are not cut to an unknown top
}

// Three enabled stages at X steps 2, 6 and 14, with Y left as the record's default.
std::vector<DpiStageRecord> threeStages() {
    std::vector<DpiStageRecord> stages(3);
    for (auto& s : stages)
        s.enabled = 1;
    stages[0].setDpiX(2);
    stages[1].setDpiX(6);
    stages[2].setDpiX(14);
    return stages;
}

// The stages start with stage 1 active, so the active stage may not be disabled, only enabled
// stages may become active, and the five stages are indexes 0 to 4.
TEST(DpiStages, ChangesKeepTheCycleRules) {
    DpiStages stages(threeStages(), 1);
    EXPECT_EQ(stages.setEnabled(1, false), StageResult::ActiveStage);
    EXPECT_EQ(stages.setEnabled(0, false), StageResult::Done);
    EXPECT_EQ(stages.setEnabled(2, false), StageResult::Done);
    EXPECT_EQ(stages.setEnabled(0, false), StageResult::Done);  // already out
    EXPECT_EQ(stages.setActive(0), StageResult::StageDisabled);
    EXPECT_EQ(stages.setActive(5), StageResult::NoSuchStage);
    EXPECT_EQ(stages.setActive(-1), StageResult::NoSuchStage);
    EXPECT_EQ(stages.active(), 1);

    // A stage beyond the profile's grows the records, those between as zeros.
    EXPECT_EQ(stages.setEnabled(4, true), StageResult::Done);
    // Enabling stage 4 on three records pads the vector to five, and the padded stage 3 equals a
    // default record.
    ASSERT_EQ(stages.records().size(), 5u);
    EXPECT_EQ(stages.records()[3], DpiStageRecord{});
    EXPECT_EQ(stages.setActive(4), StageResult::Done);
    // Stage 1 can be disabled now because stage 4 has become the active stage.
    EXPECT_EQ(stages.setEnabled(1, false), StageResult::Done);
    EXPECT_EQ(stages.enabledCount(), 1u);  // stage 4

    // A profile whose active stage is out of the cycle: the last stage in it stays.
    std::vector<DpiStageRecord> one(4);
    one[0].enabled = 1;
    DpiStages lone(one, 3);
    EXPECT_EQ(lone.setEnabled(0, false), StageResult::LastEnabled);
}

// Starting from no records, setting stage 2 grows the vector to three; 5400 on the two-slope scale
// is step 50, and setStep with 1000 is cut to the highest step 153.
TEST(DpiStages, StepsResolutionsAndColoursGrowTheRecords) {
    DpiStages stages({}, 0);
    EXPECT_EQ(stages.setResolution(2, 5400, kTwoSlope), StageResult::Done);
    ASSERT_EQ(stages.records().size(), 3u);
    EXPECT_EQ(stages.stage(2).dpiX(), 50);
    EXPECT_EQ(stages.stage(2).dpiY(), 0);  // Y stays as the profile held it
    EXPECT_EQ(stages.setStep(3, 1000, kTwoSlope), StageResult::Done);
    EXPECT_EQ(stages.stage(3).dpiX(), 153);
    EXPECT_EQ(stages.setColour(4, 1, 2, 3), StageResult::Done);
    EXPECT_EQ(stages.records().size(), 5u);
    EXPECT_EQ(stages.stage(4).blue, 3);
    // With an unknown scale the resolution cannot become a step, so the result is ScaleUnknown and
    // stage 0 stays a default record.
    EXPECT_EQ(stages.setResolution(0, 800, StepScale()), StageResult::ScaleUnknown);
    EXPECT_EQ(stages.stage(0), DpiStageRecord{});
    // Index 5 is past the five stages, so this call is refused rather than growing the records.
    EXPECT_EQ(stages.setColour(5, 1, 2, 3), StageResult::NoSuchStage);
}

TEST(DpiStages, AReportedActiveStageIsTakenOnlyWithinTheFive) {
    // 9 is outside 0 to 4, so the stored active stage is read as 0.
    DpiStages stages(threeStages(), 9);
    EXPECT_EQ(stages.active(), 0);  // the profile's 9 reads as 0
    // Only 0 to 4 are taken; 5 and −1 return false and leave the active stage at 3.
    EXPECT_TRUE(stages.takeReportedActive(3));
    EXPECT_FALSE(stages.takeReportedActive(5));
    EXPECT_FALSE(stages.takeReportedActive(-1));
    EXPECT_EQ(stages.active(), 3);
}

// Mode index to mode code: index 1 sends code 3, and a code read back is turned into the index of
// its entry.
const std::vector<int> kModeValues{0, 3, 1, 2, 4, 5, 6, 7, 8, 9};

MouseBlockSource sampleSource() {
    MouseBlockSource s;
    s.light.SelectItem = 1;
    s.light.Light = 3;
    s.light.Speed = 1;
    s.light.Fx = 1;
    s.light.Red = 10;
    s.light.Green = 20;
    s.light.Blue = 30;
    s.reportRate = 2;
    s.activeStage = 1;
    s.stages = threeStages();
    s.screenWidth = 2560;
    s.screenHeight = 1440;
    // Only the second and third presets have 1 in their third field, and the expected values 8 and
    // 4 come from the second, {8, 4, 1, "Strong"}.
    s.corrections = {{4, 2, 0, "Light"}, {8, 4, 1, "Strong"}, {9, 9, 1, "later"}};
    return s;
}

TEST(MouseSettings, BuildsTheBlockFromTheProfile) {
    // In the head: byte 1 is the mode code 3 (index 1 in kModeValues), Speed 1 is sent counted
    // down as 4 − 1 = 3, then Fx 1, MultiColor 0 and the colour 10, 20, 30, with report rate 2 and
    // active stage 1 at bytes 11 and 12.
    const MouseSettingsBlock block = encodeMouseSettings(sampleSource(), kModeValues);
    const std::vector<std::uint8_t> head(block.begin(), block.begin() + 14);
    const std::vector<std::uint8_t> expected = {0x00, 0x03, 0x03, 0x03, 0x01, 0x00, 0x0A,
                                                0x14, 0x1E, 0x00, 0x00, 0x02, 0x01, 0x00};
    EXPECT_EQ(head, expected);
    const MouseSettingsFields f = decodeMouseBlock(block);
    EXPECT_EQ(f.stages[1].dpiX, 6);
    // threeStages gives three records, so the block's fourth stage is written as zeros.
    EXPECT_EQ(f.stages[3], MouseStageFields{});  // a stage the profile lacks is zeros
    EXPECT_EQ(block[59], 1);
    EXPECT_EQ(f.screenWidth, 2560);
    EXPECT_EQ(block[60], 0x00);  // 2560 little-endian
    EXPECT_EQ(block[61], 0x0A);
    // 1440 is 0x05A0, stored little-endian like the width.
    EXPECT_EQ(f.screenHeight, 1440);
    // The first preset that is selected.
    EXPECT_EQ(f.correctMinSq, 4);
    EXPECT_EQ(f.correctPixThresh, 8);
}

// The cases show what mouseModeCode sends for each index and list; the odd source then checks that
// out-of-range speed, report rate and active stage all go out as 0.
TEST(MouseSettings, ModeIndexesAndOddValuesAreSentSafely) {
    struct Case {
        const char* name;
        int selectItem;
        std::vector<int> values;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"entry of the list", 1, kModeValues, 3},
        {"an index of 10 or more counts as 0", 12, kModeValues, 0},
        {"an index past a short list sends entry 0", 4, {7, 3}, 7},
        {"an empty list sends the index itself", 6, {}, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mouseModeCode(c.selectItem, c.values), c.code) << c.name;

    MouseBlockSource odd = sampleSource();
    odd.light.Speed = 9;
    odd.reportRate = 7;
    odd.activeStage = 6;
    odd.corrections.clear();
    const MouseSettingsFields f = decodeMouseBlock(encodeMouseSettings(odd, kModeValues));
    // Speed 9 is past the top level 4, so the count-down is held at code 0 instead of wrapping
    // below zero.
    EXPECT_EQ(f.speedCode, 0);  // the fastest, not wrapped
    EXPECT_EQ(f.reportRate, 0);
    EXPECT_EQ(f.activeStage, 0);
    // With no presets at all, nothing is selected and the correction fields are sent as 0.
    EXPECT_EQ(f.correctMinSq, 0);
}

// The fields are encoded and copied into the front of the larger read-back buffer, then decoded
// against a current lighting and a fallback active stage of 1.
TEST(MouseSettings, AReadBackChangesLightingAndAValidActiveStage) {
    MouseSettingsFields f;
    f.modeCode = 3;
    f.light = 2;
    f.speedCode = 0;
    f.fx = 1;
    f.multiColor = 1;
    f.red = 5;
    f.activeStage = 4;
    MouseSettingsReadBack block{};
    const MouseSettingsBlock written = encodeMouseBlock(f);
    // The read-back buffer is longer than the settings block (index 70 is used below), so the copy
    // fills only its front and the rest stays zero.
    std::copy(written.begin(), written.end(), block.begin());

    LightInfo current;
    current.Fx = 0;
    current.Logoledmode = 7;
    DecodedMouseSettings out = decodeMouseSettings(block, kModeValues, current, 1);
    // Code 3 is found at index 1 of kModeValues, and speed code 0 becomes level 4 − 0 = 4.
    EXPECT_EQ(out.light.SelectItem, 1);
    EXPECT_EQ(out.light.Speed, 4);
    EXPECT_EQ(out.light.Light, 2);
    EXPECT_EQ(out.light.MultiColor, 1);
    EXPECT_EQ(out.light.Red, 5);
    EXPECT_EQ(out.light.Fx, 0);           // not read back
    EXPECT_EQ(out.light.Logoledmode, 7);  // not carried
    EXPECT_EQ(out.activeStage, 4);

    block[MouseBlock::kActiveStage] = 7;
    block[MouseBlock::kMode] = 0x42;  // in no list entry: the code itself
    block[MouseBlock::kSpeed] = 9;
    out = decodeMouseSettings(block, kModeValues, current, 1);
    // A block stage of 7 is outside the five, so the fallback argument 1 is used.
    EXPECT_EQ(out.activeStage, 1);
    EXPECT_EQ(out.light.SelectItem, 0x42);
    // Speed code 9 is past level 4, so the level is held at 0.
    EXPECT_EQ(out.light.Speed, 0);

    block[MouseBlock::kCleared] = 0x77;
    block[70] = 0x55;
    // The mirror puts slot 2 in byte 0 and zeroes the byte at kCleared; the other bytes, such as
    // 70, are copied unchanged.
    const MouseSettingsReadBack mirror = mouseMirror(block, 2);
    EXPECT_EQ(mirror[0], 2);
    EXPECT_EQ(mirror[MouseBlock::kCleared], 0);
    EXPECT_EQ(mirror[70], 0x55);
}

TEST(MouseSettings, SlotReportsNameTheSlotAndAStageWithinTheFive) {
    // In these cases the code gives the slot, with a stage only when its digit is within the five;
    // codes starting 0x04 or 0x12 are not slot reports at all.
    EXPECT_EQ(decodeSlotReport(0x1132), (SlotReport{2, 3}));
    EXPECT_EQ(decodeSlotReport(0x1003), (SlotReport{3, std::nullopt}));
    EXPECT_EQ(decodeSlotReport(0x1172), (SlotReport{2, std::nullopt}));  // stage 7: none
    EXPECT_EQ(decodeSlotReport(0x0401), std::nullopt);
    EXPECT_EQ(decodeSlotReport(0x0402), std::nullopt);
    EXPECT_EQ(decodeSlotReport(0x1201), std::nullopt);
}

TEST(PointerSettings, WordsRoundTripAndDesktopValuesFollowTheControls) {
    MouseSystemStages s;
    s.DoubleClickTime = 3;
    s.MouseSpeed = 9;
    s.PointerPrecision = 1;
    s.ScorllPage = 0;
    s.WheelScorlllinse = 2;
    s.ReportRate = 3;
    const SystemStageWords words = s.toWords();
    // Each word packs two settings, the first in the low 16 bits and the second in the high: 3 | 9
    // << 16 for DoubleClickTime and MouseSpeed.
    EXPECT_EQ(words[0], 3u | 9u << 16);
    EXPECT_EQ(words[2], 2u | 3u << 16);
    EXPECT_EQ(MouseSystemStages::fromWords(words), s);

    // The pointer speed runs 2 + 2 × control, so 0 gives 2 and 9 gives 20; 10 is held at 20 and −5
    // at 1.
    EXPECT_EQ(desktopPointerSpeed(0), 2);
    EXPECT_EQ(desktopPointerSpeed(9), 20);
    EXPECT_EQ(desktopPointerSpeed(10), 20);
    EXPECT_EQ(desktopPointerSpeed(-5), 1);
    EXPECT_EQ(desktopWheelLines(2), 3);
    // The double-click time falls by 100 ms per step from 1100 at 0 to 100 at 10, and 12 stays at
    // 100.
    EXPECT_EQ(desktopDoubleClickMs(0, 10), 1100);
    EXPECT_EQ(desktopDoubleClickMs(10, 10), 100);
    EXPECT_EQ(desktopDoubleClickMs(12, 10), 100);
    EXPECT_EQ(shownReportRate(3), 3);
    // Report rate 5 is not shown as itself but as 0.
    EXPECT_EQ(shownReportRate(5), 0);
}

}  // namespace
