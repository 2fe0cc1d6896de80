#include "lighting/led_groups.h"

namespace qm::light {

// Groups 0-5 pair LED g with LED 13 - g; group 6 holds the three LEDs in the middle.
const LedGroups& mouseLedGroups() {
    static constexpr LedGroups kGroups{{
        {{0, 13, 0}, 2},
        {{1, 12, 0}, 2},
        {{2, 11, 0}, 2},
        {{3, 10, 0}, 2},
        {{4, 9, 0}, 2},
        {{5, 8, 0}, 2},
        {{6, 14, 7}, 3},
    }};
    return kGroups;
}

}  // namespace qm::light
