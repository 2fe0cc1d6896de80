// The lighting page's music controls over AudioLightInfo: what each event reads from the page
// and changes.
#include <gtest/gtest.h>

#include "app/audio_light_changes.h"
#include "app/music_status.h"

namespace {

using namespace qm;
using namespace qm::app;

AudioLightInfo kept() {
    AudioLightInfo info;
    info.AudioMode = 1;
    info.BkColorR = 1;
    info.BkColorG = 2;
    info.BkColorB = 3;
    info.FgColorR = 100;
    info.FgColorG = 110;
    info.FgColorB = 120;
    info.SevenColorFlags = 1;
    info.ColorTypeFlags = 1;
    return info;
}

// The page showing kept(): foreground edited, wheel on.
AudioPageState shown() {
    AudioPageState page;
    page.mode = 1;
    page.wheel = true;
    page.foregroundChecked = true;
    page.shown = {100, 110, 120};
    return page;
}

TEST(AudioLightChanges, ReadingThePageSwitchesTheColourTypeAndTakesTheShownColour) {
    AudioPageState page = shown();
    page.mode = 5;
    AudioLightInfo info =
        reduceAudioLight(kept(), page, AudioLightChange{AudioLightControl::Mode, 0, "", {}});
    EXPECT_EQ(info.AudioMode, 5);
    EXPECT_EQ(info.SevenColorFlags, 1);
    EXPECT_EQ(editedColour(info), (Rgb8{100, 110, 120}));
    // The background option selected: the type becomes 0 and the page shows the background.
    page.backgroundChecked = true;
    page.foregroundChecked = false;
    info =
        reduceAudioLight(kept(), page, AudioLightChange{AudioLightControl::Background, 0, "", {}});
    EXPECT_EQ(info.ColorTypeFlags, 0);
    EXPECT_EQ(editedColour(info), (Rgb8{1, 2, 3}));
    // A style outside 0-6 from the combo is not taken.
    page.mode = 9;
    EXPECT_EQ(reduceAudioLight(kept(), page, AudioLightChange{AudioLightControl::Mode, 0, "", {}})
                  .AudioMode,
              1);
}

TEST(AudioLightChanges, ColoursGoToTheEditedTypeAndAForegroundOfOnesOwnEndsTheWheel) {
    struct Case {
        AudioLightControl control;
        bool background;  // the background is edited
        Rgb8 colour;
        std::string text;
        int channel;
        Rgb8 expectFg, expectBg;
        int expectWheel;
    };
    const Case cases[] = {
        {AudioLightControl::Palette, false, {9, 9, 9}, "", 0, {9, 9, 9}, {1, 2, 3}, 0},
        {AudioLightControl::Palette, false, {100, 110, 120}, "", 0, {100, 110, 120}, {1, 2, 3}, 1},
        {AudioLightControl::Palette, true, {9, 9, 9}, "", 0, {100, 110, 120}, {9, 9, 9}, 1},
        {AudioLightControl::Preset, false, {100, 110, 120}, "", 0, {100, 110, 120}, {1, 2, 3}, 0},
        {AudioLightControl::Preset, true, {7, 8, 9}, "", 0, {100, 110, 120}, {7, 8, 9}, 1},
        {AudioLightControl::ChannelEdit, false, {}, "300", 1, {100, 255, 120}, {1, 2, 3}, 0},
        {AudioLightControl::ChannelEdit, false, {}, "", 2, {100, 110, 0}, {1, 2, 3}, 0},
        {AudioLightControl::ChannelEdit, true, {}, "42", 0, {100, 110, 120}, {42, 2, 3}, 1},
        {AudioLightControl::ChannelEdit, true, {}, "42", 5, {100, 110, 120}, {1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        AudioLightInfo before = kept();
        AudioPageState page = shown();
        if (c.background) {
            before.ColorTypeFlags = 0;
            page.backgroundChecked = true;
            page.foregroundChecked = false;
            page.shown = {1, 2, 3};
        }
        AudioLightChange change{c.control, c.channel, c.text, c.colour};
        const AudioLightInfo info = reduceAudioLight(before, page, change);
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ((Rgb8{info.FgColorR, info.FgColorG, info.FgColorB}), c.expectFg) << row;
        EXPECT_EQ((Rgb8{info.BkColorR, info.BkColorG, info.BkColorB}), c.expectBg) << row;
        EXPECT_EQ(info.SevenColorFlags, c.expectWheel) << row;
    }
}

TEST(MusicStatus, EachTroubleIsToldOnce) {
    MusicStatus status;
    // No sound server: a notice on the page, never a message, however often the watchdog says so.
    EXPECT_EQ(status.report(MusicSource::NoSoundServer), "");
    EXPECT_EQ(status.report(MusicSource::NoSoundServer), "");
    EXPECT_EQ(status.notice(), kNoSoundServerNotice);
    // A run of failed starts is told once; after a start that worked, a new run is told again.
    EXPECT_EQ(status.report(MusicSource::RecordOpenFailed), kRecordOpenFailedMessage);
    EXPECT_EQ(status.report(MusicSource::RecordOpenFailed), "");
    EXPECT_EQ(status.report(MusicSource::Running), "");
    EXPECT_EQ(status.notice(), "");
    EXPECT_EQ(status.report(MusicSource::RecordOpenFailed), kRecordOpenFailedMessage);
}

}  // namespace
