// The headset's own lighting effects: the wave (mode 0), the ring (mode 6) and the pairs (mode 7)
// over its 13 LEDs. The ring and the pairs light LEDs from a ring of bytes that moves one place
// every second step; each lit LED then fades. Entering either mode seeds the ring with one lit
// place, so the effect runs (an empty ring would stay dark for ever).
#pragma once

#include <array>
#include <cstdint>

#include "lighting/own_effects.h"

namespace qm::light {

class HeadsetEffects final : public OwnEffects {
public:
    static constexpr std::size_t kRingSize = 23;
    static constexpr std::size_t kPairRingSize = 8;
    static constexpr std::size_t kLevelCount = 170;

    void restart(const LightSettings& settings) override;
    void step(const LightSettings& settings, std::span<LedColour> leds,
              Clock::time_point now) override;

    std::uint8_t phase() const { return m_Phase; }
    void setPhase(std::uint8_t phase) { m_Phase = phase; }

private:
    void wave(const LightSettings& s, std::span<LedColour> leds);
    void chase(const LightSettings& s, std::span<LedColour> leds, bool pairs);
    // The colour of an LED lit now: the set colour, or the next wheel colour unless the head is
    // lit (then current, the LED's colour as it is).
    LedColour chooseColour(const LightSettings& s, std::span<const LedColour> leds,
                           const LedColour& current);

    std::uint8_t m_Phase = 0;
    std::uint8_t m_Passes = 0;
    std::array<std::uint8_t, kLevelCount> m_Levels{};
    std::array<std::uint8_t, kRingSize> m_Ring{};
};

}  // namespace qm::light
