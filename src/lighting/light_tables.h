// The lighting tables: colours, curves and the per-level values the effects look up. Each table
// is data in a file of its own; the lookups here keep every index inside its table, since levels
// and speeds come from files, profiles and device read-backs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/led_colour.h"

namespace qm::light {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

inline constexpr std::size_t kBasicColourCount = 4;
inline constexpr std::size_t kSpectrumSize = 192;
inline constexpr std::size_t kBreathingSize = 128;
inline constexpr std::size_t kWaveSize = 96;
inline constexpr std::size_t kPulseSize = 192;
inline constexpr std::size_t kLevelCount = 5;  // brightness and speed levels 0..4
inline constexpr int kTopLevel = static_cast<int>(kLevelCount) - 1;

// basic_colours.cpp: the four colours of the "basic" breathing and blink steps.
const std::array<Rgb, kBasicColourCount>& basicColours();
// colour_wheel.cpp: the colour wheel, six segments of 32 entries.
const std::array<Rgb, kSpectrumSize>& spectrumTable();
// breathing_curve.cpp: 64 rising values, then the same falling.
const std::array<std::uint8_t, kBreathingSize>& breathingCurve();
// wave_curve.cpp: the breathing curve's entries 16..63, then the same falling.
const std::array<std::uint8_t, kWaveSize>& waveCurve();
// pulse_curve.cpp: a quick rise, the breathing curve's fall, then dark.
const std::array<std::uint8_t, kPulseSize>& pulseCurve();
// brightness_levels.cpp: alpha of brightness levels 0..4.
const std::array<std::uint8_t, kLevelCount>& brightnessLevels();
// blink_periods.cpp: blink period of speed levels 0..4, in units of 200 ms.
const std::array<std::uint8_t, kLevelCount>& blinkPeriods();
inline constexpr int kBlinkPeriodUnitMs = 200;
// step_thresholds.cpp: passes of the lighting thread between two steps, by speed level 0..4:
// the slow table (on-board style effects) and the fast one (the keyboard, user spectrum steps).
const std::array<std::uint8_t, kLevelCount>& slowStepThresholds();
const std::array<std::uint8_t, kLevelCount>& fastStepThresholds();

// A level outside 0..4 looks up the nearest end of the table; the stored value stays as it is.
constexpr std::size_t levelIndex(int level) {
    return static_cast<std::size_t>(level < 0 ? 0 : (level > kTopLevel ? kTopLevel : level));
}

inline std::uint8_t brightnessOf(int level) {
    return brightnessLevels()[levelIndex(level)];
}
inline int blinkPeriodMs(int speed) {
    return blinkPeriods()[levelIndex(speed)] * kBlinkPeriodUnitMs;
}
// Colour indexes wrap around the wheel.
inline const Rgb& spectrumAt(std::size_t index) {
    return spectrumTable()[index % kSpectrumSize];
}
inline const Rgb& basicColourAt(std::size_t index) {
    return basicColours()[index % kBasicColourCount];
}

enum class Pace { Slow, Fast };
// The threshold of a speed level; a level above 4 gives 0: the step runs on every pass.
int stepThreshold(Pace pace, int speed);

// An LED colour from a table colour and an alpha.
constexpr LedColour withAlpha(const Rgb& rgb, std::uint8_t alpha) {
    return {rgb.red, rgb.green, rgb.blue, alpha};
}
// level x curve / 256: a curve value scaled to a brightness.
constexpr std::uint8_t scaled(std::uint8_t level, std::uint8_t curve) {
    return static_cast<std::uint8_t>((level * curve) >> 8);
}

}  // namespace qm::light
