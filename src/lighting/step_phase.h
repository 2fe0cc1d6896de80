// Moving a phase or colour index around a range of limit entries.
#pragma once

#include <cstdint>

namespace qm::light {

inline constexpr std::uint8_t kBackward = 0;

// One step of position in a range of limit entries: forward (any direction but 0) to
// position + step, or to 0 once that leaves the range; backward to position - step, or to
// limit - step once that leaves it. Positions come shared between effects of different ranges,
// so a position already outside the range steps back into it.
constexpr std::uint8_t StepPhase(std::uint8_t direction, int limit, int position, int step) {
    if (direction != kBackward) {
        const int next = position + step;
        return static_cast<std::uint8_t>(next < limit ? next : 0);
    }
    const int next = position - step;
    if (next >= 0 && next < limit)
        return static_cast<std::uint8_t>(next);
    return static_cast<std::uint8_t>(limit > step ? limit - step : 0);
}

// x + step, back to 0 at limit or beyond.
constexpr std::uint8_t advanceWrapped(int x, int step, int limit) {
    const int next = x + step;
    return static_cast<std::uint8_t>(next >= limit ? 0 : next);
}

}  // namespace qm::light
