// The effect the synchronised lighting drives into every member: one colour a step for all their
// LEDs. Pure: one pass() is one pass of the synchronised thread; tests drive it on a FakeClock.
#pragma once

#include <cstdint>
#include <optional>

#include "lighting/light_settings.h"
#include "lighting/mode_programs.h"
#include "platform/clock.h"
#include "protocol/led_colour.h"

namespace qm {

enum class SyncType : std::uint8_t { Breathing = 0, Static = 1, Blink = 2, Spectrum = 3, Off = 4 };

// The synchronised effect a device's mode stands for; none for a mode outside the table.
std::optional<SyncType> syncTypeFor(light::LightingKind kind, std::uint8_t mode);
// The mode of a kind that shows a synchronised effect.
std::uint8_t modeFor(light::LightingKind kind, SyncType type);

class SyncEffect {
public:
    SyncEffect(SyncType type, const light::LightSettings& settings)
        : m_Type(type), m_Settings(settings) {}

    SyncType type() const { return m_Type; }
    const light::LightSettings& settings() const { return m_Settings; }
    // One pass: the colour for every LED when the step ran on it.
    std::optional<LedColour> pass(Clock::time_point now);

private:
    SyncType m_Type;
    light::LightSettings m_Settings;
    int m_Passes = 0;
    std::uint8_t m_Phase = 0;
    std::uint8_t m_Index = 0;
    bool m_BlinkOn = false;
    Clock::time_point m_BlinkStamp{};
};

}  // namespace qm
