// The mouse's "SystemStages" words: the pointer settings the page keeps in the profile, with the
// desktop values they stand for, and the report-rate stage the settings block carries.
#pragma once

#include <cstdint>

#include "profile/system_records.h"

namespace qm::mouse {

inline constexpr int kReportRateCount = 5;

// Each value is the raw value of its control.
struct MouseSystemStages {
    std::uint16_t DoubleClickTime = 0;  // the double-click slider
    std::uint16_t MouseSpeed = 0;       // the pointer speed slider
    std::uint16_t PointerPrecision = 0;
    std::uint16_t ScorllPage = 0;        // the wheel scrolls a page at a time
    std::uint16_t WheelScorlllinse = 0;  // the wheel lines slider
    std::uint16_t ReportRate = 0;        // "ReportStages"."StageActive", 0-4

    // The profile's three words: (DoubleClickTime, MouseSpeed), (PointerPrecision, ScorllPage),
    // (WheelScorlllinse, report-rate stage), the first of each pair in the low half.
    static MouseSystemStages fromWords(const SystemStageWords& words);
    SystemStageWords toWords() const;

    bool operator==(const MouseSystemStages&) const = default;
};

// The report-rate stage shown and sent: one outside 0-4 counts as 0.
int shownReportRate(int stage);
bool validReportRate(int stage);

// Desktop values of the pointer controls.
// Pointer speed on the desktop's 1-20 scale: v x 2 + 2, kept within 1-20.
int desktopPointerSpeed(int sliderValue);
// Lines per wheel notch: v + 1.
int desktopWheelLines(int sliderValue);
// Double-click time: (slider maximum - v + 1) x 100 ms, at least 100 ms.
int desktopDoubleClickMs(int sliderValue, int sliderMaximum);

}  // namespace qm::mouse
