// Key codes as the command line names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/key_code_names.h"
#include "keys/key_function_tables.h"
#include "keys/keyboard_key_table.h"

namespace qm::keys {
namespace {

// Macro indexes are list positions, so Walk is 0, fire is 1 and Twice is 2. The duplicate Twice at
// 3 has a name that would read back as 2.
const std::vector<std::string> kMacros{"Walk", "fire", "Twice", "Twice"};

struct NameCase {
    const char* text;
    KeyCode code;
};

class ParseKeyCodeTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParseKeyCodeTest, ReadsTheCode) {
    // Every byte starts at 0xEE, so a byte the parser failed to set would show in the comparison.
    KeyCode code{0xEE, 0xEE, 0xEE};
    std::string error;
    ASSERT_TRUE(ParseKeyCode(GetParam().text, kMacros, code, error)) << error;
    EXPECT_EQ(code, GetParam().code);
}

// Names match ignoring case and surrounding spaces; six hex digits, with or without 0x, are a raw
// code. Keyboard modifiers are OR-ed into the second byte: "Ctrl + Shift + Esc" gives 0x01|0x02 =
// 0x03 with 0x29, and "rctrl+ralt+del" gives 0x10|0x40 = 0x50. In "macro:fire:x5" the x changes
// the first byte to 0x71 and puts 5 in the third.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseKeyCodeTest,
    ::testing::Values(
        NameCase{"200005", {0x20, 0x00, 0x05}}, NameCase{"0x30cd00", {0x30, 0xCD, 0x00}},
        NameCase{"B", {0x20, 0x00, 0x05}}, NameCase{"b", {0x20, 0x00, 0x05}},
        NameCase{"F1", {0x20, 0x00, 0x3A}}, NameCase{"esc", {0x20, 0x00, 0x29}},
        NameCase{"Escape", {0x20, 0x00, 0x29}}, NameCase{" Space ", {0x20, 0x00, 0x2C}},
        NameCase{"page up", {0x20, 0x00, 0x4B}}, NameCase{"Page_Down", {0x20, 0x00, 0x4E}},
        NameCase{"1", {0x20, 0x00, 0x1E}}, NameCase{"backslash", {0x20, 0x00, 0x31}},
        NameCase{"xiegang", {0x20, 0x00, 0x31}},  // the language key's name
        NameCase{"Num +", {0x20, 0x00, 0x57}}, NameCase{"ctrl+c", {0x20, 0x01, 0x06}},
        NameCase{"Ctrl + Shift + Esc", {0x20, 0x03, 0x29}},
        NameCase{"rctrl+ralt+del", {0x20, 0x50, 0x4C}}, NameCase{"ctrl+num+", {0x20, 0x01, 0x57}},
        NameCase{"ctrl+-", {0x20, 0x01, 0x2D}}, NameCase{"ctrl", {0x20, 0x01, 0x00}},
        NameCase{"ctrl+shift", {0x20, 0x03, 0x00}}, NameCase{"RWin", {0x20, 0x80, 0x00}},
        NameCase{"media:play", {0x30, 0xCD, 0x00}},
        NameCase{"MEDIA: Volume Up", {0x30, 0xE9, 0x00}}, NameCase{"VolumeUp", {0x30, 0xE9, 0x00}},
        NameCase{"mouse:left", {0x10, 0x01, 0x00}}, NameCase{"mouse:middle", {0x10, 0x04, 0x00}},
        NameCase{"dpi:loop", {0x13, 0x03, 0x00}}, NameCase{"system:sleep", {0x40, 0x02, 0x00}},
        NameCase{"macro:fire", {0x70, 0x01, 0x00}}, NameCase{"macro:FIRE", {0x70, 0x01, 0x00}},
        NameCase{"macro:Twice", {0x70, 0x02, 0x00}}, NameCase{"macro:fire:3", {0x70, 0x01, 0x03}},
        NameCase{"macro:fire:x5", {0x71, 0x01, 0x05}}, NameCase{"FN", {0xA0, 0x01, 0x00}},
        NameCase{"m3", {0xD0, 0xA2, 0x03}}, NameCase{"off", {0x00, 0x00, 0x00}},
        NameCase{"lighting", {0xA0, 0x24, 0x00}}));

TEST(ParseKeyCode, ExplainsWhatItCannotRead) {
    struct ErrorCase {
        const char* text;
        const char* says;
    };
    // Each expected text only has to appear somewhere in the error, not be the whole error.
    const ErrorCase cases[] = {
        {"", "no key code"},
        {"foo", "unknown key name 'foo'"},
        {"2000051", "unknown key name '2000051'"},
        {"ctrl+foo", "unknown key name 'foo'"},
        {"hyper+c", "'hyper' is no modifier"},
        {"ctrl+", "unknown key name 'ctrl+'"},
        {"ctrl+VolumeUp", "'VolumeUp' is no keyboard key"},
        {"media:dance", "unknown media function 'dance'"},
        {"mouse:wheel", "unknown mouse function 'wheel'"},
        {"macro:Run", "no macro is named 'Run'"},
        {"macro:", "needs a macro name"},
        {"macro:fire:4", "'4' is no play mode"},
        {"macro:fire:x0", "'x0' is no play mode"},
        {"light:red", "unknown function class 'light'"},
    };
    for (const ErrorCase& c : cases) {
        KeyCode code{1, 2, 3};
        std::string error;
        EXPECT_FALSE(ParseKeyCode(c.text, kMacros, code, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
        // A failed parse leaves the code untouched.
        EXPECT_EQ(code, (KeyCode{1, 2, 3}));
    }
}

TEST(ParseKeyCode, ResolvesMacrosThroughACallback) {
    KeyCode code;
    std::string error;
    // The callback returns the index: 300 does not fit in a byte, so "big" is rejected, and an
    // empty callback makes every macro name fail.
    const MacroIndexFn lookup = [](std::string_view name) { return name == "big" ? 300 : 4; };
    ASSERT_TRUE(ParseKeyCode("macro:any", lookup, code, error));
    EXPECT_EQ(code, (KeyCode{0x70, 0x04, 0x00}));
    EXPECT_FALSE(ParseKeyCode("macro:big", lookup, code, error));
    EXPECT_FALSE(ParseKeyCode("macro:any", MacroIndexFn{}, code, error));
}

// Modifiers and key are joined with '+'. A code with no name, or whose name would read back as a
// different code, is written as six hex digits, such as macro 3 (a duplicate name) and macro 9
// (past the list).
TEST(KeyCodeName, WritesReadableNames) {
    const std::pair<KeyCode, const char*> cases[] = {
        {{0x20, 0x01, 0x06}, "Ctrl+C"},
        {{0x20, 0x03, 0x29}, "Ctrl+Shift+Esc"},
        {{0x20, 0x90, 0x04}, "RCtrl+RWin+A"},
        {{0x20, 0x02, 0x00}, "Shift"},
        {{0x20, 0x00, 0x36}, "Comma"},
        {{0x20, 0x00, 0x68}, "200068"},
        {{0x20, 0x00, 0x00}, "200000"},
        {{0x00, 0x00, 0x00}, "off"},
        {{0x30, 0xCD, 0x00}, "media:play"},
        {{0x10, 0x08, 0x00}, "mouse:back"},
        {{0x13, 0x01, 0x00}, "dpi:up"},
        {{0x40, 0x04, 0x00}, "system:wakeup"},
        {{0x70, 0x01, 0x00}, "macro:fire"},
        {{0x70, 0x03, 0x00}, "700300"},  // its name reads as macro 2
        {{0x70, 0x01, 0x02}, "macro:fire:2"},
        {{0x71, 0x01, 0x05}, "macro:fire:x5"},
        {{0x71, 0x01, 0x00}, "710100"},
        {{0x70, 0x09, 0x00}, "700900"},
        {{0xA0, 0x1B, 0x00}, "GM"},
        {{0xA0, 0x24, 0x00}, "Lighting"},  // the key at position 17, which has no row
        {{0x11, 0x34, 0x85}, "113485"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(KeyCodeName(code, kMacros), name);
}

// Whatever a code is named, the name reads back as the code.
TEST(KeyCodeName, ReadsBackAsTheSameCode) {
    // Collects every table code, every third byte under six modifier bytes, macros 0 to 5
    // including 4 and 5 past the list, an unknown class 0x14, and the disabled and lighting codes.
    std::vector<KeyCode> codes;
    for (const KeyboardKeyRow& row : kKeyboardKeys)
        codes.push_back(row.code);
    for (std::span<const FunctionRow> table :
         {std::span<const FunctionRow>(kMouseKeys), std::span<const FunctionRow>(kDpiFunctions),
          std::span<const FunctionRow>(kSystemKeys), std::span<const FunctionRow>(kMediaKeys)}) {
        for (const FunctionRow& row : table)
            codes.push_back(row.code);
    }
    for (std::uint8_t b1 : {0x00, 0x01, 0x11, 0x24, 0x80, 0xFF}) {
        for (int b2 = 0; b2 < 256; ++b2)
            codes.push_back({KeyType::Keyboard, b1, static_cast<std::uint8_t>(b2)});
    }
    for (int m = 0; m < 6; ++m)
        codes.push_back({KeyType::MacroPlay, static_cast<std::uint8_t>(m), 0});
    codes.push_back({0x14, 0x50, 0x02});
    codes.push_back(kDisabledKey);
    codes.push_back(kLightingKey);

    // The hex fallback is what lets nameless or ambiguous codes read back unchanged.
    for (const KeyCode& code : codes) {
        const std::string name = KeyCodeName(code, kMacros);
        KeyCode read;
        std::string error;
        ASSERT_TRUE(ParseKeyCode(name, kMacros, read, error)) << name << ": " << error;
        EXPECT_EQ(read, code) << name;
    }
}

}  // namespace
}  // namespace qm::keys
