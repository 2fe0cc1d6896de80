// One LED's colour as the host renders it: red, green, blue and a brightness weight (alpha).
#pragma once

#include <cstdint>

namespace qm {

struct LedColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;  // 0 dark .. 255 full

    bool operator==(const LedColour&) const = default;
};
static_assert(sizeof(LedColour) == 4);

}  // namespace qm
