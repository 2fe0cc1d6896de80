// The beat trigger of music style 2: every band update adds how loud it was to a running total;
// past 70 a ripple starts and the total starts again. Silence adds nothing; every band at 2000
// adds 25, so a ripple starts on every third loud update.
#pragma once

#include <cstdint>
#include <span>

namespace qm::light::music {

// The key position the ripples start from (column 10, row 2 of the key matrix).
inline constexpr std::uint8_t kRippleStart = 51;

class BeatTrigger {
public:
    // One band update; true when a ripple starts.
    bool feed(std::span<const std::int32_t> bands);
    std::int64_t total() const { return m_Total; }

private:
    std::int64_t m_Total = 0;
};

}  // namespace qm::light::music
