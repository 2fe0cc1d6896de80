// The mouse's and the mousepad's byte codecs: the mouse's 66-byte settings block and its 71-byte
// read-back, the mousepad's 21-byte block, and the recoil block with its shot events.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "protocol/mouse_settings_block.h"
#include "protocol/mousepad_settings_block.h"
#include "protocol/shoot_block.h"

namespace {

using namespace qm;
using Bytes = std::vector<std::uint8_t>;

// Fields chosen so the golden bytes below can be checked by hand: stages 0 and 1 are filled,
// stages 2 to 4 stay zero, and the screen size has a nonzero high byte in each word.
MouseSettingsFields sampleMouseFields() {
    MouseSettingsFields f;
    f.modeCode = 3;  // SelectItem 1 through a mode value list 0, 3, 1, 2
    f.light = 3;
    f.speedCode = 3;  // Speed 1
    f.fx = 1;
    f.red = 10;
    f.green = 20;
    f.blue = 30;
    f.reportRate = 2;
    f.activeStage = 1;
    f.stages[0] = {1, 0, 2, 2, 0xFF, 0x00, 0x00};
    // 0x0130 and 0x0102 are stored low byte first, so they appear as 0x30 0x01 and 0x02 0x01 in
    // the expected bytes.
    f.stages[1] = {1, 1, 0x0130, 0x0102, 0x00, 0xFF, 0x00};
    // Stages 2-4 missing from the profile stay 0.
    f.flag = kMouseBlockFlag;
    f.screenWidth = 1920;
    f.screenHeight = 1080;
    f.correctMinSq = 2;
    f.correctPixThresh = 4;
    return f;
}

TEST(MouseSettingsBlock, EncodesItsGoldenBytes) {
    const MouseSettingsBlock block = encodeMouseBlock(sampleMouseFields());
    // The first 14 bytes hold the header fields; each stage then takes nine bytes: two single
    // bytes, two little-endian words and the three colour bytes.
    Bytes expected = {0x00, 0x03, 0x03, 0x03, 0x01, 0x00, 0x0A, 0x14, 0x1E, 0x00, 0x00, 0x02, 0x01,
                      0x00,
                      // stage 0 and stage 1
                      0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00,  //
                      0x01, 0x01, 0x30, 0x01, 0x02, 0x01, 0x00, 0xFF, 0x00};
    // 14 header bytes plus five 9-byte stages end at 59, so zero-filling up to 59 stands for the
    // three empty stages.
    expected.resize(59, 0x00);                                      // stages 2-4
    // 1920 is 0x0780 and 1080 is 0x0438, each written low byte first; 59 plus these 7 bytes gives
    // the 66 of kMouseSettingsWriteSize.
    const Bytes tail = {0x01, 0x80, 0x07, 0x38, 0x04, 0x02, 0x04};  // flag, 1920, 1080, correction
    expected.insert(expected.end(), tail.begin(), tail.end());
    ASSERT_EQ(expected.size(), kMouseSettingsWriteSize);
    EXPECT_EQ(Bytes(block.begin(), block.end()), expected);
}

TEST(MouseSettingsBlock, ReadBackDecodesTheFirst66BytesAndKeepsTheTailAside) {
    const MouseSettingsFields fields = sampleMouseFields();
    const MouseSettingsBlock written = encodeMouseBlock(fields);
    MouseSettingsReadBack readBack{};
    // The 66 written bytes fill the start of the larger read-back array, which starts zeroed from
    // its value initialisation.
    std::copy(written.begin(), written.end(), readBack.begin());
    // The tail means nothing to the host and must not disturb the fields.
    std::fill(readBack.begin() + MouseBlock::kReadOnlyTail, readBack.end(), 0xEE);
    EXPECT_EQ(decodeMouseBlock(readBack), fields);

    MouseSettingsFields full;
    full.firstByte = 3;
    // All-ones and high-bit words in the last stage and the width check that both bytes of each
    // 16-bit field survive the round trip, and that firstByte is carried too.
    full.stages[4] = {1, 1, 0xFFFF, 0x8001, 1, 2, 3};
    full.screenWidth = 0xFFFF;
    EXPECT_EQ(decodeMouseBlock(encodeMouseBlock(full)), full);
}

TEST(MouseSettingsBlock, SlotsAre128BytesApart) {
    EXPECT_EQ(mouseSlotOffset(0), 0);
    // Slot n starts at n times 128, so slot 3 is at 384 and slot 255 at 32640.
    EXPECT_EQ(mouseSlotOffset(3), 384);
    EXPECT_EQ(mouseSlotOffset(255), 32640);
    EXPECT_EQ(mousepadSlotOffset(2), 128);
}

TEST(MousepadSettingsBlock, EncodesHeldBytesAndGivesBackWhatWasRead) {
    MousepadSettingsFields f;
    f.slot = 2;
    f.modeCode = 0x21;
    f.light = 4;
    f.speedCode = 2;
    f.fx = 1;
    f.multiColor = 1;
    f.red = 0xAA;
    f.green = 0xBB;
    f.blue = 0xCC;
    for (std::size_t i = 0; i < f.kept.size(); ++i)
        f.kept[i] = static_cast<std::uint8_t>(0x90 + i);
    const MousepadSettingsBlock block = encodeMousepadBlock(f);
    // Nine one-byte fields in declaration order, from slot to blue, then the twelve kept bytes
    // copied unchanged: 21 bytes in all.
    const Bytes expected = {0x02, 0x21, 0x04, 0x02, 0x01, 0x01, 0xAA, 0xBB, 0xCC, 0x90, 0x91,
                            0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B};
    EXPECT_EQ(Bytes(block.begin(), block.end()), expected);
    // Decoding gives back every field, the slot and kept bytes included.
    EXPECT_EQ(decodeMousepadBlock(block), f);
}

TEST(ShootBlock, AShotIsSixEventsWithTheCorrectionInItsMoves) {
    // X 3 to the right, Y 12 down, pause 80.
    const Shot shot{false, 3, false, 12, 80};
    const ShotEvents events = encodeShot(shot);
    // Six events: a press and release pair, the X move carrying 3, the Y move carrying 12 with the
    // 80 pause in its first field, then two zero moves.
    const ShotEvents expected = {{
        {10, 1, true, 0x01},
        {0, 1, false, 0x01},
        {5, 4, false, 3},
        {80, 5, false, 12},
        {0, 4, false, 0},
        {0, 5, false, 0},
    }};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(decodeShot(events), shot);

    const Shot leftUp{true, 255, true, 1, 65535};
    // 255 and 65535 test the top of the 8- and 16-bit ranges; with both direction flags set, the
    // test checks the down flag on the X move and on the Y stop event.
    const ShotEvents moved = encodeShot(leftUp);
    EXPECT_TRUE(moved[ShotEvent::kMoveX].down);
    EXPECT_TRUE(moved[ShotEvent::kStopY].down);
    EXPECT_EQ(decodeShot(moved), leftUp);
}

TEST(ShootBlock, FourFullPatternsMake2920BytesWithTheirOffsets) {
    // Each pattern holds kShotsPerPattern shots of six events; even patterns set the first flag,
    // and each shot's X amount is its index.
    std::vector<MacroBlockMacro> patterns(kShootPatternCount);
    for (std::size_t p = 0; p < kShootPatternCount; ++p) {
        for (std::size_t b = 0; b < kShotsPerPattern; ++b) {
            const ShotEvents events =
                encodeShot({p % 2 == 0, static_cast<std::uint8_t>(b), true, 2, 40});
            patterns[p].insert(patterns[p].end(), events.begin(), events.end());
        }
    }
    const auto block = encodeShootBlock(patterns);
    ASSERT_TRUE(block);
    // An empty block is 40 bytes and each event adds four: 40 + 4 × 4 × 180 = 2920.
    ASSERT_EQ(block->size(), 2920u);
    EXPECT_EQ((*block)[0], 0xAA);
    EXPECT_EQ((*block)[1], 0x55);
    // Header: 0xAA 0x55, then the total size and the pattern count as little-endian words.
    EXPECT_EQ((*block)[2] | (*block)[3] << 8, 2920);
    EXPECT_EQ((*block)[4] | (*block)[5] << 8, 4);
    // Consecutive offsets differ by 724 = 4 + 180 × 4, the size of one pattern record; each record
    // starts with its event count, 180.
    const int offsets[] = {24, 748, 1472, 2196};
    for (std::size_t p = 0; p < 4; ++p) {
        const std::size_t at = MacroBlock::kOffsetTable + 2 * p;
        EXPECT_EQ((*block)[at] | (*block)[at + 1] << 8, offsets[p]) << "pattern " << p;
        const auto record = static_cast<std::size_t>(offsets[p]);
        EXPECT_EQ((*block)[record] | (*block)[record + 1] << 8, 180);
    }
    const auto decoded = decodeMacroBlock(*block);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, patterns);
}

TEST(ShootBlock, OnlyFourPatternsWithinSixteenBitFieldsAreEncoded) {
    // Only exactly kShootPatternCount patterns are accepted; three or five give no block.
    EXPECT_FALSE(encodeShootBlock(std::vector<MacroBlockMacro>(3)));
    EXPECT_FALSE(encodeShootBlock(std::vector<MacroBlockMacro>(5)));
    const auto empty = encodeShootBlock(std::vector<MacroBlockMacro>(4));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 40u);
    // 16 383 events in one pattern take the block past 65 535 bytes.
    std::vector<MacroBlockMacro> huge(4);
    huge[1].resize(16383);
    // 40 + 4 × 16383 = 65572, more than the size word can hold.
    EXPECT_FALSE(encodeShootBlock(huge));
}

}  // namespace
