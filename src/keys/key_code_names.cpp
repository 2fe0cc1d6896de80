/*
 * Converts between key codes and the text names the command line uses, in both directions.
 * ParseKeyCode trims the text and tries these forms in order: six hex digits, a "prefix:name"
 * function (macro, or one of the media, mouse, dpi and system groups), the off names, the lighting
 * key, and finally a keyboard key with optional "+"-joined modifiers. Keyboard keys are resolved
 * against kKeyNames, the language-key ids of kKeyboardKeys and the alias table. KeyCodeName goes
 * the other way and falls back to KeyCodeHex whenever it finds no name; a macro name is returned
 * only after it parses back to the same code. All matching compares normalise output, so every
 * table except kKeyNames holds names already in lower case without blanks.
 */
#include "keys/key_code_names.h"

#include "platform/ascii_text.h"

#include <array>
#include <optional>

#include "keys/key_function_tables.h"
#include "keys/keyboard_key_table.h"

namespace qm::keys {
namespace {

// The name each row of kKeyboardKeys is written with, in row order.
// clang-format off
constexpr std::array<std::string_view, kKeyboardKeyRows> kKeyNames{
    "LCtrl", "LShift", "LAlt", "LWin", "RCtrl", "RShift", "RAlt", "RWin",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
    "Enter", "Esc", "BackSpace", "Tab", "Space", "-", "=", "[", "]", "Backslash", ";", "'", "`",
    "Comma", ".", "/", "CapsLock",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "Delete", "End", "PageDown",
    "Right", "Left", "Down", "Up",
    "NumLock", "Num/", "Num*", "Num-", "Num+", "NumEnter",
    "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9", "Num0", "Num.",
    "App", "K45", "K56", "K14", "K107", "K131", "K132", "K133", "K150", "K151", "K42",
    "LaunchApp2", "BrowserHome", "MediaPlayPause", "BrowserSearch", "LaunchMail", "VolumeUp",
    "VolumeMute", "MediaStop", "VolumeDown", "BrowserFavorites", "BrowserForward", "BrowserBack",
    "MediaPrevTrack", "MediaNextTrack", "Computer", "BrowserRefresh", "BrowserStop",
    "LaunchMediaSelect", "Power", "Sleep", "Wakeup",
    "M1", "M2", "M3", "M4", "M5", "FN", "GM",
};
// clang-format on

struct NameRow {
    // Must already be in normalised form (lower case, no blanks or underscores), because lookups
    // compare it unchanged against normalise's output.
    std::string_view name;
    // A row index into kKeyNames and kKeyboardKeys, or into a FunctionGroup's rows when the entry
    // is a group alias; it is not range-checked where it is used.
    int row;
};

// Other common names of keyboard rows.
constexpr NameRow kKeyAliases[] = {
    {"ctrl", 0},          {"control", 0},      {"shift", 1},         {"alt", 2},
    {"win", 3},           {"super", 3},        {"meta", 3},          {"gui", 3},
    {"altgr", 6},         {"rsuper", 7},       {"rmeta", 7},         {"escape", 45},
    {"return", 44},       {"del", 79},         {"ins", 76},          {"pgup", 78},
    {"pgdn", 81},         {"pagedn", 81},      {"caps", 60},         {"prtsc", 73},
    {"print", 73},        {"sysrq", 73},       {"minus", 49},        {"equal", 50},
    {"equals", 50},       {"leftbracket", 51}, {"rightbracket", 52}, {"semicolon", 54},
    {"apostrophe", 55},   {"quote", 55},       {"grave", 56},        {"backtick", 56},
    {"period", 58},       {"dot", 58},         {"slash", 59},        {"menu", 103},
    {"application", 103}, {"numdecimal", 102}, {"numdot", 102},      {"break", 75},
};

// Maps a normalised modifier word to the mask that parseKeyboard ORs into the b1 byte of a
// keyboard code.
struct ModifierName {
    std::string_view name;
    std::uint8_t bit;
};

// Several spellings share one bit, and names without a side prefix mean the left-hand key, so
// "ctrl" and "lctrl" give the same bit.
constexpr ModifierName kModifierNames[] = {
    {"ctrl", ModifierBit::LeftCtrl},    {"control", ModifierBit::LeftCtrl},
    {"lctrl", ModifierBit::LeftCtrl},   {"shift", ModifierBit::LeftShift},
    {"lshift", ModifierBit::LeftShift}, {"alt", ModifierBit::LeftAlt},
    {"lalt", ModifierBit::LeftAlt},     {"win", ModifierBit::LeftWin},
    {"lwin", ModifierBit::LeftWin},     {"super", ModifierBit::LeftWin},
    {"meta", ModifierBit::LeftWin},     {"gui", ModifierBit::LeftWin},
    {"rctrl", ModifierBit::RightCtrl},  {"rshift", ModifierBit::RightShift},
    {"ralt", ModifierBit::RightAlt},    {"altgr", ModifierBit::RightAlt},
    {"rwin", ModifierBit::RightWin},    {"rsuper", ModifierBit::RightWin},
    {"rmeta", ModifierBit::RightWin},
};

// How KeyCodeName writes each modifier bit, in bit order.
constexpr std::array<std::string_view, 8> kModifierOutput{"Ctrl",  "Shift",  "Alt",  "Win",
                                                          "RCtrl", "RShift", "RAlt", "RWin"};

// A group of "prefix:name" functions: names are rows of a function table, in the table's order.
struct FunctionGroup {
    // Compared with the normalised text before the colon, so it must be lower case.
    std::string_view prefix;
    // Row i pairs with names[i]; KeyCodeName searches these rows to find a code's name.
    std::span<const FunctionRow> rows;
    std::span<const std::string_view> names;  // one per row, the first written back
    // Extra spellings only: they are read but never written back.
    std::span<const NameRow> aliases;
};

// Entry i names row i of kMediaKeys; the static_asserts below keep the two counts equal.
constexpr std::string_view kMediaNames[] = {
    "player",  "play",      "stop",   "prev",     "next",       "voldown",
    "volup",   "mute",      "home",   "refresh",  "webstop",    "back",
    "forward", "favorites", "search", "computer", "calculator", "mail"};
// Each alias points at a row of kMediaNames, e.g. "playpause" reads as row 1, "play".
constexpr NameRow kMediaAliases[] = {{"playpause", 1},   {"previous", 3}, {"volumedown", 5},
                                     {"volumeup", 6},    {"browser", 8},  {"webhome", 8},
                                     {"mycomputer", 15}, {"calc", 16},    {"email", 17}};
constexpr std::string_view kMouseNames[] = {"left", "middle", "right", "forward", "back"};
constexpr std::string_view kDpiNames[] = {"up", "down", "loop"};
// "cycle" reads as row 2, the same code as "loop".
constexpr NameRow kDpiAliases[] = {{"cycle", 2}};
constexpr std::string_view kSystemNames[] = {"power", "sleep", "wakeup"};
// "wake" reads as row 2, the same code as "wakeup".
constexpr NameRow kSystemAliases[] = {{"wake", 2}};

// KeyCodeName searches the groups in this order, and the first group whose table holds the code
// supplies the name.
const FunctionGroup kGroups[] = {
    {"media", kMediaKeys, kMediaNames, kMediaAliases},
    {"mouse", kMouseKeys, kMouseNames, {}},
    {"dpi", kDpiFunctions, kDpiNames, kDpiAliases},
    {"system", kSystemKeys, kSystemNames, kSystemAliases},
};
// These checks let parseGroup and KeyCodeName index names with any row of the table, and the
// reverse, without going out of range.
static_assert(std::size(kMediaNames) == std::tuple_size_v<decltype(kMediaKeys)>);
static_assert(std::size(kMouseNames) == std::tuple_size_v<decltype(kMouseKeys)>);
static_assert(std::size(kDpiNames) == std::tuple_size_v<decltype(kDpiFunctions)>);
static_assert(std::size(kSystemNames) == std::tuple_size_v<decltype(kSystemKeys)>);

// Compared with the normalised prefix when parsing, and written before the ":" by KeyCodeName.
constexpr std::string_view kMacroPrefix = "macro";

// Both macro types carry the macro's list index in b1, which KeyCodeName uses to look up the name.
bool isMacroType(std::uint8_t type) {
    return type == KeyType::MacroPlay || type == KeyType::MacroRepeat;
}
// Any of these names reads as kDisabledKey; KeyCodeName writes only the first one.
constexpr std::string_view kOffNames[] = {"off", "disabled", "none"};

// Lower case without blanks and underscores: "Page Up", "page_up" and "PAGEUP" are one name.
std::string normalise(std::string_view name) {
    // Builds a new string in which each kept character is passed through foldAscii; spaces, tabs
    // and underscores are dropped. For example "Page Up" becomes "pageup", and text made only of
    // blanks becomes empty.
    std::string text;
    for (char c : name) {
        if (c != ' ' && c != '_' && c != '\t')
            text += foldAscii(c);
    }
    return text;
}

// Strips spaces and tabs from the two ends only; inner blanks stay, and underscores are kept,
// unlike in normalise.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Gives 0-15 for a hex digit in either case, and -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = foldAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Accepts exactly six hex digits, with an optional "0x" prefix that is removed only when the whole
// text is eight characters long; "0x200005" and "200005" give the same value. Because ParseKeyCode
// tries this first, any six-hex-digit text is read as a code, never as a key name.
std::optional<KeyCode> parseHex(std::string_view text) {
    if (text.size() == 8 && text[0] == '0' && foldAscii(text[1]) == 'x')
        text.remove_prefix(2);
    if (text.size() != 6)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit shifts the earlier ones up by four bits, so six digits give at most 0xFFFFFF.
        value = value << 4 | digit;
    }
    return UnpackKeyCode(value);
}

// The keyboard row of a key name: its written name, its language key's name or an alias.
int keyRowOf(std::string_view name) {
    const std::string wanted = normalise(name);
    // Text made only of blanks or underscores is no key, so an empty part between two "+" signs
    // never matches a row.
    if (wanted.empty())
        return -1;
    for (std::size_t row = 0; row < kKeyNames.size(); ++row) {
        // The written name is normalised on every comparison, so "BackSpace" compares as
        // "backspace" and "Num/" as "num/".
        if (normalise(kKeyNames[row]) == wanted)
            return static_cast<int>(row);
    }
    constexpr std::string_view kTextIdPrefix = "keyboard_key_";
    for (std::size_t row = 0; row < kKeyboardKeys.size(); ++row) {
        std::string_view id = kKeyboardKeys[row].textId;
        // Ids without the "keyboard_key_" prefix are skipped; for the others, only the part after
        // the prefix is compared.
        if (id.starts_with(kTextIdPrefix) && normalise(id.substr(kTextIdPrefix.size())) == wanted)
            return static_cast<int>(row);
    }
    // Alias names are stored already normalised, so they are compared directly.
    for (const NameRow& alias : kKeyAliases) {
        if (alias.name == wanted)
            return alias.row;
    }
    return -1;
}

// Returns the bit of the first spelling equal to the normalised name, or nullopt when no spelling
// matches, including for empty text.
std::optional<std::uint8_t> modifierBitOf(std::string_view name) {
    const std::string wanted = normalise(name);
    for (const ModifierName& modifier : kModifierNames) {
        if (modifier.name == wanted)
            return modifier.bit;
    }
    return std::nullopt;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// A key or modifiers joined with "+", read from the left: each part before a "+" is a modifier
// until the rest is a key name (so "ctrl+num+" is Ctrl with the keypad's plus).
bool parseKeyboard(std::string_view text, KeyCode& code, std::string& error) {
    std::uint8_t modifiers = 0;
    std::string_view rest = text;
    for (;;) {
        const int row = keyRowOf(rest);
        if (row >= 0) {
            const KeyCode key = kKeyboardKeys[static_cast<std::size_t>(row)].code;
            // Only Keyboard-type codes take modifiers; a row of any other type gives an error when
            // at least one modifier came before it.
            if (modifiers != 0 && key.type != KeyType::Keyboard) {
                error = quoted(trim(rest)) + " is no keyboard key and takes no modifiers";
                return false;
            }
            // The modifier bits are ORed with the bits the row already has in b1, so repeating a
            // modifier, as in "ctrl+lctrl+c", changes nothing.
            code = {key.type, static_cast<std::uint8_t>(key.b1 | modifiers), key.b2};
            return true;
        }
        const std::size_t plus = rest.find('+');
        // Parsing ends when no "+" is left or when the "+" is the last character, so "ctrl+" is
        // reported as an unknown key name.
        if (plus == std::string_view::npos || plus + 1 == rest.size()) {
            error = "unknown key name " + quoted(trim(rest)) +
                    " (give a key such as A, F1, Esc or ctrl+c, media:play, mouse:left, "
                    "dpi:up, system:sleep, macro:NAME, off, or six hex digits such as 200005)";
            return false;
        }
        const std::string_view part = trim(rest.substr(0, plus));
        const auto bit = modifierBitOf(part);
        if (!bit) {
            error =
                quoted(part) + " is no modifier (ctrl, shift, alt, win, rctrl, rshift, ralt, rwin)";
            return false;
        }
        modifiers |= *bit;
        // The rest keeps any leading blanks; keyRowOf and modifierBitOf normalise them away.
        rest = rest.substr(plus + 1);
    }
}

// Tries the group's own names first, then its aliases. On failure the message lists only the own
// names, joined with ", ". For example "media:Play Pause" normalises to "playpause" and reaches
// alias row 1.
bool parseGroup(const FunctionGroup& group, std::string_view name, KeyCode& code,
                std::string& error) {
    const std::string wanted = normalise(name);
    for (std::size_t row = 0; row < group.names.size(); ++row) {
        if (group.names[row] == wanted) {
            code = group.rows[row].code;
            return true;
        }
    }
    for (const NameRow& alias : group.aliases) {
        if (alias.name == wanted) {
            // The alias row must lie within group.rows; nothing here checks it.
            code = group.rows[static_cast<std::size_t>(alias.row)].code;
            return true;
        }
    }
    error = "unknown " + std::string(group.prefix) + " function " + quoted(name) + " (";
    for (std::size_t row = 0; row < group.names.size(); ++row) {
        error += row == 0 ? "" : ", ";
        error += group.names[row];
    }
    error += ")";
    return false;
}

// The play of a macro: ":0" to ":3" a play mode, ":xN" N repeats (1-255).
bool parseMacroPlay(std::string_view text, KeyCode& code) {
    if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + kMacroPlayModes) {
        code = {KeyType::MacroPlay, code.b1, static_cast<std::uint8_t>(text[0] - '0')};
        return true;
    }
    if (text.size() < 2 || text.size() > 4 || foldAscii(text[0]) != 'x' ||
        text.find_first_not_of("0123456789", 1) != std::string_view::npos)
        return false;
    // The digit-only check above means stoi never sees a non-number, and the length limit keeps
    // the value small.
    const int count = std::stoi(std::string(text.substr(1)));
    if (count < 1 || count > 0xFF)
        return false;
    code = {KeyType::MacroRepeat, code.b1, static_cast<std::uint8_t>(count)};
    return true;
}

// The whole name is looked up first, so a macro really named "intro:2" stays itself. Only when
// that lookup fails is the name split at its last colon into a base and a suffix. Trace:
// "boss:x3", with "boss" at index 4, gives MacroRepeat, b1 4, b2 3.
bool parseMacro(std::string_view name, const MacroIndexFn& macroIndex, KeyCode& code,
                std::string& error) {
    if (name.empty()) {
        error = "macro: needs a macro name";
        return false;
    }
    // An empty lookup function counts as knowing no macro, which gives -1.
    int index = macroIndex ? macroIndex(name) : -1;
    // A name of its own first; else "NAME:MODE" or "NAME:xCOUNT".
    KeyCode play{KeyType::MacroPlay, 0, 0};
    const std::size_t colon = name.rfind(':');
    if (index < 0 && colon != std::string_view::npos && colon > 0) {
        const std::string_view suffix = trim(name.substr(colon + 1));
        const std::string_view base = trim(name.substr(0, colon));
        const int baseIndex = macroIndex ? macroIndex(base) : -1;
        // A bad suffix is reported only when the base is a known macro; otherwise the text falls
        // through to "no macro is named" with the full name.
        if (baseIndex >= 0) {
            if (!parseMacroPlay(suffix, play)) {
                error = "macro " + quoted(base) + ": " + quoted(suffix) +
                        " is no play mode (0-3) or repeat count (x1-x255)";
                return false;
            }
            index = baseIndex;
            name = base;
        }
    }
    if (index < 0) {
        error = "no macro is named " + quoted(name);
        return false;
    }
    // The index must fit the one-byte b1, so only 0-255 are accepted.
    if (index > 0xFF) {
        error = "macro " + quoted(name) + " is beyond the 256 macros a key can name";
        return false;
    }
    code = {play.type, static_cast<std::uint8_t>(index), play.b2};
    return true;
}

// Walks bits 0-7 in order and joins the names of the set bits with "+". For example b1 0x03 gives
// "Ctrl+Shift", and 0 gives an empty string.
std::string modifierNames(std::uint8_t modifiers) {
    std::string text;
    for (std::size_t bit = 0; bit < kModifierOutput.size(); ++bit) {
        if ((modifiers & (1u << bit)) == 0)
            continue;
        if (!text.empty())
            text += '+';
        text += kModifierOutput[bit];
    }
    return text;
}

}  // namespace

// Two passes make an exact match win over an earlier entry that differs only in case: with
// {"Boss", "boss"}, looking up "boss" gives 1, not 0. An empty list gives -1.
int FindMacroIndex(std::span<const std::string> macroNames, std::string_view name) {
    for (std::size_t i = 0; i < macroNames.size(); ++i) {
        if (macroNames[i] == name)
            return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < macroNames.size(); ++i) {
        if (equalsIgnoringAsciiCase(macroNames[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

bool ParseKeyCode(std::string_view text, const MacroIndexFn& macroIndex, KeyCode& code,
                  std::string& error) {
    text = trim(text);
    if (text.empty()) {
        error = "no key code given";
        return false;
    }
    if (const auto hex = parseHex(text)) {
        code = *hex;
        return true;
    }
    // Only the first colon splits the text, so in "macro:a:x2" the prefix is "macro" and the rest
    // "a:x2" goes to parseMacro. Any text containing a colon is parsed as a function and never as
    // a keyboard key.
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        const std::string prefix = normalise(text.substr(0, colon));
        const std::string_view name = trim(text.substr(colon + 1));
        if (prefix == kMacroPrefix)
            return parseMacro(name, macroIndex, code, error);
        for (const FunctionGroup& group : kGroups) {
            if (prefix == group.prefix)
                return parseGroup(group, name, code, error);
        }
        error = "unknown function class " + quoted(text.substr(0, colon)) +
                " (media, mouse, dpi, system, macro)";
        return false;
    }
    for (std::string_view off : kOffNames) {
        if (normalise(text) == off) {
            code = kDisabledKey;
            return true;
        }
    }
    // Checked before keyboard names, so the lighting key's name always gives kLightingKey.
    if (normalise(text) == normalise(kLightingKeyName)) {
        code = kLightingKey;
        return true;
    }
    return parseKeyboard(text, code, error);
}

bool ParseKeyCode(std::string_view text, std::span<const std::string> macroNames, KeyCode& code,
                  std::string& error) {
    // Adapts the macro list into a lookup function that captures the span by value; the function
    // is used only during this call.
    return ParseKeyCode(
        text, [macroNames](std::string_view name) { return FindMacroIndex(macroNames, name); },
        code, error);
}

// Tries the forms in order: disabled, Keyboard with modifiers or a key, macro, the function
// groups, lighting, then Special and MKey rows; anything left over is written as hex. A Keyboard
// code with b1 and b2 both 0 falls through to the later checks.
std::string KeyCodeName(KeyCode code, std::span<const std::string> macroNames) {
    if (code == kDisabledKey)
        return std::string(kOffNames[0]);
    if (code.type == KeyType::Keyboard && (code.b1 != 0 || code.b2 != 0)) {
        std::string name = modifierNames(code.b1);
        // A code with modifiers and no key is written as the modifiers alone, e.g. b1 0x01 and b2
        // 0 give "Ctrl".
        if (code.b2 == 0)
            return name;
        // Modifier usages map to rows 0-7, which the check below refuses, so such a b2 is written
        // as hex.
        const int row = KeyboardRowForUsage(code.b2);
        if (row >= kFirstPlainKeyRow) {
            if (!name.empty())
                name += '+';
            return name + std::string(kKeyNames[static_cast<std::size_t>(row)]);
        }
        return KeyCodeHex(code);
    }
    // A macro index beyond the list skips this branch and is handled by the later checks, ending
    // in hex when none match.
    if (isMacroType(code.type) && code.b1 < macroNames.size()) {
        const std::string& macro = macroNames[code.b1];
        std::string name = std::string(kMacroPrefix) + ":" + macro;
        if (code.type == KeyType::MacroRepeat)
            name += ":x" + std::to_string(code.b2);
        else if (code.b2 != 0)
            name += ":" + std::to_string(code.b2);
        // Only a name that reads back as this code (not an earlier macro of the same name).
        KeyCode back;
        std::string error;
        // A name with blanks at either end would be trimmed when it is read back, and an exact
        // duplicate earlier in the list would take the index, so both cases fall back to hex.
        if (!trim(macro).empty() && trim(macro) == macro &&
            ParseKeyCode(name, macroNames, back, error) && back == code)
            return name;
        return KeyCodeHex(code);
    }
    // The first group whose table holds the code names it as "prefix:name".
    for (const FunctionGroup& group : kGroups) {
        const int row = FindFunctionRow(group.rows, code);
        if (row >= 0)
            return std::string(group.prefix) + ":" +
                   std::string(group.names[static_cast<std::size_t>(row)]);
    }
    if (code == kLightingKey)
        return std::string(kLightingKeyName);
    // Looked up by exact code among the kKeyboardKeys rows, and named with the kKeyNames entry of
    // the first matching row.
    if (code.type == KeyType::Special || code.type == KeyType::MKey) {
        const int row = KeyboardRowForCode(code);
        if (row >= 0)
            return std::string(kKeyNames[static_cast<std::size_t>(row)]);
    }
    // Hex is what parseHex reads back, so the result always parses to the same code.
    return KeyCodeHex(code);
}

}  // namespace qm::keys
