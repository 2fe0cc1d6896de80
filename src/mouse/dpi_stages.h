// The mouse's five sensitivity stages as the page and the command line change them: each
// stage's step, colour and whether it takes part in cycling, and the active stage. Changes keep
// the rules the page shows: the active stage and the last stage in the cycle cannot leave it,
// and only a stage in the cycle can become the active one.
#pragma once

#include <cstdint>
#include <vector>

#include "mouse/step_scale.h"
#include "profile/mouse_records.h"

namespace qm::mouse {

enum class StageResult {
    Done,
    NoSuchStage,    // outside 0-4
    LastEnabled,    // the last stage in the cycle cannot leave it
    ActiveStage,    // the active stage cannot leave the cycle
    StageDisabled,  // a stage out of the cycle cannot become the active one
    ScaleUnknown,   // no resolution can be turned into a step before the scale was read
};
// A line for the user.
const char* stageResultText(StageResult result);

class DpiStages {
public:
    DpiStages() = default;
    // The profile's stages (at most five are kept) and its active stage (0 when outside 0-4).
    DpiStages(std::vector<DpiStageRecord> records, int active);

    // The records to store: as many as the profile held, or more once a change reached a stage
    // beyond them (the records between are added as zeros, as the block sends a missing stage).
    const std::vector<DpiStageRecord>& records() const { return m_Records; }
    int active() const { return m_Active; }
    // Stage n's record; zeros for a stage the profile lacks.
    DpiStageRecord stage(int n) const;
    std::size_t enabledCount() const;

    StageResult setEnabled(int n, bool enabled);
    StageResult setActive(int n);
    // The step is clamped to the scale's highest step.
    StageResult setStep(int n, std::uint32_t step, const StepScale& scale);
    // A typed resolution: stored as its step.
    StageResult setResolution(int n, std::uint32_t cpi, const StepScale& scale);
    StageResult setColour(int n, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // The active stage the mouse reports: taken when it is 0-4, else the current one stays.
    bool takeReportedActive(int n);

private:
    DpiStageRecord& grow(int n);

    std::vector<DpiStageRecord> m_Records;
    int m_Active = 0;
};

}  // namespace qm::mouse
