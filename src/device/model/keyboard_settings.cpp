/*
 * Maps the keyboard's profile records (LightInfo and the six SystemStages values) to and from the
 * fields of the device settings block. It also gives each setting a profile name and a range, so a
 * page or the command line can read or write one setting at a time. The stage values are stored in
 * the profile as three 32-bit words of two 16-bit halves each. A mode index passes through an
 * optional value list in both directions: keyboardModeCode on encode and keyboardModeIndex on
 * decode. kSettings is indexed by the enum's value, so its rows must stay in KeyboardSetting
 * order; the static_assert checks only the count.
 */
#include "device/model/keyboard_settings.h"

#include "platform/ascii_text.h"

#include <algorithm>

#include <string>

namespace qm {
namespace {

// low, high and pack split a word into its 16-bit halves and join them again: pack(0x0002, 0x0001)
// gives 0x00010002, and low and high of that give back 2 and 1.
std::uint16_t low(std::uint32_t word) {
    return static_cast<std::uint16_t>(word & 0xFFFF);
}
std::uint16_t high(std::uint32_t word) {
    return static_cast<std::uint16_t>(word >> 16);
}
std::uint32_t pack(std::uint16_t lowHalf, std::uint16_t highHalf) {
    return std::uint32_t{lowHalf} | std::uint32_t{highHalf} << 16;
}

// clang-format off
// Ranges the documentation gives; a byte's full range where it gives none. Repeat follows the
// system's keyboard repeat rate scale (0-31), RepeatDelay its four delays.
constexpr KeyboardSettingInfo kSettings[] = {
    {KeyboardSetting::SelectItem,        "SelectItem",        0, kKeyboardModeLimit - 1, true},
    {KeyboardSetting::Light,             "Light",             0, 4,   true},
    {KeyboardSetting::Speed,             "Speed",             0, 4,   true},
    {KeyboardSetting::Fx,                "Fx",                0, 1,   true},
    {KeyboardSetting::MultiColor,        "MultiColor",        0, 1,   true},
    {KeyboardSetting::Red,               "Red",               0, 255, true},
    {KeyboardSetting::Green,             "Green",             0, 255, true},
    {KeyboardSetting::Blue,              "Blue",              0, 255, true},
    {KeyboardSetting::ZZCCLedMode,       "ZZCCLedMode",       0, 255, true},
    {KeyboardSetting::CustomGroup,       "CustomGroup",       0, 255, true},
    {KeyboardSetting::Logoledmode,       "Logoledmode",       0, 255, true},
    {KeyboardSetting::Logoledlight,      "Logoledlight",      0, 255, true},
    {KeyboardSetting::Logoledspeed,      "Logoledspeed",      0, 255, true},
    {KeyboardSetting::LogoledMultiColor, "LogoledMultiColor", 0, 1,   true},
    {KeyboardSetting::LogoledColor,      "LogoledColor",      0, 255, true},
    {KeyboardSetting::Repeat,            "Repeat",            0, 31,  false},
    {KeyboardSetting::RepeatDelay,       "RepeatDelay",       0, 3,   false},
    {KeyboardSetting::Key6Flag,          "Key6Flag",          0, 1,   true},
    {KeyboardSetting::PollingRate,       "PollingRate",       0, 3,   true},
    {KeyboardSetting::WFlag,             "WFlag",             0, 1,   true},
    {KeyboardSetting::WinFlag,           "WinFlag",           0, 1,   true},
};
// clang-format on
static_assert(std::size(kSettings) == static_cast<std::size_t>(KeyboardSetting::Count));

// Gives the LightInfo byte that backs setting, or null for the six stage settings and Count. The
// two value functions below use that null to fall through to stageField.
std::uint8_t* lightField(KeyboardSetting setting, LightInfo& light) {
    switch (setting) {
        case KeyboardSetting::SelectItem:
            return &light.SelectItem;
        case KeyboardSetting::Light:
            return &light.Light;
        case KeyboardSetting::Speed:
            return &light.Speed;
        case KeyboardSetting::Fx:
            return &light.Fx;
        case KeyboardSetting::MultiColor:
            return &light.MultiColor;
        case KeyboardSetting::Red:
            return &light.Red;
        case KeyboardSetting::Green:
            return &light.Green;
        case KeyboardSetting::Blue:
            return &light.Blue;
        case KeyboardSetting::ZZCCLedMode:
            return &light.ZZCCLedMode;
        case KeyboardSetting::CustomGroup:
            return &light.CustomGroup;
        case KeyboardSetting::Logoledmode:
            return &light.Logoledmode;
        case KeyboardSetting::Logoledlight:
            return &light.Logoledlight;
        case KeyboardSetting::Logoledspeed:
            return &light.Logoledspeed;
        case KeyboardSetting::LogoledMultiColor:
            return &light.LogoledMultiColor;
        case KeyboardSetting::LogoledColor:
            return &light.LogoledColor;
        default:
            return nullptr;
    }
}

// Counterpart of lightField for the 16-bit stage fields; every light setting gets null here, so
// for Count both lookups fail.
std::uint16_t* stageField(KeyboardSetting setting, KeyboardSystemStages& stages) {
    switch (setting) {
        case KeyboardSetting::Repeat:
            return &stages.Repeat;
        case KeyboardSetting::RepeatDelay:
            return &stages.RepeatDelay;
        case KeyboardSetting::Key6Flag:
            return &stages.Key6Flag;
        case KeyboardSetting::PollingRate:
            return &stages.PollingRate;
        case KeyboardSetting::WFlag:
            return &stages.WFlag;
        case KeyboardSetting::WinFlag:
            return &stages.WinFlag;
        default:
            return nullptr;
    }
}

}  // namespace

// Word 0 carries Repeat in its low half and RepeatDelay in its high half, word 1 Key6Flag and
// PollingRate, and word 2 WFlag and WinFlag. toWords packs in the same order, so
// fromWords(s.toWords()) == s.
KeyboardSystemStages KeyboardSystemStages::fromWords(const SystemStageWords& words) {
    return {low(words[0]),  high(words[0]), low(words[1]),
            high(words[1]), low(words[2]),  high(words[2])};
}

SystemStageWords KeyboardSystemStages::toWords() const {
    return {pack(Repeat, RepeatDelay), pack(Key6Flag, PollingRate), pack(WFlag, WinFlag)};
}

// The index is first forced into 0..30, then looked up in modeValues when the list has entries.
// With the list {0, 5, 29}: index 1 sends 5, and index 2 reads 29 and sends kHostStreamedModeCode.
// Index 3 is past the list and sends entry 0, and a selectItem of 40 also becomes index 0.
std::uint8_t keyboardModeCode(int selectItem, std::span<const int> modeValues) {
    int index = selectItem;
    if (index < 0 || index >= kKeyboardModeLimit)
        index = 0;
    int value = index;
    if (!modeValues.empty()) {
        // An index past the list would read beyond it: entry 0 stands in.
        if (static_cast<std::size_t>(index) >= modeValues.size())
            index = 0;
        value = modeValues[static_cast<std::size_t>(index)];
    }
    // Values 29 and 30 leave as the same code, so a read-back cannot tell them apart.
    // decodeKeyboardSettings therefore keeps the current SelectItem when it sees this code.
    if (value == 29 || value == 30)
        return kHostStreamedModeCode;
    return static_cast<std::uint8_t>(value);
}

// Linear search: when the list holds a code twice, the lower index wins. When nothing matches, the
// code itself becomes the index and may be 31 or more; keyboardSettingValue clamps it when it is
// read.
int keyboardModeIndex(std::uint8_t code, std::span<const int> modeValues) {
    for (std::size_t i = 0; i < modeValues.size(); ++i)
        if (modeValues[i] == code)
            return static_cast<int>(i);
    return code;
}

KeyboardSettingsBlock encodeKeyboardSettings(const LightInfo& light,
                                             const KeyboardSystemStages& stages,
                                             std::span<const int> modeValues,
                                             std::uint8_t firstByte) {
    KeyboardSettingsFields f;
    f.firstByte = firstByte;
    f.modeCode = keyboardModeCode(light.SelectItem, modeValues);
    // Speed is stored inverted. With top T, speed s goes out as T - min(s, T), so speed 0 sends T
    // and speed T sends 0.
    f.light = light.Light;
    // A speed beyond the top (a hand-edited profile) goes out as the fastest, never wrapped.
    f.speedCode = static_cast<std::uint8_t>(kKeyboardSpeedTop -
                                            std::min<std::uint8_t>(light.Speed, kKeyboardSpeedTop));
    f.fx = light.Fx;
    f.multiColor = light.MultiColor;
    f.red = light.Red;
    f.green = light.Green;
    f.blue = light.Blue;
    f.zzccLedMode = light.ZZCCLedMode;
    // The stage fields are 16-bit in the records but one byte each in the block, and the cast
    // keeps the low byte. Repeat and RepeatDelay are not placed in the block at all.
    f.wFlag = static_cast<std::uint8_t>(stages.WFlag);
    f.key6Flag = static_cast<std::uint8_t>(stages.Key6Flag);
    f.winFlag = static_cast<std::uint8_t>(stages.WinFlag);
    f.pollingRate = static_cast<std::uint8_t>(stages.PollingRate);
    f.customGroup = light.CustomGroup;
    f.logoLedMode = light.Logoledmode;
    f.logoLedLight = light.Logoledlight;
    f.logoLedSpeed = light.Logoledspeed;
    f.logoLedMultiColor = light.LogoledMultiColor;
    f.logoLedColor = light.LogoledColor;
    // firstByte goes into the fields unchanged; encodeKeyboardBlock lays the fields out as bytes.
    return encodeKeyboardBlock(f);
}

DecodedKeyboardSettings decodeKeyboardSettings(const KeyboardSettingsBlock& block,
                                               std::span<const int> modeValues,
                                               const LightInfo& current,
                                               const KeyboardSystemStages& currentStages) {
    // The result starts as a copy of the current records, so every field the block does not carry
    // keeps its value.
    const KeyboardSettingsFields f = decodeKeyboardBlock(block);
    DecodedKeyboardSettings out{current, currentStages};
    LightInfo& light = out.light;
    if (f.modeCode != kHostStreamedModeCode)
        light.SelectItem = static_cast<std::uint8_t>(keyboardModeIndex(f.modeCode, modeValues));
    // The speed conversion below undoes the inversion made on encode, so any speed from 0 to the
    // top survives a write and a read-back. Speed 1 goes out as top - 1 and comes back as 1.
    light.Light = f.light;
    // The speed code counts down from the top; one above it has no speed to stand for.
    light.Speed = static_cast<std::uint8_t>(kKeyboardSpeedTop -
                                            std::min<std::uint8_t>(f.speedCode, kKeyboardSpeedTop));
    light.Fx = f.fx;
    light.MultiColor = f.multiColor;
    light.Red = f.red;
    light.Green = f.green;
    light.Blue = f.blue;
    light.ZZCCLedMode = f.zzccLedMode;
    light.CustomGroup = f.customGroup;
    light.Logoledmode = f.logoLedMode;
    light.Logoledlight = f.logoLedLight;
    light.Logoledspeed = f.logoLedSpeed;
    light.LogoledMultiColor = f.logoLedMultiColor;
    light.LogoledColor = f.logoLedColor;
    // Only three stage fields come from the block. PollingRate keeps the value passed in even
    // though encode sends it.
    out.stages.Key6Flag = f.key6Flag;
    out.stages.WinFlag = f.winFlag;
    out.stages.WFlag = f.wFlag;
    return out;
}

// An index outside the table, such as Count or a cast integer, gets entry 0 (SelectItem's info)
// instead of reading past the end. This works only while kSettings stays in enum order.
const KeyboardSettingInfo& keyboardSettingInfo(KeyboardSetting setting) {
    const auto i = static_cast<std::size_t>(setting);
    return kSettings[i < std::size(kSettings) ? i : 0];
}

// Scans the table in order and returns the first name that matches regardless of ASCII case; an
// unknown name gives nullopt.
std::optional<KeyboardSetting> keyboardSettingByName(std::string_view name) {
    for (const KeyboardSettingInfo& info : kSettings)
        if (equalsIgnoringAsciiCase(info.name, name))
            return info.setting;
    return std::nullopt;
}

// The records are copied because lightField and stageField take non-const references; the copies
// are only read. A setting with neither field reads 0 before the clamp. Examples: SelectItem
// stored as 40 reads back as 30, and Repeat stored as 50 reads back as 31.
int keyboardSettingValue(KeyboardSetting setting, const LightInfo& light,
                         const KeyboardSystemStages& stages) {
    LightInfo l = light;
    KeyboardSystemStages s = stages;
    const KeyboardSettingInfo& info = keyboardSettingInfo(setting);
    int value = 0;
    if (const std::uint8_t* field = lightField(setting, l))
        value = *field;
    else if (const std::uint16_t* field = stageField(setting, s))
        value = *field;
    return std::clamp(value, info.min, info.max);
}

// There is no clamp here: the cast keeps the low bits for the field's width, so 300 written to a
// byte field stores 44. A setting with neither field changes nothing.
void setKeyboardSettingValue(KeyboardSetting setting, int value, LightInfo& light,
                             KeyboardSystemStages& stages) {
    if (std::uint8_t* field = lightField(setting, light))
        *field = static_cast<std::uint8_t>(value);
    else if (std::uint16_t* field = stageField(setting, stages))
        *field = static_cast<std::uint16_t>(value);
}

}  // namespace qm
