// Level packets into the 25 bands the keyboard's music renderers read. Every packet is compared
// with the one before, place by place; every third packet the 25 band means of those
// differences go out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/audio_packets.h"

namespace qm::music {

inline constexpr std::size_t kBands = 25;
// Band j averages the differences at places 5j .. 5j+3.
inline constexpr std::size_t kPlacesPerBand = 5;
inline constexpr std::size_t kPlacesAveraged = 4;
inline constexpr int kPacketsPerBands = 3;

using Bands = std::array<std::int32_t, kBands>;

class BandReducer {
public:
    // One level packet (a packet shorter than 500 values has already read its missing places as
    // 0). Returns the bands on every third packet, nothing on the others. The first packet is
    // compared with zeros.
    std::optional<Bands> add(const audio_packets::Levels& levels);
    // A new companion run: zeros as the previous packet, the count starts again.
    void reset();

private:
    audio_packets::Levels m_Previous{};
    int m_Count = 0;
};

}  // namespace qm::music
