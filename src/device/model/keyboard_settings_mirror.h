// The keyboard's settings block as the keyboard holds it: the block of its active on-board slot
// read back last (and the one before), the read and the write of a block. The exchanges run on
// the device's worker (read, write); the mirror lives on the UI thread (take, slot changes).
#pragma once

#include <cstdint>
#include <optional>

#include "device/transport/usb_transport.h"
#include "protocol/keyboard_settings_block.h"

namespace qm {

class KeyboardSettingsMirror {
public:
    // What one read brought, handed from the worker to the UI thread.
    struct Read {
        std::uint8_t slot = 0;
        KeyboardSettingsBlock block{};
    };

    // Worker side: the active slot's number, then its block. Returns 1 or the first failing
    // result.
    static int read(CUsbTransport& transport, Read& read);
    // Worker side: the block at its on-board slot (offset slot x 64) between begin and end.
    static int write(CUsbTransport& transport, std::uint8_t slot,
                     const KeyboardSettingsBlock& block);
    // Worker side: the write of block for a slot that may not be known: when slot is empty, the
    // active slot's number is read first and becomes the slot and the block's first byte.
    static int writeToSlot(CUsbTransport& transport, std::optional<std::uint8_t>& slot,
                           KeyboardSettingsBlock block);

    // UI side: a block read whole becomes the mirror, with the slot in its first byte; the
    // mirror before it is kept.
    void take(const Read& read);
    // The keyboard reported another active slot, and for 0x11xx a second value.
    void setActiveSlot(std::uint8_t slot) {
        m_Block[KeyboardBlock::kFirstByte] = slot;
        m_SlotKnown = true;
    }
    // The keyboard came back without its active slot read: it may have switched slots while it
    // was away, so a write must read the slot first rather than write over another one.
    void forgetSlot() { m_SlotKnown = false; }
    // The active slot when it is known.
    std::optional<std::uint8_t> knownSlot() const {
        return m_SlotKnown ? std::optional<std::uint8_t>(activeSlot()) : std::nullopt;
    }
    void setSecondValue(std::uint8_t value) { m_Block[KeyboardBlock::kSecondValue] = value; }

    const KeyboardSettingsBlock& block() const { return m_Block; }
    const KeyboardSettingsBlock& previous() const { return m_Previous; }
    std::uint8_t activeSlot() const { return m_Block[KeyboardBlock::kFirstByte]; }
    std::uint8_t secondValue() const { return m_Block[KeyboardBlock::kSecondValue]; }

private:
    KeyboardSettingsBlock m_Block{};
    KeyboardSettingsBlock m_Previous{};
    bool m_SlotKnown = false;  // until a read or the keyboard says which
};

}  // namespace qm
