// The headset's twelve preset equaliser curves, band 1 first, as the program carries them.
#pragma once

#include <array>
#include <cstddef>

namespace qm {

inline constexpr int kHeadsetPresetCount = 12;
inline constexpr int kHeadsetOwnCurveType = 13;  // "EqType" of the user's own curve
inline constexpr std::size_t kHeadsetBands = 10;
using HeadsetEqCurve = std::array<int, kHeadsetBands>;

// Preset n (1-12); preset 1 for any other n.
const HeadsetEqCurve& headsetPresetCurve(int n);

}  // namespace qm
