#include "lighting/mode_programs.h"

#include <array>

#include "lighting/light_tables.h"

namespace qm::light {
namespace {

using S = StepKind;

// Mouse modes 0..9; 10 and above play the user effect.
constexpr std::array<StepKind, 10> kMouseModes{
    S::Own, S::Spectrum, S::Breathing,      S::Static,     S::Blink,
    S::Own, S::Own,      S::BreathingBasic, S::BlinkBasic, S::Off};
// Mousepad and headset modes 0..8; 9 and above play the user effect.
constexpr std::array<StepKind, 9> kPadModes{
    S::Own, S::Spectrum, S::Breathing, S::Static, S::Blink, S::UserEffect, S::Own, S::Own, S::Off};
// Keyboard modes 0..30, five to a row; above 30 the user effect. The keyboard renders most
// modes itself, its breathing (5) and static (6) included.
// clang-format off
constexpr std::array<StepKind, 31> kKeyboardModes{
    S::UserEffect,                                          // 0
    S::Own, S::Own, S::Own,                                 // 1-3
    S::Spectrum,                                            // 4
    S::Own, S::Own, S::Own, S::Own, S::Own,                 // 5-9
    S::Own, S::Own, S::Own, S::Own, S::Own,                 // 10-14
    S::Own, S::Own, S::Own, S::Own, S::Own,                 // 15-19
    S::Off, S::UserEffect, S::Own, S::Blink, S::Own,        // 20-24
    S::Own, S::BreathingBasic, S::BlinkBasic, S::Own,       // 25-28
    S::Own, S::Own,                                         // 29-30
};
// clang-format on

constexpr std::uint8_t kSideRipples = 16;
constexpr std::uint8_t kMusic = 29;
constexpr std::uint8_t kOutsideColour = 30;
constexpr int kSideRipplesThreshold = 3;
constexpr int kMusicThreshold = 2;  // the music runs once the counter passes 1

int keyboardThreshold(std::uint8_t mode, std::uint8_t speed) {
    if (mode == kSideRipples)
        return kSideRipplesThreshold;
    if (mode == kMusic)
        return kMusicThreshold;
    if (mode == kOutsideColour)
        return speed == 0 ? 1 : 0;
    return stepThreshold(Pace::Fast, speed);
}

template <std::size_t N>
StepKind lookup(const std::array<StepKind, N>& table, std::uint8_t mode) {
    return mode < N ? table[mode] : StepKind::UserEffect;
}

}  // namespace

ModeStep modeStep(LightingKind kind, std::uint8_t mode, std::uint8_t speed) {
    switch (kind) {
        case LightingKind::Keyboard:
            return {lookup(kKeyboardModes, mode), keyboardThreshold(mode, speed)};
        case LightingKind::Mouse:
            return {lookup(kMouseModes, mode), stepThreshold(Pace::Slow, speed)};
        case LightingKind::Mousepad:
        case LightingKind::Headset:
            return {lookup(kPadModes, mode), stepThreshold(Pace::Slow, speed)};
    }
    return {};
}

}  // namespace qm::light
