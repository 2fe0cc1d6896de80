/*
 * Carries out the USB exchanges for the keyboard's settings mirror and the UI-side update of the
 * mirror. A read fetches the active slot's number from a fixed offset, then the block at slot ×
 * kKeyboardSlotStride. A write sends a block to that same offset inside a config session, reading
 * the slot first when it is not known. take installs a read result and keeps the earlier block as
 * the previous one.
 */
#include "device/model/keyboard_settings_mirror.h"

#include <array>

#include "device/transport/config_session.h"

namespace qm {

// read.slot is set even when the block read failed, so take must wait until the result is checked.
// With slot 2, the block is read from offset 2 × kKeyboardSlotStride.
int KeyboardSettingsMirror::read(CUsbTransport& transport, Read& read) {
    if (!transport.IsOpen())
        return kResultNoAnswer;
    std::array<std::uint8_t, 1> slot{};
    int result = transport.ReadParams(kKeyboardActiveSlotOffset, slot);
    if (result == kResultOk)
        result = transport.ReadParams(static_cast<std::uint16_t>(slot[0] * kKeyboardSlotStride),
                                      read.block);
    read.slot = slot[0];
    return result;
}

int KeyboardSettingsMirror::write(CUsbTransport& transport, std::uint8_t slot,
                                  const KeyboardSettingsBlock& block) {
    if (!transport.IsOpen())
        return kResultNoAnswer;
    return configSession(transport, [&] {
        return transport.WriteParams(static_cast<std::uint16_t>(slot * kKeyboardSlotStride), block);
    });
}

// slot is an in-out argument: once the slot read succeeds, the caller learns the slot through it
// even if the write that follows fails.
int KeyboardSettingsMirror::writeToSlot(CUsbTransport& transport, std::optional<std::uint8_t>& slot,
                                        KeyboardSettingsBlock block) {
    if (!transport.IsOpen())
        return kResultNoAnswer;
    if (!slot) {
        std::array<std::uint8_t, 1> active{};
        const int result = transport.ReadParams(kKeyboardActiveSlotOffset, active);
        if (result != kResultOk)
            return result;
        slot = active[0];
        // Only when the slot had to be read is the block's first byte overwritten, so that it
        // agrees with the slot being written.
        block[KeyboardBlock::kFirstByte] = active[0];
    }
    return write(transport, *slot, block);
}

void KeyboardSettingsMirror::take(const Read& read) {
    m_Previous = m_Block;
    m_Block = read.block;
    // Whatever the keyboard returned in these two bytes, the mirror holds the slot in the first
    // and zero in kCleared.
    m_Block[KeyboardBlock::kFirstByte] = read.slot;
    m_Block[KeyboardBlock::kCleared] = 0;
    m_SlotKnown = true;
}

}  // namespace qm
