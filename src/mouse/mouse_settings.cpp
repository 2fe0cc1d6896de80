/*
 * Translates between the profile's mouse settings and the settings block. encodeMouseSettings
 * fills a MouseSettingsFields from the profile and hands it to encodeMouseBlock.
 * decodeMouseSettings runs a read-back through decodeMouseBlock and changes only the lighting and
 * the active stage. Mode indexes and device mode codes map through the caller's list of mode
 * values in both directions. mouseMirror copies a read-back with the active slot in byte 0, and
 * decodeSlotReport splits the event interface's codes into slot and stage.
 */
#include "mouse/mouse_settings.h"

#include <algorithm>

#include "mouse/pointer_settings.h"

namespace qm::mouse {
namespace {

constexpr std::uint16_t kSlotReport = 0x1000;
constexpr std::uint16_t kSlotStageReport = 0x1100;

bool validStage(int n) {
    return n >= 0 && n < static_cast<int>(kMouseStageCount);
}

MouseStageFields stageFields(const DpiStageRecord& r) {
    return {r.enabled, r.separateXY, r.dpiX(), r.dpiY(), r.red, r.green, r.blue};
}

}  // namespace

// Example with values {4, 7, 9}: index 1 sends 7, index 5 (past the list) sends 4, and index 12
// (at or above the limit) also sends 4.
std::uint8_t mouseModeCode(int selectItem, std::span<const int> modeValues) {
    int index = selectItem;
    if (index < 0 || index >= kMouseModeLimit)
        index = 0;
    if (modeValues.empty())
        return static_cast<std::uint8_t>(index);
    // An index past the list would read beyond it: entry 0 stands in.
    if (static_cast<std::size_t>(index) >= modeValues.size())
        index = 0;
    return static_cast<std::uint8_t>(modeValues[static_cast<std::size_t>(index)]);
}

// This is not an exact inverse of mouseModeCode: a code missing from the list comes back as the
// code itself, which may be 10 or more.
int mouseModeIndex(std::uint8_t code, std::span<const int> modeValues) {
    for (std::size_t i = 0; i < modeValues.size(); ++i)
        if (modeValues[i] == code)
            return static_cast<int>(i);
    return code;
}

MouseSettingsBlock encodeMouseSettings(const MouseBlockSource& s, std::span<const int> modeValues) {
    MouseSettingsFields f;
    f.firstByte = s.firstByte;
    f.modeCode = mouseModeCode(s.light.SelectItem, modeValues);
    f.light = s.light.Light;
    // A speed beyond the top (a hand-edited profile) goes out as the fastest, never wrapped.
    f.speedCode = static_cast<std::uint8_t>(kMouseSpeedTop -
                                            std::min<std::uint8_t>(s.light.Speed, kMouseSpeedTop));
    f.fx = s.light.Fx;
    f.multiColor = s.light.MultiColor;
    f.red = s.light.Red;
    f.green = s.light.Green;
    f.blue = s.light.Blue;
    // The mouse indexes its rates with it: a stage outside 0-4 goes out as 0.
    f.reportRate = static_cast<std::uint8_t>(shownReportRate(s.reportRate));
    f.activeStage = static_cast<std::uint8_t>(validStage(s.activeStage) ? s.activeStage : 0);
    // Stages the profile lacks are not written here, so their fields keep whatever
    // MouseSettingsFields starts with.
    const std::size_t stages = std::min(s.stages.size(), kMouseStageCount);
    for (std::size_t i = 0; i < stages; ++i)
        f.stages[i] = stageFields(s.stages[i]);
    f.flag = kMouseBlockFlag;
    f.screenWidth = s.screenWidth;
    f.screenHeight = s.screenHeight;
    // When no preset is selected, both correction fields stay as MouseSettingsFields starts them.
    const auto chosen = std::find_if(s.corrections.begin(), s.corrections.end(),
                                     [](const CorrectRecord& c) { return c.CorrectSelect != 0; });
    if (chosen != s.corrections.end()) {
        f.correctMinSq = chosen->CorrectMinSq;
        f.correctPixThresh = chosen->CorrectPixThresh;
    }
    return encodeMouseBlock(f);
}

DecodedMouseSettings decodeMouseSettings(const MouseSettingsReadBack& block,
                                         std::span<const int> modeValues, const LightInfo& current,
                                         int currentActiveStage) {
    const MouseSettingsFields f = decodeMouseBlock(block);
    // Starting from the current lighting and stage means fields the block does not carry, such as
    // Fx, keep their values.
    DecodedMouseSettings out{current, currentActiveStage};
    LightInfo& light = out.light;
    light.SelectItem = static_cast<std::uint8_t>(mouseModeIndex(f.modeCode, modeValues));
    light.Light = f.light;
    // The speed code counts down from the top; one above it has no speed to stand for.
    light.Speed = static_cast<std::uint8_t>(kMouseSpeedTop -
                                            std::min<std::uint8_t>(f.speedCode, kMouseSpeedTop));
    light.MultiColor = f.multiColor;
    light.Red = f.red;
    light.Green = f.green;
    light.Blue = f.blue;
    // An out-of-range active stage in the block is ignored, not clamped.
    if (validStage(f.activeStage))
        out.activeStage = f.activeStage;
    return out;
}

MouseSettingsReadBack mouseMirror(const MouseSettingsReadBack& block, std::uint8_t activeSlot) {
    MouseSettingsReadBack mirror = block;
    // Only byte 0 and the cleared byte differ from the bytes read; every other byte is copied as
    // read.
    mirror[MouseBlock::kFirstByte] = activeSlot;
    mirror[MouseBlock::kCleared] = 0;
    return mirror;
}

std::optional<SlotReport> decodeSlotReport(std::uint16_t code) {
    // The high byte selects the kind and the low nibble the slot. For example, 0x1132 is a stage
    // report for slot 2 with stage 3, while bits 4-7 of a plain 0x10nn report are ignored.
    const std::uint16_t kind = code & 0xFF00;
    if (kind != kSlotReport && kind != kSlotStageReport)
        return std::nullopt;
    SlotReport report;
    report.slot = static_cast<std::uint8_t>(code & 0x0F);
    if (kind == kSlotStageReport) {
        // A stage nibble outside the valid stages leaves stage empty, while the slot is still
        // reported.
        const int stage = (code >> 4) & 0x0F;
        if (validStage(stage))
            report.stage = stage;
    }
    return report;
}

}  // namespace qm::mouse
