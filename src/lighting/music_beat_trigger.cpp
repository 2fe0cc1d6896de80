#include "lighting/music_beat_trigger.h"

#include "lighting/music_weights.h"

namespace qm::light::music {
namespace {

constexpr std::int64_t kLoudStep = 25;   // added by an update of loud bands
constexpr std::int64_t kThreshold = 70;  // a ripple starts once the total passes this

}  // namespace

bool BeatTrigger::feed(std::span<const std::int32_t> bands) {
    const std::int64_t w = meanClampedWeight(bands);
    m_Total += kLoudStep - w * kLoudStep / kSilentWeight;
    // Negative bands (only from bad input) weigh more than silence; they must not push the
    // total down so far that real beats no longer reach the threshold.
    if (m_Total < 0)
        m_Total = 0;
    if (m_Total <= kThreshold)
        return false;
    m_Total = 0;
    return true;
}

}  // namespace qm::light::music
