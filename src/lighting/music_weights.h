// How loud a band is, as the music renderers weigh it. Everything in 64-bit: band values come
// from outside and may be anything a 32-bit integer holds.
#pragma once

#include <cstdint>
#include <span>

namespace qm::light::music {

inline constexpr std::int64_t kSilentWeight = 600;  // the weight of a band of 0
inline constexpr std::int64_t kLoudBand = 2000;     // the band value of weight 0
inline constexpr std::int64_t kQuietWeight = 500;   // the clamped weight of a band past loud

// W(v) = 600 - v x 600 / 2000, truncating toward zero: 600 at silence, 0 at 2000, negative from
// 2004 on.
constexpr std::int64_t weight(std::int64_t v) {
    return kSilentWeight - v * kSilentWeight / kLoudBand;
}

// W'(v): W(v), or 500 where W(v) is negative.
constexpr std::int64_t clampedWeight(std::int64_t v) {
    const std::int64_t w = weight(v);
    return w < 0 ? kQuietWeight : w;
}

// The mean of W' over the bands (truncating), 0 for none.
std::int64_t meanClampedWeight(std::span<const std::int32_t> bands);

// The sum of count bands from first (indexes wrap), divided by 3 whatever the count.
std::int64_t groupValue(std::span<const std::int32_t> bands, std::size_t first, std::size_t count);

}  // namespace qm::light::music
