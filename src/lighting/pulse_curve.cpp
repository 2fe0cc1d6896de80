/*
 * Builds the pulse curve at compile time. It is a 25-entry rise to 255, then a 63-entry fall from
 * 248 to 1, with zeros for the rest of kPulseSize.
 */
#include "lighting/light_tables.h"

namespace qm::light {
namespace {

// A quick rise to full...
constexpr std::array<std::uint8_t, 25> kRise{0,   4,   8,   14,  22,  33,  45,  61,  77,
                                             84,  100, 110, 120, 130, 140, 150, 158, 166,
                                             175, 182, 191, 204, 220, 234, 255};
// ...the breathing curve's fall from 248 down to 2, then 2, 1, 0...
constexpr std::array<std::uint8_t, 63> kFall{
    248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158, 152,
    146, 140, 134, 129, 124, 119, 114, 109, 104, 99,  94,  89,  85,  81,  77,  73,
    69,  65,  61,  57,  53,  49,  45,  42,  39,  36,  33,  30,  27,  24,  22,  20,
    18,  16,  14,  12,  10,  9,   8,   7,   6,   5,   4,   3,   2,   2,   1};

// ...and dark for the rest.
constexpr std::array<std::uint8_t, kPulseSize> build() {
    std::array<std::uint8_t, kPulseSize> curve{};
    // at carries on from the rise into the fall, so the fall starts at index 25.
    std::size_t at = 0;
    for (std::uint8_t v : kRise)
        curve[at++] = v;
    for (std::uint8_t v : kFall)
        curve[at++] = v;
    return curve;
}

constexpr std::array<std::uint8_t, kPulseSize> kCurve = build();
// Pins the joins: entry 24 is the rise's peak, 25 the fall's first entry, 87 its last, and 88 the
// first entry left at zero.
static_assert(kCurve[24] == 255 && kCurve[25] == 248 && kCurve[87] == 1 && kCurve[88] == 0);

}  // namespace

const std::array<std::uint8_t, kPulseSize>& pulseCurve() {
    return kCurve;
}

}  // namespace qm::light
