// The mouse's settings block as the mouse holds it: the block of its active on-board slot read
// back last, the read and the write of a block. The exchanges run on the device's worker (read,
// write); the mirror lives on the UI thread (take, slot changes).
#pragma once

#include <cstdint>
#include <optional>

#include "device/transport/usb_transport.h"
#include "protocol/mouse_settings_block.h"

namespace qm {

class MouseSettingsMirror {
public:
    // What one read brought, handed from the worker to the UI thread.
    struct Read {
        std::uint8_t slot = 0;
        MouseSettingsReadBack block{};
    };

    // Worker side: the active slot's number, then the 71 bytes of its block. Returns 1 or the
    // first failing result.
    static int read(CUsbTransport& transport, Read& read);
    // Worker side: the 66 bytes at the slot (offset slot x 128) between begin and end, the first
    // byte the slot. When slot is empty, the active slot's number is read first and becomes the
    // slot, so a write never lands on another slot than the one the mouse uses. Returns 1 or the
    // first failing result; end follows every begin that went out.
    static int writeToSlot(CUsbTransport& transport, std::optional<std::uint8_t>& slot,
                           MouseSettingsBlock block);

    // UI side: a block read whole becomes the mirror, with the slot in its first byte.
    void take(const Read& read);
    // The mouse reported another active slot.
    void setActiveSlot(std::uint8_t slot) {
        m_Block[MouseBlock::kFirstByte] = slot;
        m_SlotKnown = true;
    }
    // The mouse came back without its active slot read: a write reads it first.
    void forgetSlot() { m_SlotKnown = false; }
    std::optional<std::uint8_t> knownSlot() const {
        return m_SlotKnown ? std::optional<std::uint8_t>(activeSlot()) : std::nullopt;
    }

    const MouseSettingsReadBack& block() const { return m_Block; }
    std::uint8_t activeSlot() const { return m_Block[MouseBlock::kFirstByte]; }

private:
    MouseSettingsReadBack m_Block{};
    bool m_SlotKnown = false;  // until a read or the mouse says which
};

}  // namespace qm
