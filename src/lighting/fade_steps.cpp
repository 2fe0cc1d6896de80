/*
 * Maps a brightness to the next lower value on its fade. Scanning runs down a list of bands
 * ordered from high to low, and the first band whose threshold the value reaches gives the amount
 * subtracted. The mode picks which band list applies.
 */
#include "lighting/fade_steps.h"

namespace qm::light {
namespace {

struct FadeBand {
    std::uint8_t from;  // values of this or more...
    std::uint8_t by;    // ...fall by this
};

// The final band {1, 1} lowers any non-zero value by at least one, so every fade reaches 0.
// Example: 100 first meets {64, 30} and becomes 70, while 16 falls only to 15.
constexpr FadeBand kCoarse[] = {{128, 40}, {64, 30}, {32, 10}, {17, 8}, {1, 1}};
constexpr FadeBand kCoarseMode0[] = {{128, 40}, {64, 30}, {32, 15}, {17, 8}, {1, 1}};
constexpr FadeBand kMusic[] = {{144, 45}, {128, 40}, {112, 35}, {96, 30}, {80, 25},
                               {64, 20},  {32, 10},  {17, 5},   {1, 1}};

template <std::size_t N>
std::uint8_t fadeBy(std::uint8_t value, const FadeBand (&bands)[N]) {
    for (const FadeBand& band : bands) {
        if (value >= band.from)
            return static_cast<std::uint8_t>(value - band.by);
    }
    // Only a value of 0 reaches here.
    return 0;
}

}  // namespace

std::uint8_t fadeStep(std::uint8_t value, int mode) {
    if (mode == kMusicMode)
        return fadeBy(value, kMusic);
    if (mode == 0)
        return fadeBy(value, kCoarseMode0);
    return fadeBy(value, kCoarse);
}

}  // namespace qm::light
