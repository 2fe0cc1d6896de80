// The headset's byte layouts: its settings block and its lighting output reports.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/headset_light_reports.h"
#include "protocol/headset_settings_block.h"

namespace qm {
namespace {

// The mode value list of the shipped "default_light.json" for the headset is not assumed here:
// a list of codes that differ from their indexes shows which one was sent.
const std::vector<int> kModes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};

TEST(HeadsetSettingsBlock, IsSentWithTheModesCodeAndTheSpeedCountedDown) {
    HeadsetSettingsBlock held{};
    held[HeadsetBlock::kActiveProfile] = 2;
    held[HeadsetBlock::kMode] = 3;
    held[HeadsetBlock::kBrightness] = 4;
    held[HeadsetBlock::kSpeed] = 1;
    held[4] = 0x5A;
    held[HeadsetBlock::kMultiColour] = 1;
    held[HeadsetBlock::kRed] = 0xFF;
    held[HeadsetBlock::kGreen] = 0x80;
    held[HeadsetBlock::kBlue] = 0x00;
    held[20] = 0x77;
    const HeadsetSettingsBlock golden = {2, 0x13, 4, 3, 0x5A, 1, 0xFF, 0x80, 0, 0,   0,
                                         0, 0,    0, 0, 0,    0, 0,    0,    0, 0x77};
    EXPECT_EQ(encodeHeadsetSettings(held, kModes), golden);
}

TEST(HeadsetSettingsBlock, ModeIndexesOutsideTheListAreCheckedAgainstIt) {
    struct Case {
        std::uint8_t index;
        std::vector<int> modes;
        std::uint8_t sent;
    };
    const Case cases[] = {
        {12, kModes, 0x10},             // above 8: index 0's code
        {8, kModes, 0x18},              // the last listed
        {6, {0x10, 0x11, 0x12}, 0x10},  // past a short list: entry 0
        {6, {}, 6},                     // no list: the index itself
        {12, {}, 0},                    // no list, above 8: index 0
    };
    for (const Case& c : cases) {
        HeadsetSettingsBlock held{};
        held[HeadsetBlock::kMode] = c.index;
        EXPECT_EQ(encodeHeadsetSettings(held, c.modes)[HeadsetBlock::kMode], c.sent)
            << int(c.index);
    }
    HeadsetSettingsBlock fast{};
    fast[HeadsetBlock::kSpeed] = 9;  // counts as 4
    EXPECT_EQ(encodeHeadsetSettings(fast, kModes)[HeadsetBlock::kSpeed], 0);
}

TEST(HeadsetSettingsBlock, AReadBackGivesTheModeIndexAndTheSpeedLevel) {
    std::vector<std::uint8_t> read(kHeadsetReadBackSize, 0xEE);
    read[HeadsetBlock::kActiveProfile] = 0;
    read[HeadsetBlock::kMode] = 0x14;
    read[HeadsetBlock::kSpeed] = 3;
    const HeadsetSettingsBlock held = decodeHeadsetSettings(read, 1, kModes);
    EXPECT_EQ(held[HeadsetBlock::kActiveProfile], 1);
    EXPECT_EQ(held[HeadsetBlock::kMode], 4);
    EXPECT_EQ(held[HeadsetBlock::kSpeed], 1);
    EXPECT_EQ(held[20], 0xEE);
    read[HeadsetBlock::kMode] = 0x42;  // in no entry: kept
    EXPECT_EQ(decodeHeadsetSettings(read, 1, kModes)[HeadsetBlock::kMode], 0x42);
}

TEST(HeadsetLightReports, TwelveReportsInOrderCappedAt247) {
    std::vector<LedColour> leds(13);
    leds[2] = {255, 255, 255, 255};
    leds[6] = {0x40, 0x20, 0x10, 128};  // halved: 0x20, 0x10, 0x08
    leds[7] = {200, 0, 100, 255};
    leds[12] = {0, 255, 0, 255};
    const HeadsetLightFrame frame = encodeHeadsetLightFrame(leds);
    // clang-format off
    const HeadsetLightFrame golden = {{
        {0xFF, 0x22, 0xAA, 0, 0, 0, 247, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x22, 0xAD, 0, 199, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x44, 0xAA, 0, 0, 0, 247, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x44, 0xAD, 0, 199, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x22, 0xAB, 0, 0, 0, 247, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x22, 0xAE, 0, 0, 0, 0, 0, 0, 247, 0x10, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x44, 0xAB, 0, 0, 0, 247, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x44, 0xAE, 0, 0, 0, 0, 0, 0, 247, 0x10, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x22, 0xAC, 0, 0, 0, 247, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x22, 0xAF, 0, 99, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x44, 0xAC, 0, 0, 0, 247, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0},
        {0xFF, 0x44, 0xAF, 0, 99, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0},
    }};
    // clang-format on
    EXPECT_EQ(frame, golden);
    // Fewer LEDs than 13 are dark; more are left out.
    std::vector<LedColour> many(20, LedColour{255, 255, 255, 255});
    for (const HeadsetLightReport& report : encodeHeadsetLightFrame(many))
        for (std::size_t b = HeadsetReport::kValues; b < HeadsetReport::kValues + 7; ++b)
            EXPECT_EQ(report[b], 247);
}

}  // namespace
}  // namespace qm
