/*
 * Gives the number of passes an effect waits between steps at each speed level. Slow effects wait
 * from 28 passes at speed 0 down to 7 at the last level, and fast ones from 5 down to 1.
 */
#include "lighting/light_tables.h"

namespace qm::light {

const std::array<std::uint8_t, kLevelCount>& slowStepThresholds() {
    static constexpr std::array<std::uint8_t, kLevelCount> kTable{28, 23, 18, 13, 7};
    return kTable;
}

const std::array<std::uint8_t, kLevelCount>& fastStepThresholds() {
    static constexpr std::array<std::uint8_t, kLevelCount> kTable{5, 4, 3, 2, 1};
    return kTable;
}

int stepThreshold(Pace pace, int speed) {
    if (speed < 0)
        speed = 0;
    // Speeds above the top level give 0, so such an effect steps on every pass.
    if (speed > kTopLevel)
        return 0;
    const auto& table = pace == Pace::Slow ? slowStepThresholds() : fastStepThresholds();
    return table[static_cast<std::size_t>(speed)];
}

}  // namespace qm::light
