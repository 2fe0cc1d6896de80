// The mouse's settings as the profile holds them and the 66-byte block built from them; what a
// block read back changes in them; the device's slot and stage reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "profile/lighting_records.h"
#include "profile/mouse_records.h"
#include "protocol/mouse_settings_block.h"

namespace qm::mouse {

// Mode indexes from this one on count as mode 0.
inline constexpr int kMouseModeLimit = 10;

// The mode device code sent for a mode index: entry SelectItem of the value list (an index of 10
// or more counts as 0, an index past the list sends entry 0, an empty list sends the index
// itself).
std::uint8_t mouseModeCode(int selectItem, std::span<const int> modeValues);
// The mode index of a device code: the first list entry holding it, else the code itself.
int mouseModeIndex(std::uint8_t code, std::span<const int> modeValues);

// Everything the block is built from.
struct MouseBlockSource {
    LightInfo light;
    std::vector<DpiStageRecord> stages;  // stage 0 first; stages beyond five are not sent
    int activeStage = 0;
    int reportRate = 0;
    std::vector<CorrectRecord> corrections;
    std::uint16_t screenWidth = 0;
    std::uint16_t screenHeight = 0;
    std::uint8_t firstByte = 0;  // every writer passes 0
};

// The block the host writes. A stage the profile lacks goes out as zeros; the pointer
// correction is the first preset whose CorrectSelect is set (zeros when none is).
MouseSettingsBlock encodeMouseSettings(const MouseBlockSource& source,
                                       std::span<const int> modeValues);

// What a block read back changes: the lighting bytes it carries, and the active stage when the
// byte names one of the five stages (otherwise the current one stays). Fx is not read back.
struct DecodedMouseSettings {
    LightInfo light;
    int activeStage = 0;
};
DecodedMouseSettings decodeMouseSettings(const MouseSettingsReadBack& block,
                                         std::span<const int> modeValues, const LightInfo& current,
                                         int currentActiveStage);

// The mirror of a read-back: the bytes as read, byte 0 the active slot, the cleared byte 0.
MouseSettingsReadBack mouseMirror(const MouseSettingsReadBack& block, std::uint8_t activeSlot);

// A report of the mouse's event interface: 0x10nn names the active slot, 0x11nn the active slot
// and the active stage ((code >> 4) & 0x0F).
struct SlotReport {
    std::uint8_t slot = 0;
    std::optional<int> stage;  // only a stage within 0-4

    bool operator==(const SlotReport&) const = default;
};
std::optional<SlotReport> decodeSlotReport(std::uint16_t code);

}  // namespace qm::mouse
