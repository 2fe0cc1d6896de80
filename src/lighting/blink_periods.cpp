#include "lighting/light_tables.h"

namespace qm::light {

// 5.6 s down to 1.4 s.
const std::array<std::uint8_t, kLevelCount>& blinkPeriods() {
    static constexpr std::array<std::uint8_t, kLevelCount> kTable{28, 23, 18, 13, 7};
    return kTable;
}

}  // namespace qm::light
