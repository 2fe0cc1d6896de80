/*
 * Reduces the level bands to one number. It is either the mean clamped weight over all bands, or
 * the raw sum of a wrapping run of bands divided by 3.
 */
#include "lighting/music_weights.h"

namespace qm::light::music {

namespace {
constexpr std::int64_t kGroupDivisor = 3;
}

std::int64_t meanClampedWeight(std::span<const std::int32_t> bands) {
    if (bands.empty())
        return 0;
    std::int64_t sum = 0;
    for (std::int32_t v : bands)
        sum += clampedWeight(v);
    return sum / static_cast<std::int64_t>(bands.size());
}

std::int64_t groupValue(std::span<const std::int32_t> bands, std::size_t first, std::size_t count) {
    if (bands.empty())
        return 0;
    std::int64_t sum = 0;
    // The index wraps: over 25 bands, a first of 24 and a count of 2 read bands 24 and 0.
    for (std::size_t i = 0; i < count; ++i)
        sum += bands[(first + i) % bands.size()];
    return sum / kGroupDivisor;
}

}  // namespace qm::light::music
