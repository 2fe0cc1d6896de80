// The mouse's own lighting modes: the wave (0) and the group chase (5) over its seven LED
// groups, and the reactive flash (6) that a press reported by the mouse starts. The state is the
// object's own, so two mice never share a phase or a ring.
//
// Threads: step and restart run on the lighting thread only; flash may come from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <random>

#include "lighting/chase_buffers.h"
#include "lighting/own_effects.h"

namespace qm::light {

enum MouseMode : std::uint8_t {
    kMouseWave = 0,
    kMouseGroupChase = 5,
    kMouseReactive = 6,
};

class MouseEffects final : public OwnEffects {
public:
    // seed feeds the flash colours, so a test sees the same run.
    explicit MouseEffects(std::uint32_t seed = 1);

    // The buffers go dark and one ring place is lit, so the chase has a light to move.
    void restart(const LightSettings& settings) override;
    void step(const LightSettings& settings, std::span<LedColour> leds,
              Clock::time_point now) override;

    // Every LED starts a flash with a colour of its own on the next reactive step.
    void flash() { m_FlashPending = true; }

    // State, for tests.
    const ChaseBuffers& buffers() const { return m_Chase; }
    std::uint8_t phase() const { return m_Phase; }

    // The ring places the mouse lights its LEDs from.
    static constexpr std::size_t kRingLit = 9;
    // Brightness a flash loses per step.
    static constexpr std::uint8_t kFlashFade = 15;

private:
    void wave(const LightSettings& s, std::span<LedColour> leds);
    void groupChase(const LightSettings& s, std::span<LedColour> leds);
    void reactive(const LightSettings& s, std::span<LedColour> leds);

    ChaseBuffers m_Chase;
    std::uint8_t m_Phase = 0;
    std::array<std::uint8_t, kLightFrameLeds> m_FlashColour{};
    std::atomic<bool> m_FlashPending{false};
    std::minstd_rand m_Random;
};

}  // namespace qm::light
