// The macro block's bytes, the events' JSON form and the capacity check.
#include <gtest/gtest.h>

#include <vector>

#include "macros/macro_block_plan.h"
#include "macros/macro_event.h"
#include "protocol/macro_block.h"

namespace {

using namespace qm;
using Bytes = std::vector<std::uint8_t>;

// Turns one of this file's JSON literals into a value for readMacroEvent; every literal here is
// well-formed.
Json::Value parse(const char* text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

TEST(MacroBlock, OneMacroOfThreeEventsHasItsGoldenBytes) {
    // Block events are {delay, type, press, button}, each written as four bytes: the delay
    // little-endian, the type with bit 0x80 set for a press, then the button, so {50, 10, true, 4}
    // becomes 32 00 8A 04 and {0x1234, 1, true, 2} becomes 34 12 81 02.
    const MacroBlockMacro macro = {{50, 10, true, 4}, {0, 10, false, 4}, {0x1234, 1, true, 2}};
    const auto block = encodeMacroBlock(std::vector<MacroBlockMacro>{macro});
    ASSERT_TRUE(block);
    // The length 0x22 = 34 is the 16-byte header, one 2-byte offset, the 4-byte event count and
    // three 4-byte events: 16 + 2 + 4 + 12.
    const Bytes expected = {0xAA, 0x55, 0x22, 0x00, 0x01, 0x00,  // signature, 34, 1 macro
                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  // reserved
                            0x12, 0x00,              // macro 0 at 18
                            0x03, 0x00, 0x00, 0x00,  // 3 events
                            0x32, 0x00, 0x8A, 0x04, 0x00, 0x00, 0x0A, 0x04, 0x34, 0x12, 0x81, 0x02};
    EXPECT_EQ(*block, expected);
    const auto decoded = decodeMacroBlock(*block);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, std::vector<MacroBlockMacro>{macro});
}

TEST(MacroBlock, OffsetsFollowEachRecordAndAnEmptyMacroTakesItsRecord) {
    const std::vector<MacroBlockMacro> macros = {{{1, 10, true, 4}}, {}, {{2, 9, false, 1}}};
    const auto block = encodeMacroBlock(macros);
    ASSERT_TRUE(block);
    const std::size_t counts[] = {1, 0, 1};
    // Each macro costs a 2-byte offset and a 4-byte count, plus 4 bytes per event, so the counts
    // {1, 0, 1} give 42, the length the encoder produced.
    EXPECT_EQ(block->size(), macroBlockLength(counts));
    EXPECT_EQ(block->size(), 16u + 6 * 3 + 4 * 2);
    // Offsets 22, 30, 34: header and table, then 4 + 4, then 4.
    EXPECT_EQ((*block)[16], 22);
    // Only the low byte of each little-endian offset is checked, since all three are below 256.
    EXPECT_EQ((*block)[18], 30);
    EXPECT_EQ((*block)[20], 34);
    EXPECT_EQ(*decodeMacroBlock(*block), macros);
    // A block cut short or with another signature is not read.
    EXPECT_FALSE(decodeMacroBlock(std::span(*block).first(block->size() - 1)));
    Bytes wrong = *block;
    // Changing the first byte breaks the AA 55 signature.
    wrong[0] = 0x55;
    EXPECT_FALSE(decodeMacroBlock(wrong));
}

TEST(MacroBlock, EventsAreReadBoundedAndWrittenWithAStringDelay) {
    struct Case {
        const char* json;
        MacroBlockEvent block;
    };
    const Case cases[] = {
        {R"({"Type":10,"Button":4,"Action":"down","Delay":"50"})", {50, 10, true, 4}},
        {R"({"Type":10,"Button":4,"Action":"up","Delay":0})", {0, 10, false, 4}},
        {R"({"Type":9,"Button":1,"Action":"down"})", {0, 9, true, 1}},  // no delay
        {R"({"Type":1,"Button":2,"Action":"Down","Delay":"x5"})", {0, 1, false, 2}},
        {R"({"Type":1,"Button":2,"Action":"up","Delay":" 12ms"})", {12, 1, false, 2}},
        {R"({"Type":1,"Button":2,"Action":"up","Delay":"70000"})", {65535, 1, false, 2}},
        {R"({"Type":1,"Button":2,"Action":"up","Delay":"-5"})", {0, 1, false, 2}},
        {R"({"Type":1,"Button":2,"Action":"up","Delay":"99999999999999999999"})",
         {65535, 1, false, 2}},
        {R"({"Type":1,"Button":2,"Action":"up","Delay":1e30})", {0, 1, false, 2}},
        {R"({"Type":138,"Button":260,"Action":"down","Delay":"1"})", {1, 10, true, 4}},  // masked
        {R"({"Type":"10","Button":[4],"Action":1,"Delay":{}})", {0, 0, false, 0}},
    };
    for (const Case& c : cases) {
        // Fields of the wrong JSON type read as zero. A string Delay is read up to its first
        // non-digit after leading spaces and held to 0..65535, while a numeric Delay out of range
        // reads as 0. Only the exact word "down" is a press. Type 138 and Button 260 become 10 and
        // 4: 0x8A without its top bit, and 260 mod 256.
        const macros::MacroEvent event = macros::readMacroEvent(parse(c.json));
        EXPECT_EQ(macros::toBlockEvent(event), c.block) << c.json;
        // Writing an event and reading it back must give the same event in every case.
        EXPECT_EQ(macros::readMacroEvent(macros::writeMacroEvent(event)), event) << c.json;
    }
    // MacroEvent is {type, button, press, delay}, an order unlike the block event's.
    const Json::Value written = macros::writeMacroEvent({10, 4, true, 50});
    EXPECT_EQ(written["Delay"], Json::Value("50"));
    EXPECT_EQ(written["Action"], Json::Value("down"));

    std::array<std::uint8_t, 4> bytes{};
    encodeMacroEvent({50, 10, true, 4}, bytes);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x32, 0x00, 0x8A, 0x04}));
}

TEST(MacroBlock, OverflowCountsTheEventsToRemove) {
    struct Case {
        std::uint64_t length;
        std::uint32_t capacity;
        std::uint64_t over;
    };
    const Case cases[] = {
        {300, 256, 12}, {182, 128, 14}, {256, 256, 0}, {257, 256, 1}, {34, 0, 9}, {0, 0, 0},
    };
    // None is needed when the length fits, even exactly (256 in 256), and a single byte over
    // already needs one event removed.
    for (const Case& c : cases)
        EXPECT_EQ(macroOverflowEvents(c.length, c.capacity), c.over)
            << c.length << " in " << c.capacity;
    // Checked against the same 12 as the first case above.
    EXPECT_EQ(macros::macroBlockOverflow(300, 2 * kMacroMemoryUnit), 12);
}

}  // namespace
