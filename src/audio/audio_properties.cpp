/*
 * Maps property names to the equaliser band index, to their value type and to the endpoint that
 * owns them, and converts a scalar level to whole percent. The endpoint test decides which
 * endpoint record the bridge and the store accept a name on.
 */
#include "audio/audio_properties.h"

#include <cmath>

namespace qm::audio {
namespace {

constexpr std::string_view kEqSliderPrefix = "EQ_Slider";
constexpr int kBandCount = 10;
// A float level is never more than this far below the step it was written as.
constexpr double kStepTolerance = 1e-3;

}  // namespace

std::string eqSliderName(int band) {
    // Bands are 0-based and names 1-based: band 9 gives "EQ_Slider10".
    return std::string(kEqSliderPrefix) + std::to_string(band + 1);
}

int eqSliderBand(std::string_view name) {
    if (!name.starts_with(kEqSliderPrefix))
        return -1;
    // Comparing against the ten exact names rejects forms such as "EQ_Slider01" or "EQ_Slider11"
    // that pass the prefix test.
    for (int b = 0; b < kBandCount; ++b)
        if (name == eqSliderName(b))
            return b;
    return -1;
}

bool isFloatProperty(std::string_view name) {
    return name == prop::kVolumeScalar || name == prop::kMonitorVolumeScalar;
}

bool isRenderProperty(std::string_view name) {
    return name == prop::kEqEnable || eqSliderBand(name) >= 0 || name == prop::kRoomEnable ||
           name == prop::kRoomEnvironment || name == prop::kRoomSize || name == prop::kSurround;
}

int scalarToPercent(double scalar) {
    if (!std::isfinite(scalar) || scalar <= 0)
        return 0;
    // The tolerance keeps float error from costing a step: 0.53f is 0.52999997 as a double, so
    // 52.999997 plus 0.001 floors to 53. A value of 1.2 gives 120 and is clamped to 100.
    const double percent = std::floor(scalar * 100.0 + kStepTolerance);
    return percent >= 100 ? 100 : static_cast<int>(percent);
}

}  // namespace qm::audio
