// The mouse's and the mousepad's chase state: one brightness byte per LED, faded step by step,
// and a ring of 23 places whose set places light the LEDs they stand on. A lit place travels as
// the ring rotates, and the LEDs it passes fade behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/light_frame.h"

namespace qm::light {

inline constexpr std::size_t kRingSize = 23;

struct ChaseBuffers {
    std::array<std::uint8_t, kLightFrameLeds> brightness{};
    std::array<std::uint8_t, kRingSize> ring{};

    // Every brightness byte and ring place dark (ClearLedBuffers).
    void clear();
    // LED i's brightness one fade step lower in mode (FadeLed); an LED past the buffer is ignored.
    void fadeLed(std::size_t i, int mode);
    // Brightness 255 for every LED below count whose ring place is set (LightFromRing).
    void lightFromRing(std::size_t count);
    // The first n places (at most 23) rotate by one: towards higher places for a direction other
    // than 0, towards lower places for 0 (RotateRing). Places from n on stay.
    void rotateRing(std::size_t n, std::uint8_t direction);
};

}  // namespace qm::light
