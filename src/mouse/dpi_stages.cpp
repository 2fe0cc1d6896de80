/*
 * Holds the stage records and the active stage, and applies edits to them. Each setter checks the
 * stage number first, then the page's rules, and only then writes, through grow, which pads the
 * vector with zero records up to the stage it touches; a rejected edit changes nothing. Steps and
 * typed resolutions become stored values through the StepScale given with the call.
 */
#include "mouse/dpi_stages.h"

#include <algorithm>

namespace qm::mouse {
namespace {

bool validStage(int n) {
    return n >= 0 && n < static_cast<int>(kDpiStageCount);
}

}  // namespace

const char* stageResultText(StageResult result) {
    switch (result) {
        case StageResult::Done:
            return "done";
        case StageResult::NoSuchStage:
            return "no such stage (0-4)";
        case StageResult::LastEnabled:
            return "the last stage in the cycle stays in it";
        case StageResult::ActiveStage:
            return "the active stage stays in the cycle";
        case StageResult::StageDisabled:
            return "the stage is not in the cycle";
        case StageResult::ScaleUnknown:
            return "the mouse's resolution scale is not known yet";
    }
    return "unknown";
}

// The active stage is only checked against the range here, not against the cycle.
DpiStages::DpiStages(std::vector<DpiStageRecord> records, int active)
    : m_Records(std::move(records)), m_Active(validStage(active) ? active : 0) {
    if (m_Records.size() > kDpiStageCount)
        m_Records.resize(kDpiStageCount);
}

DpiStageRecord DpiStages::stage(int n) const {
    if (n < 0 || static_cast<std::size_t>(n) >= m_Records.size())
        return {};
    return m_Records[static_cast<std::size_t>(n)];
}

std::size_t DpiStages::enabledCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_Records.begin(), m_Records.end(),
                      [](const DpiStageRecord& r) { return r.enabled != 0; }));
}

DpiStageRecord& DpiStages::grow(int n) {
    const auto needed = static_cast<std::size_t>(n) + 1;
    // n must already have passed validStage. With three records, a change to stage 4 resizes to
    // five, and stage 3 becomes a zero record.
    if (m_Records.size() < needed)
        m_Records.resize(needed);
    return m_Records[static_cast<std::size_t>(n)];
}

StageResult DpiStages::setEnabled(int n, bool enabled) {
    if (!validStage(n))
        return StageResult::NoSuchStage;
    // The rules apply only when an enabled stage is switched off; enabling a stage, or disabling
    // one that is already off, always passes.
    if (!enabled && stage(n).enabled != 0) {
        if (n == m_Active)
            return StageResult::ActiveStage;
        // Stage n is enabled at this point, so a count of one means it is the only stage left in
        // the cycle.
        if (enabledCount() <= 1)
            return StageResult::LastEnabled;
    }
    grow(n).enabled = enabled ? 1 : 0;
    return StageResult::Done;
}

StageResult DpiStages::setActive(int n) {
    if (!validStage(n))
        return StageResult::NoSuchStage;
    // A stage beyond the stored records reads as zeros and so counts as out of the cycle.
    if (stage(n).enabled == 0)
        return StageResult::StageDisabled;
    m_Active = n;
    return StageResult::Done;
}

StageResult DpiStages::setStep(int n, std::uint32_t step, const StepScale& scale) {
    if (!validStage(n))
        return StageResult::NoSuchStage;
    grow(n).setDpiX(scale.clampStep(step));
    return StageResult::Done;
}

StageResult DpiStages::setResolution(int n, std::uint32_t cpi, const StepScale& scale) {
    if (!validStage(n))
        return StageResult::NoSuchStage;
    const std::optional<std::uint16_t> step = scale.stepOf(cpi);
    // Nothing is grown or written when the scale cannot convert the resolution.
    if (!step)
        return StageResult::ScaleUnknown;
    grow(n).setDpiX(*step);
    return StageResult::Done;
}

StageResult DpiStages::setColour(int n, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if (!validStage(n))
        return StageResult::NoSuchStage;
    DpiStageRecord& record = grow(n);
    record.red = red;
    record.green = green;
    record.blue = blue;
    return StageResult::Done;
}

bool DpiStages::takeReportedActive(int n) {
    if (!validStage(n))
        return false;
    m_Active = n;
    return true;
}

}  // namespace qm::mouse
