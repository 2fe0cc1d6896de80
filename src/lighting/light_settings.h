// The lighting settings an engine renders: the device's mode and the values its steps read.
#pragma once

#include <cstdint>

#include "lighting/light_tables.h"
#include "profile/lighting_records.h"

namespace qm::light {

struct LightSettings {
    std::uint8_t mode = 0;
    std::uint8_t level = 0;      // brightness level 0..4 (looked up clamped)
    std::uint8_t speed = 0;      // speed level 0..4 (looked up clamped)
    std::uint8_t direction = 0;  // 0 backward, anything else forward
    std::uint8_t colourful = 0;  // 1: colours from the spectrum, 0: the fixed colour
    Rgb colour;
    // The keyboard's static preset (mode 17): 1, 2, 3 or anything else.
    std::uint8_t preset = 0;

    bool operator==(const LightSettings&) const = default;
};

// The on-board lighting of a profile; the preset is the record's first unsaved byte.
inline LightSettings settingsFrom(const LightInfo& info) {
    LightSettings s;
    s.mode = info.SelectItem;
    s.level = info.Light;
    s.speed = info.Speed;
    s.direction = info.Fx;
    s.colourful = info.MultiColor;
    s.colour = {info.Red, info.Green, info.Blue};
    s.preset = info.Unsaved[0];
    return s;
}

// info with the lighting fields of s (settings given from outside, such as synchronised
// lighting); the rest of the record stays.
inline LightInfo lightInfoWith(LightInfo info, const LightSettings& s) {
    info.SelectItem = s.mode;
    info.Light = s.level;
    info.Speed = s.speed;
    info.Fx = s.direction;
    info.MultiColor = s.colourful;
    info.Red = s.colour.red;
    info.Green = s.colour.green;
    info.Blue = s.colour.blue;
    return info;
}

}  // namespace qm::light
