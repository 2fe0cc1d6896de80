// A made-up piece of music for pictures of the music lighting: the 25 band values of each band
// update, a steady beat over a spectrum that falls from the bass to the treble. Deterministic:
// the same update number gives the same bands, so screenshots show the same kind of picture on
// every run. Never used while real sound is captured.
#pragma once

#include <array>
#include <cstdint>

namespace qm::app {

inline constexpr int kDemoBandPeriodMs = 15;  // one update every third 5 ms level packet

std::array<std::int32_t, 25> musicDemoBands(std::uint64_t update);

}  // namespace qm::app
