// The lighting sections of a profile: on-board lighting, music lighting, per-LED effects,
// custom colours and custom effect steps. Byte records, their layout pinned by static_assert.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// On-board lighting ("LightInfo"), 19 bytes. Bytes 8-10 belong to the device object and never
// reach the file.
struct LightInfo {
    std::uint8_t SelectItem = 0;  // mode index in the mode list of "default_light.json"
    std::uint8_t Light = 0;       // brightness level
    std::uint8_t Speed = 0;       // speed level
    std::uint8_t Fx = 0;          // direction
    std::uint8_t MultiColor = 0;  // 0/1
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::array<std::uint8_t, 3> Unsaved{};
    std::uint8_t ZZCCLedMode = 0;
    std::uint8_t CustomGroup = 0;  // custom colour group
    std::uint8_t OldLedmode = 0;
    std::uint8_t Logoledmode = 0;
    std::uint8_t Logoledlight = 0;
    std::uint8_t Logoledspeed = 0;
    std::uint8_t LogoledMultiColor = 0;  // 0/1
    std::uint8_t LogoledColor = 0;

    bool operator==(const LightInfo&) const = default;
};
static_assert(sizeof(LightInfo) == 19);

// Music-reactive lighting ("AudioLightInfo"), 9 bytes.
struct AudioLightInfo {
    std::uint8_t AudioMode = 0;
    std::uint8_t BkColorR = 0;
    std::uint8_t BkColorG = 0;
    std::uint8_t BkColorB = 0;
    std::uint8_t FgColorR = 0;
    std::uint8_t FgColorG = 0;
    std::uint8_t FgColorB = 0;
    std::uint8_t SevenColorFlags = 0;  // key "7ColorFlags"
    std::uint8_t ColorTypeFlags = 0;   // 1: the page edits the foreground colour

    bool operator==(const AudioLightInfo&) const = default;
};
static_assert(sizeof(AudioLightInfo) == 9);

// One LED's own lighting ("LightList" element), laid out like LightInfo's first eleven bytes.
struct LedEffectRecord {
    std::uint8_t mode = 0;  // 0 breathing, 1 static, 2 blink, 3 spectrum, 4 off
    std::uint8_t brightness = 0;
    std::uint8_t speed = 0;
    std::uint8_t direction = 0;
    std::uint8_t multiColor = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::array<std::uint8_t, 2> unused{};
    std::uint8_t present = 0;  // 0 for a null element: the LED follows the mode
    std::array<std::uint8_t, 8> spare{};

    bool operator==(const LedEffectRecord&) const = default;
};
static_assert(sizeof(LedEffectRecord) == 19);

// A custom per-key colour; alpha is a brightness weight.
struct RgbaColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    bool operator==(const RgbaColor&) const = default;
};
static_assert(sizeof(RgbaColor) == 4);

// One step of a custom lighting effect (".light" file).
struct CustomEffectStep {
    std::uint8_t mode = 0;
    std::uint8_t brightness = 0;
    std::uint8_t speed = 0;
    std::uint8_t direction = 0;
    std::uint8_t multiColor = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::int32_t time = 0;   // milliseconds
    std::int32_t cycle = 0;  // cycle count

    bool operator==(const CustomEffectStep&) const = default;
};

}  // namespace qm
