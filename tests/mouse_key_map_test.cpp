// The mouse picture's eleven buttons tied to the keys of a mouse's own key code table.
#include <gtest/gtest.h>

#include <vector>

#include "mouse/mouse_key_map.h"

namespace {

using namespace qm::mouse;
constexpr std::uint8_t kNo = kNoMouseKey;

// Ten buttons in the firmware's order; no sensitivity-shift button.
const std::vector<std::uint8_t> kTenButtons = {
    0x10, 0x01, 0x00, 0x10, 0x02, 0x00, 0x10, 0x04, 0x00, 0x10, 0x08, 0x00, 0x10, 0x10, 0x00,
    0x13, 0x03, 0x00, 0x13, 0x01, 0x00, 0x13, 0x02, 0x00, 0x14, 0x78, 0x02, 0xA0, 0x1B, 0x00};

TEST(MouseKeyMap, EachButtonTakesTheFirstKeyWithItsCode) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;
        std::size_t keyCount;
        MouseKeyMap expected;
    };
    std::vector<std::uint8_t> twice = kTenButtons;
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
    std::vector<std::uint8_t> codes(3 * 200, 0x00);
    codes[3 * 0xAA] = 0x10;  // left button at key 170
    codes[3 * 0xAA + 1] = 0x01;
    codes[3 * 5] = 0x10;  // right button at key 5
    codes[3 * 5 + 1] = 0x02;
    const MouseKeyMap map = buildMouseKeyMap(codes, 200);
    EXPECT_EQ(map[0], kNo);
    EXPECT_EQ(map[1], 5);
    EXPECT_STREQ(mouseButtonTable()[10].nameId, "mouse_key_fire_key");
}

}  // namespace
