/*
 * Runs the mouse mirror's exchanges on the worker and hands a finished read to the UI side. A read
 * asks for the active slot's number, then reads that slot's block. A write stamps its slot into
 * the block's first byte inside one config session. When the caller has no slot, writeToSlot reads
 * the active one and stores it back through the optional, so the caller can learn which slot was
 * written.
 */
#include "device/model/mouse_settings_mirror.h"

#include <array>

#include "device/transport/config_session.h"
#include "mouse/mouse_settings.h"

namespace qm {

int MouseSettingsMirror::read(CUsbTransport& transport, Read& read) {
    if (!transport.IsOpen())
        return kResultNoAnswer;
    std::array<std::uint8_t, 1> slot{};
    int result = transport.ReadParams(kMouseActiveSlotOffset, slot);
    if (result == kResultOk)
        result = transport.ReadParams(mouseSlotOffset(slot[0]), read.block);
    read.slot = slot[0];
    return result;
}

int MouseSettingsMirror::writeToSlot(CUsbTransport& transport, std::optional<std::uint8_t>& slot,
                                     MouseSettingsBlock block) {
    if (!transport.IsOpen())
        return kResultNoAnswer;
    if (!slot) {
        std::array<std::uint8_t, 1> active{};
        const int result = transport.ReadParams(kMouseActiveSlotOffset, active);
        if (result != kResultOk)
            return result;
        // Stored through the reference, so the caller sees the slot that was actually written.
        slot = active[0];
    }
    // Slot 0's first byte is the active slot's number: it must keep naming this slot.
    block[MouseBlock::kFirstByte] = *slot;
    return configSession(transport,
                         [&] { return transport.WriteParams(mouseSlotOffset(*slot), block); });
}

void MouseSettingsMirror::take(const Read& read) {
    m_Block = mouse::mouseMirror(read.block, read.slot);
    m_SlotKnown = true;
}

}  // namespace qm
