// Recording: where recorded events go, the delays they get in each time mode, and the repeat
// filters, driven by input events with their times.
#include <gtest/gtest.h>

#include "macros/macro_recorder.h"

namespace {

using namespace qm::macros;

constexpr std::uint8_t kA = 0x04;
constexpr std::uint8_t kB = 0x05;
constexpr std::uint8_t kLeftCtrl = 0x01;
constexpr std::uint8_t kBack = 0x08;
constexpr std::uint8_t kForward = 0x10;
constexpr std::uint8_t kLeft = 0x01;

KeyInput key(std::uint8_t usage, bool press) {
    return {usage, 0, press};
}

TEST(MacroRecorder, DelaysInEachTimeMode) {
    struct Case {
        const char* what;
        TimeMode mode;
        std::vector<MacroEvent> before;  // the list when the recording starts
        bool recordedBefore;             // this recorder recorded earlier
        std::vector<MacroEvent> after;
    };
    const MacroEvent old{MacroType::Key, kB, false, 7};
    const Case cases[] = {
        {"recorded, empty list",
         TimeMode::Recorded,
         {},
         false,
         {{10, kA, true, 120}, {10, kA, false, 180}, {10, kB, true, 0}}},
        {"recorded, appended after an earlier recording: the pause since the start",
         TimeMode::Recorded,
         {old},
         true,
         {{10, kB, false, 1000}, {10, kA, true, 120}, {10, kA, false, 180}, {10, kB, true, 0}}},
        {"recorded, appended on a first recording: the old row keeps its delay",
         TimeMode::Recorded,
         {old},
         false,
         {old, {10, kA, true, 120}, {10, kA, false, 180}, {10, kB, true, 0}}},
        {"fixed: every row but the first of an empty list",
         TimeMode::Fixed,
         {},
         false,
         {{10, kA, true, 0}, {10, kA, false, 50}, {10, kB, true, 50}}},
        {"ignored",
         TimeMode::Ignored,
         {old},
         true,
         {{10, kB, false, 0}, {10, kA, true, 0}, {10, kA, false, 0}, {10, kB, true, 0}}},
    };
    for (const Case& c : cases) {
        MacroRecorder recorder;
        ActionList list;
        if (c.recordedBefore) {
            ActionList scratch;
            recorder.start(TimeMode::Ignored, Placement::Append, 0, 0);
            recorder.key(key(kB, true), 0, scratch);
        }
        list.events = c.before;
        recorder.start(c.mode, Placement::Append, 50, 1000);
        recorder.key(key(kA, true), 2000, list);
        recorder.key(key(kA, false), 2120, list);
        recorder.key(key(kB, true), 2300, list);
        EXPECT_EQ(list.events, c.after) << c.what;
        EXPECT_EQ(list.selected, static_cast<int>(c.after.size()) - 1) << c.what;
    }
}

TEST(MacroRecorder, FixedDelayIsKeptWithinRangeAndLongPausesAreCapped) {
    MacroRecorder recorder;
    recorder.start(TimeMode::Fixed, Placement::Append, 70000, 0);
    EXPECT_EQ(recorder.fixedDelay(), 65535);
    recorder.start(TimeMode::Recorded, Placement::Append, 10, 0);
    EXPECT_EQ(recorder.fixedDelay(), 65535);  // only a fixed recording takes the entry
    ActionList list;
    recorder.key(key(kA, true), 0, list);
    recorder.key(key(kA, false), 100000, list);
    EXPECT_EQ(list.events[0].delay, 65535);
}

TEST(MacroRecorder, ModifiersKeysAndButtonsBecomeTheirTypes) {
    MacroRecorder recorder;
    recorder.start(TimeMode::Ignored, Placement::Append, 0, 0);
    ActionList list;
    EXPECT_TRUE(recorder.key({0, kLeftCtrl, true}, 0, list));
    EXPECT_TRUE(recorder.key(key(kA, true), 0, list));
    EXPECT_FALSE(recorder.key({0, 0, true}, 0, list));  // unknown key
    EXPECT_TRUE(recorder.mouse({kBack, true, false}, 0, list));
    EXPECT_FALSE(recorder.mouse({0x03, true, false}, 0, list));  // no single button
    const std::vector<MacroEvent> expected = {
        {MacroType::Modifier, kLeftCtrl, true, 0},
        {MacroType::Key, kA, true, 0},
        {MacroType::MouseButton, kBack, true, 0},
    };
    EXPECT_EQ(list.events, expected);
}

TEST(MacroRecorder, RepeatFilters) {
    MacroRecorder recorder;
    ActionList list;
    recorder.start(TimeMode::Ignored, Placement::Append, 0, 0);
    // A held key: one press and one release.
    for (int i = 0; i < 5; ++i)
        recorder.key(key(kA, true), i, list);
    recorder.key(key(kA, false), 9, list);
    EXPECT_EQ(list.events.size(), 2u);
    // Two left presses without a release: one row. Back then forward: both.
    recorder.mouse({kLeft, true, false}, 10, list);
    recorder.mouse({kLeft, true, false}, 11, list);
    recorder.mouse({kBack, true, false}, 12, list);
    recorder.mouse({kForward, true, false}, 13, list);
    ASSERT_EQ(list.events.size(), 5u);
    EXPECT_EQ(list.events[3].button, kBack);
    EXPECT_EQ(list.events[4].button, kForward);
    // The left button on the stop control is not recorded.
    recorder.mouse({kLeft, false, true}, 14, list);
    EXPECT_EQ(list.events.size(), 5u);

    // A new recording starts with empty filters: the key and the button last taken count again.
    recorder.key(key(kB, true), 15, list);
    recorder.start(TimeMode::Ignored, Placement::Append, 0, 20);
    EXPECT_TRUE(recorder.key(key(kB, true), 21, list));
    EXPECT_TRUE(recorder.mouse({kForward, true, false}, 22, list));
}

TEST(MacroRecorder, BeforeAfterAndReplaceNeedASelectedRow) {
    const MacroEvent x{MacroType::Key, 0x1B, true, 9};
    const MacroEvent y{MacroType::Key, 0x1C, false, 8};
    MacroRecorder recorder;
    ActionList list{{x, y}, -1};
    for (Placement placement : {Placement::Before, Placement::After, Placement::Replace}) {
        recorder.start(TimeMode::Fixed, placement, 50, 0);
        EXPECT_FALSE(recorder.key(key(kA, true), 1, list));
        recorder.key(key(kA, false), 1, list);
    }
    EXPECT_EQ(list.events, (std::vector<MacroEvent>{x, y}));

    // Before the first row: the new rows go in front of it in order; it stays selected.
    list.selected = 0;
    recorder.start(TimeMode::Fixed, Placement::Before, 50, 0);
    recorder.key(key(kA, true), 1, list);
    recorder.key(key(kA, false), 2, list);
    EXPECT_EQ(list.events, (std::vector<MacroEvent>{{10, kA, true, 0}, {10, kA, false, 50}, x, y}));
    EXPECT_EQ(list.selected, 2);
    // After a row: the new row follows it and becomes selected.
    recorder.start(TimeMode::Fixed, Placement::After, 50, 0);
    recorder.key(key(kB, true), 1, list);
    EXPECT_EQ(list.events[3], (MacroEvent{10, kB, true, 50}));
    EXPECT_EQ(list.selected, 3);
    // Replace: the selected row takes the key, keeping its action and delay.
    recorder.start(TimeMode::Ignored, Placement::Replace, 0, 0);
    recorder.mouse({kBack, false, false}, 1, list);
    EXPECT_EQ(list.events[3], (MacroEvent{MacroType::MouseButton, kBack, true, 50}));
    EXPECT_EQ(list.events.size(), 5u);
}

TEST(MacroRecorder, ListsStopGrowingAtTheRowLimit) {
    MacroRecorder recorder;
    ActionList list;
    list.events.resize(MacroRecorder::kMaxRows);
    recorder.start(TimeMode::Ignored, Placement::Append, 0, 0);
    EXPECT_FALSE(recorder.key(key(kA, true), 1, list));
    EXPECT_EQ(list.events.size(), MacroRecorder::kMaxRows);
}

}  // namespace
