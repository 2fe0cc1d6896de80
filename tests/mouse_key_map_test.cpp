// The mouse picture's eleven buttons tied to the keys of a mouse's own key code table.
#include <gtest/gtest.h>

#include <vector>

#include "keys/key_code.h"
#include "mouse/mouse_key_map.h"
#include "mouse/mouse_key_table.h"

namespace {

using namespace qm::mouse;
// Short name for the map value that marks a picture position with no key.
constexpr std::uint8_t kNo = kNoMouseKey;

// Ten buttons in the firmware's order; no sensitivity-shift button.
const std::vector<std::uint8_t> kTenButtons = {
    0x10, 0x01, 0x00, 0x10, 0x02, 0x00, 0x10, 0x04, 0x00, 0x10, 0x08, 0x00, 0x10, 0x10, 0x00,
    0x13, 0x03, 0x00, 0x13, 0x01, 0x00, 0x13, 0x02, 0x00, 0x14, 0x78, 0x02, 0xA0, 0x1B, 0x00};

// Each case gives the key code table, how many keys to scan and the expected key number for each
// of the eleven picture positions.
TEST(MouseKeyMap, EachButtonTakesTheFirstKeyWithItsCode) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;
        std::size_t keyCount;
        MouseKeyMap expected;
    };
    std::vector<std::uint8_t> twice = kTenButtons;
    // The extra right-button code at key 0 shifts every key by one, so right maps to key 0 and its
    // second copy, now at key 2, is ignored.
    twice.insert(twice.begin(), {0x10, 0x02, 0x00});  // right button first, and again at key 2
    const Case cases[] = {
        {"a mouse without a shift button: that position has no key",
         kTenButtons,
         10,
         {0, 1, 2, 4, 3, 6, 7, 5, 9, kNo, 8}},
        {"three keys: the others have none, not key 0",
         kTenButtons,
         3,
         {0, 1, 2, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
        {"a code twice: the first key", twice, 11, {1, 0, 3, 5, 4, 7, 8, 6, 10, kNo, 9}},
        {"a key count beyond the table", kTenButtons, 40, {0, 1, 2, 4, 3, 6, 7, 5, 9, kNo, 8}},
        {"no keys", {}, 0, {kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildMouseKeyMap(c.codes, c.keyCount), c.expected) << c.name;
}

TEST(MouseKeyMap, KeysFromTheNoKeyNumberOnAreNeverMapped) {
    // Two hundred zero codes with only two recognised button codes placed among them.
    std::vector<std::uint8_t> codes(3 * 200, 0x00);
    codes[3 * 0xAA] = 0x10;  // left button at key 170
    codes[3 * 0xAA + 1] = 0x01;
    codes[3 * 5] = 0x10;  // right button at key 5
    codes[3 * 5 + 1] = 0x02;
    const MouseKeyMap map = buildMouseKeyMap(codes, 200);
    // Left's code sits at key 170, at or past kNoMouseKey, so left gets no key while right keeps
    // key 5.
    EXPECT_EQ(map[0], kNo);
    EXPECT_EQ(map[1], 5);
    // Position 10 is the fire key in the button table.
    EXPECT_STREQ(mouseButtonTable()[10].nameId, "mouse_key_fire_key");
}

}  // namespace

namespace {

using qm::KeyAssignmentRecord;

// One record per picture position, both assignments set to that button's default code.
std::vector<KeyAssignmentRecord> defaultAssignments() {
    std::vector<KeyAssignmentRecord> list;
    for (std::size_t p = 0; p < kMouseButtonCount; ++p) {
        const qm::keys::KeyCode code = mouseButtonTable()[p].defaultCode;
        const auto position = static_cast<std::uint16_t>(p);
        list.push_back(
            {qm::keys::MakeAssignment(position, code), qm::keys::MakeAssignment(position, code)});
    }
    return list;
}

TEST(MouseKeyTable, MacrosAreRenumberedInOrderOfUseAndMissingOnesFallBack) {
    const MouseKeyMap map = buildMouseKeyMap(kTenButtons, 10);
    std::vector<KeyAssignmentRecord> list = defaultAssignments();
    list[0].current = qm::keys::MakeAssignment(0, {0x70, 3, 1});    // left: macro 3
    list[10].current = qm::keys::MakeAssignment(10, {0x71, 1, 5});  // fire: macro 1, repeated
    list[2].current = qm::keys::MakeAssignment(2, {0x70, 9, 0});    // middle: no macro 9
    list[9].current = qm::keys::MakeAssignment(9, {0x20, 0, 4});    // shift: no such button
    // With five macros known, macro 9 is out of range and the middle button falls back; macros 3
    // and 1 become device macros 0 and 1 in order of use, and the fire key's third byte 5 is kept.
    const auto built = buildMouseKeyTable(kTenButtons, 10, true, map, list, 5);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->usedMacros, (std::vector<int>{3, 1}));
    std::vector<std::uint8_t> expected = kTenButtons;
    expected[0] = 0x70;  // key 0: device macro 0
    expected[1] = 0;
    expected[2] = 1;
    // Fire is position 10, which the map ties to key 8, so its three bytes start at 24.
    expected[3 * 8] = 0x71;  // key 8 (fire): device macro 1
    expected[3 * 8 + 1] = 1;
    expected[3 * 8 + 2] = 5;
    EXPECT_EQ(built->table, expected);  // middle keeps its default, nothing for the shift button
}

TEST(MouseKeyTable, NothingIsBuiltWithoutTheWholeLayout) {
    const MouseKeyMap map = buildMouseKeyMap(kTenButtons, 10);
    const std::vector<KeyAssignmentRecord> list = defaultAssignments();
    // A false layout flag, a key count larger than the 30-byte table holds, or an empty table each
    // give no table.
    EXPECT_FALSE(buildMouseKeyTable(kTenButtons, 10, false, map, list, 0));
    EXPECT_FALSE(buildMouseKeyTable(kTenButtons, 11, true, map, list, 0));  // table too short
    EXPECT_FALSE(buildMouseKeyTable({}, 0, true, map, list, 0));
    // Default assignments reproduce the mouse's own table byte for byte.
    const auto same = buildMouseKeyTable(kTenButtons, 10, true, map, list, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->table, kTenButtons);
}

}  // namespace
