// The mousepad's own lighting modes: the wave (0) over its LEDs, the LED chase (6) and the group
// chase (7) over its seven pairs. Both chases move the ring on every second step. The state is
// the object's own.
//
// Threads: step and restart run on the lighting thread only.
#pragma once

#include <cstdint>

#include "lighting/chase_buffers.h"
#include "lighting/own_effects.h"

namespace qm::light {

enum MousepadMode : std::uint8_t {
    kPadWave = 0,
    kPadLedChase = 6,
    kPadGroupChase = 7,
};

class MousepadEffects final : public OwnEffects {
public:
    MousepadEffects();

    // The buffers go dark and one ring place is lit, so a chase has a light to move (without it
    // the chases would stay dark for good).
    void restart(const LightSettings& settings) override;
    void step(const LightSettings& settings, std::span<LedColour> leds,
              Clock::time_point now) override;

    const ChaseBuffers& buffers() const { return m_Chase; }
    std::uint8_t phase() const { return m_Phase; }
    void setPhase(std::uint8_t phase) { m_Phase = phase; }

    static constexpr std::size_t kLedCount = 15;
    // The group chase turns only the ring's first places.
    static constexpr std::size_t kGroupRing = 8;

private:
    void wave(const LightSettings& s, std::span<LedColour> leds);
    void chase(const LightSettings& s, std::span<LedColour> leds, bool groups);
    // Every second call lights the LEDs from the ring and turns its first n places.
    void ringStep(std::size_t n, std::uint8_t direction);

    ChaseBuffers m_Chase;
    std::uint8_t m_Phase = 0;
    std::uint8_t m_RingSteps = 0;  // shared by both chases
};

}  // namespace qm::light
