/*
 * Maps each of the kLevelCount brightness settings to a value from 0 up to 255.
 */
#include "lighting/light_tables.h"

namespace qm::light {

const std::array<std::uint8_t, kLevelCount>& brightnessLevels() {
    static constexpr std::array<std::uint8_t, kLevelCount> kTable{0, 80, 135, 195, 255};
    return kTable;
}

}  // namespace qm::light
