#include "app/music_demo_bands.h"

namespace qm::app {
namespace {

constexpr std::uint64_t kBeatUpdates = 16;  // a beat every 16 updates (240 ms)
constexpr std::uint64_t kBeatLength = 4;
constexpr std::int32_t kBass = 1950;
constexpr std::int32_t kFall = 45;          // per band toward the treble
constexpr std::int32_t kBetweenBeats = 55;  // percent of the beat's level between the beats

}  // namespace

std::array<std::int32_t, 25> musicDemoBands(std::uint64_t update) {
    std::array<std::int32_t, 25> bands{};
    const bool beat = update % kBeatUpdates < kBeatLength;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        // A little movement across the bands, so the bars are not all alike.
        const std::int32_t ripple = static_cast<std::int32_t>(((update + b * 7) % 5) * 40);
        const std::int32_t level = kBass - kFall * static_cast<std::int32_t>(b) + ripple;
        bands[b] = beat ? level : level * kBetweenBeats / 100;
    }
    return bands;
}

}  // namespace qm::app
