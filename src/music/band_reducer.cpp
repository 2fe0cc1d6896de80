/*
 * Each add replaces m_Previous with the new packet. Only the third packet's differences become
 * bands, and the two packets before it only move the previous values.
 */
#include "music/band_reducer.h"

#include <cstdlib>
#include <limits>

namespace qm::music {

std::optional<Bands> BandReducer::add(const audio_packets::Levels& levels) {
    // Differences of 32-bit values need 33 bits, their sums 35: both in 64 bits, the mean
    // clamped back into the band's 32 bits.
    std::array<std::int64_t, audio_packets::kMaxLevels> differences{};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        differences[i] = std::llabs(static_cast<std::int64_t>(levels[i]) - m_Previous[i]);
        m_Previous[i] = levels[i];
    }
    // m_Count goes 1, 2 with no result, then reaches 3, returns bands and starts again at 0.
    if (++m_Count < kPacketsPerBands)
        return std::nullopt;
    m_Count = 0;
    Bands bands{};
    for (std::size_t j = 0; j < kBands; ++j) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < kPlacesAveraged; ++i)
            sum += differences[j * kPlacesPerBand + i];
        // Places 5j+4 are skipped, and places past 123 never reach a band. For example,
        // differences 10, 20, 30 and 40 make the band 25.
        const std::int64_t mean = sum / static_cast<std::int64_t>(kPlacesAveraged);
        bands[j] = static_cast<std::int32_t>(
            std::min<std::int64_t>(mean, std::numeric_limits<std::int32_t>::max()));
    }
    return bands;
}

void BandReducer::reset() {
    m_Previous.fill(0);
    m_Count = 0;
}

}  // namespace qm::music
