#include "mouse/step_scale.h"

#include <algorithm>

namespace qm::mouse {

std::uint16_t StepScale::clampStep(std::uint32_t n) const {
    const std::uint32_t top = known() ? m_Highest : 0xFFFFu;
    return static_cast<std::uint16_t>(std::min(n, top));
}

std::uint32_t StepScale::cpiOf(std::uint32_t n) const {
    n = clampStep(n);
    if (twoSlope() && n > kKneeStep)
        return kKneeStep * m_Step + (n - kKneeStep) * kUpperSlope + m_Lowest;
    return n * m_Step + m_Lowest;
}

std::optional<std::uint16_t> StepScale::stepOf(std::uint32_t cpi) const {
    if (!known())
        return std::nullopt;
    cpi = std::max<std::uint32_t>(cpi, m_Lowest);
    // Above the knee, the inverse of the upper slope: knee + 200 x k is step 48 + k, so a typed
    // resolution the scale can show is stored as the step that shows it.
    const std::uint32_t knee = kKneeStep * m_Step + m_Lowest;
    if (twoSlope() && cpi > knee)
        return clampStep(kKneeStep + (cpi - knee) / kUpperSlope);
    return clampStep((cpi - m_Lowest) / m_Step);
}

}  // namespace qm::mouse
