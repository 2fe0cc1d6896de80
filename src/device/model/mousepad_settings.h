// The mousepad's settings mirror: its 21-byte block as the host holds it, with the mode index
// and the speed level as the page uses them; the device's own forms appear only in the block
// sent and the block read back. The preview runs the mode and speed the mirror holds, so a
// change made on the pad and read back shows there.
#pragma once

#include <cstdint>
#include <span>

#include "profile/lighting_records.h"
#include "protocol/mousepad_settings_block.h"

namespace qm {

// Mode indexes from this one on are the user's own effects: they count as mode 0 when sent.
inline constexpr int kMousepadModeLimit = 9;

// The mode device code sent for a mode index: entry SelectItem of the value list (an own effect
// or an index past the list sends entry 0; an empty list sends the index itself).
std::uint8_t mousepadModeCode(int selectItem, std::span<const int> modeValues);

class MousepadMirror {
public:
    // Bytes 1-8 take the profile's lighting (ApplyProfile).
    void applyLight(const LightInfo& light);
    // The block to write: the held bytes with the mode's device code and the speed code.
    MousepadSettingsBlock block(std::span<const int> modeValues) const;
    // Takes the first 21 bytes of a read-back, byte 0 the active slot; the mode code maps back to
    // its index (the code itself when no entry holds it) and the speed code to its level.
    void takeReadBack(std::span<const std::uint8_t, kMousepadSettingsSize> readBack,
                      std::uint8_t activeSlot, std::span<const int> modeValues);

    // The active slot the pad reported (byte 0, written back as held).
    void setActiveSlot(std::uint8_t slot) { m_Fields.slot = slot; }

    const MousepadSettingsFields& fields() const { return m_Fields; }
    std::uint8_t mode() const { return m_Fields.modeCode; }    // the mode index
    std::uint8_t speed() const { return m_Fields.speedCode; }  // the speed level
    std::uint8_t activeSlot() const { return m_Fields.slot; }

private:
    // As the block's fields, but byte 1 the mode index and byte 3 the speed level.
    MousepadSettingsFields m_Fields;
};

}  // namespace qm
