#include "lighting/led_groups.h"

namespace qm::light {

// LED 0 is in no pair.
const LedGroups& mousepadLedGroups() {
    static constexpr LedGroups kGroups{{
        {{1, 14, 0}, 2},
        {{2, 13, 0}, 2},
        {{3, 12, 0}, 2},
        {{4, 11, 0}, 2},
        {{5, 10, 0}, 2},
        {{6, 9, 0}, 2},
        {{7, 8, 0}, 2},
    }};
    return kGroups;
}

}  // namespace qm::light
