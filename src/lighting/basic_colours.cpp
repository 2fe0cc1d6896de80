/*
 * Holds the fixed basic-colour table, kBasicColourCount entries, returned by reference from
 * basicColours.
 */
#include "lighting/light_tables.h"

namespace qm::light {

const std::array<Rgb, kBasicColourCount>& basicColours() {
    static constexpr std::array<Rgb, kBasicColourCount> kTable{{
        {0, 255, 180},
        {0, 255, 0},
        {255, 255, 255},
        {255, 0, 0},
    }};
    return kTable;
}

}  // namespace qm::light
