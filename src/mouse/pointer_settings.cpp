/*
 * Packs the six pointer control values into the profile's three 32-bit words, two 16-bit halves
 * each, and converts slider values into the desktop's own units.
 */
#include "mouse/pointer_settings.h"

#include <algorithm>

namespace qm::mouse {
namespace {

std::uint16_t low(std::uint32_t word) {
    return static_cast<std::uint16_t>(word & 0xFFFF);
}
std::uint16_t high(std::uint32_t word) {
    return static_cast<std::uint16_t>(word >> 16);
}
std::uint32_t pack(std::uint16_t lowHalf, std::uint16_t highHalf) {
    return std::uint32_t{lowHalf} | std::uint32_t{highHalf} << 16;
}

constexpr int kDesktopSpeedMin = 1;
constexpr int kDesktopSpeedMax = 20;
constexpr int kDoubleClickUnitMs = 100;

}  // namespace

MouseSystemStages MouseSystemStages::fromWords(const SystemStageWords& w) {
    // fromWords and toWords are inverses: each half is read back exactly as it was packed.
    return {low(w[0]), high(w[0]), low(w[1]), high(w[1]), low(w[2]), high(w[2])};
}

SystemStageWords MouseSystemStages::toWords() const {
    return {pack(DoubleClickTime, MouseSpeed), pack(PointerPrecision, ScorllPage),
            pack(WheelScorlllinse, ReportRate)};
}

bool validReportRate(int stage) {
    return stage >= 0 && stage < kReportRateCount;
}

int shownReportRate(int stage) {
    return validReportRate(stage) ? stage : 0;
}

int desktopPointerSpeed(int sliderValue) {
    // Example: slider 3 gives 8, slider 10 gives 22 clamped to 20, and slider -5 gives -8 raised
    // to 1.
    return std::clamp(sliderValue * 2 + 2, kDesktopSpeedMin, kDesktopSpeedMax);
}

int desktopWheelLines(int sliderValue) {
    return sliderValue + 1;
}

int desktopDoubleClickMs(int sliderValue, int sliderMaximum) {
    // Example with maximum 9: slider 0 gives 1000 ms, slider 9 gives 100 ms, and slider 12 also
    // gives 100 ms.
    return std::max(sliderMaximum - sliderValue + 1, 1) * kDoubleClickUnitMs;
}

}  // namespace qm::mouse
