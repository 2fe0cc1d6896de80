// The LED list: a lighting of its own for single LEDs (the profile's "LightList"), drawn over
// what the device's effect gave them on every pass. The list is replaced from the UI thread;
// its lock is held for a whole pass and for a replacement.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "profile/lighting_records.h"
#include "protocol/led_colour.h"
#include "protocol/light_frame.h"

namespace qm::light {

// Modes of an LED list entry.
enum LedListMode : std::uint8_t {
    kLedBreathing = 0,
    kLedStatic = 1,
    kLedBlink = 2,
    kLedSpectrum = 3,
    kLedOff = 4,
};

class LedListPlayer {
public:
    // Replaces the list; the next pass resets the players first.
    void load(std::vector<LedEffectRecord> list);
    std::size_t size() const;

    // One pass (PlayLedList) over the entries below both the list length and leds.size(): with
    // reset (or after a load) the players restart and the breathing, blink and spectrum entries
    // draw once; otherwise every entry draws by its mode. LEDs without a present entry keep
    // their colour.
    void play(std::span<LedColour> leds, Clock::time_point now, bool reset);
    // Only the reset pass that a load asked for (a device whose thread does not draw the list).
    void playPendingReset(std::span<LedColour> leds, Clock::time_point now);

private:
    struct LedState {
        std::uint8_t breathPhase = 0;
        std::uint8_t breathColour = 0;
        std::uint8_t spectrumCount = 0;
        std::uint8_t spectrumThreshold = 0;
        std::uint8_t spectrumColour = 0;
        bool blinkOn = false;
        std::optional<Clock::time_point> blinkStamp;
        int blinkPeriodMs = 0;
        std::uint8_t blinkColour = 0;
    };

    void resetPlayers(std::size_t count);
    void resetPass(std::span<LedColour> leds, Clock::time_point now, std::size_t count);
    void breathe(const LedEffectRecord& entry, LedState& state, LedColour& led);
    void spectrum(const LedEffectRecord& entry, LedState& state, LedColour& led);
    void blink(const LedEffectRecord& entry, LedState& state, LedColour& led, Clock::time_point now,
               bool draw);

    mutable std::mutex m_Lock;  // the LED list lock: the list and the players
    std::vector<LedEffectRecord> m_List;
    bool m_ResetPending = true;
    std::array<LedState, kLightFrameLeds> m_State{};
};

}  // namespace qm::light
