/*
 * Builds the breathing brightness curve at compile time by mirroring a rising half: entry i and
 * entry kBreathingSize-1-i both take kRise[i], so the curve climbs from 0 to 255 and falls back to
 * 0.
 */
#include "lighting/light_tables.h"

namespace qm::light {
namespace {

constexpr std::size_t kHalf = kBreathingSize / 2;
constexpr std::array<std::uint8_t, kHalf> kRise{
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

constexpr std::array<std::uint8_t, kBreathingSize> build() {
    std::array<std::uint8_t, kBreathingSize> curve{};
    for (std::size_t i = 0; i < kHalf; ++i) {
        curve[i] = kRise[i];
        curve[kBreathingSize - 1 - i] = kRise[i];
    }
    return curve;
}

constexpr std::array<std::uint8_t, kBreathingSize> kCurve = build();
// These checks put the peak at entries 63 and 64 and zero at entry 127, which holds only when
// kBreathingSize is 128.
static_assert(kCurve[63] == 255 && kCurve[64] == 255 && kCurve[127] == 0);

}  // namespace

const std::array<std::uint8_t, kBreathingSize>& breathingCurve() {
    return kCurve;
}

}  // namespace qm::light
