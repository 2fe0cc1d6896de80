/*
 * Implements ChaseBuffers' fading, ring lighting and ring rotation on its two fixed-size arrays.
 */
#include "lighting/chase_buffers.h"

#include <algorithm>

#include "lighting/fade_steps.h"

namespace qm::light {

void ChaseBuffers::clear() {
    brightness.fill(0);
    ring.fill(0);
}

void ChaseBuffers::fadeLed(std::size_t i, int mode) {
    if (i < brightness.size())
        brightness[i] = fadeStep(brightness[i], mode);
}

void ChaseBuffers::lightFromRing(std::size_t count) {
    // A count beyond the ring is clamped, so LEDs from index 23 on are never lit from the ring.
    const std::size_t covered = std::min(count, ring.size());
    for (std::size_t i = 0; i < covered; ++i) {
        if (ring[i] != 0)
            brightness[i] = 255;
    }
}

void ChaseBuffers::rotateRing(std::size_t n, std::uint8_t direction) {
    n = std::min(n, ring.size());
    if (n < 2)
        return;
    const auto end = ring.begin() + static_cast<std::ptrdiff_t>(n);
    // Making end-1 the new first element moves the last place to the front and every other place
    // one higher: with n 3, {1,0,0} becomes {0,1,0}. The other branch moves the first place to
    // n-1.
    if (direction != 0)
        std::rotate(ring.begin(), end - 1, end);
    else
        std::rotate(ring.begin(), ring.begin() + 1, end);
}

}  // namespace qm::light
