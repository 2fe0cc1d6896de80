// Which step each lighting mode runs, per device kind, and how many passes lie between steps.
#pragma once

#include <cstdint>

namespace qm::light {

enum class LightingKind { Keyboard, Mouse, Mousepad, Headset };

enum class StepKind : std::uint8_t {
    Breathing,
    BreathingBasic,
    Static,
    Spectrum,
    Blink,
    BlinkBasic,
    Off,
    UserEffect,  // the user's own effect, on every pass
    Own,         // the device kind's own effect (OwnEffects)
};

struct ModeStep {
    StepKind kind = StepKind::UserEffect;
    int threshold = 0;  // passes between two steps; 0: every pass
};

ModeStep modeStep(LightingKind kind, std::uint8_t mode, std::uint8_t speed);

// Whether the lighting thread draws the LED list after every pass (the mouse's does not).
constexpr bool drawsLedList(LightingKind kind) {
    return kind != LightingKind::Mouse;
}

}  // namespace qm::light
