/*
 * Builds at compile time a symmetric brightness curve of kWaveSize entries that climbs through
 * kRise and falls back through it in reverse, and hands out a reference to that one shared table.
 */
#include "lighting/light_tables.h"

namespace qm::light {
namespace {

constexpr std::size_t kHalf = kWaveSize / 2;
// The breathing curve's entries 16..63.
constexpr std::array<std::uint8_t, kHalf> kRise{
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// Entry i and its mirror kWaveSize-1-i get the same value, so curve[0] and the last entry are both
// 22, and 255 sits at kHalf-1 and at kWaveSize-kHalf.
constexpr std::array<std::uint8_t, kWaveSize> build() {
    std::array<std::uint8_t, kWaveSize> curve{};
    for (std::size_t i = 0; i < kHalf; ++i) {
        curve[i] = kRise[i];
        curve[kWaveSize - 1 - i] = kRise[i];
    }
    return curve;
}

constexpr std::array<std::uint8_t, kWaveSize> kCurve = build();

}  // namespace

const std::array<std::uint8_t, kWaveSize>& waveCurve() {
    return kCurve;
}

}  // namespace qm::light
