// The system settings sections of a profile: the keyboard's "SystemStages" words and the
// headset's "SystemSetStages" with its equaliser limits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// The three 32-bit words of "SystemStages", first-named key of each pair in the low half.
using SystemStageWords = std::array<std::uint32_t, 3>;

// The headset's "SystemSetStages", in this order.
struct SystemSetIndex {
    enum : std::size_t {
        MagicEnable,
        MagicType,
        EqType,              // 0 none, 1-12 preset curve, 13 own curve
        CustomEqSeletIndex,  // -1 none
        MicInSelect,
        MicInValue,
        MicMoniterSelect,
        MicMoniterValue,
        Count
    };
};
using SystemSetStages = std::array<std::int32_t, SystemSetIndex::Count>;

// Ten equaliser bands, band 1 first.
constexpr std::size_t kEqBandCount = 10;
// The headset keeps at most this many own equaliser curves.
constexpr int kMaxCustomEqCurves = 20;

}  // namespace qm
