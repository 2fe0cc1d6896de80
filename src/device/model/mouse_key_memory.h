// The mouse's keys as it reads them on attach (its key code table and the map from the picture's
// buttons to its keys) and the key table written from an assignment list, after the macro block
// of the macros the buttons use. The tables are read and written on the device's worker (read,
// send); the model side lives on the UI thread (apply, build).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/transport/usb_transport.h"
#include "keys/key_assignment.h"
#include "mouse/mouse_key_map.h"
#include "mouse/mouse_key_table.h"
#include "protocol/command_report.h"

namespace qm {

class MouseKeyMemory {
public:
    // What one read brought, handed from the worker to the UI thread.
    struct Read {
        std::array<std::uint8_t, report::kDeviceInfoSize> info{};
        std::array<std::uint8_t, kMaxTableLength> keyCodes{};
        std::size_t keys = 0;
        bool infoRead = false;
        bool valid = false;  // the key code table arrived whole
    };

    // Worker side: begin, the information block, the table length (N x 3, at most 512), the key
    // code table, end. 1 or the first failing result; a key count that does not fit leaves the
    // read not valid with result 1.
    static int read(CUsbTransport& transport, const std::string& name, Read& read);
    // Worker side: on the cable the information block refresh, then begin, the key table
    // (command 0x09, slot 0 only), end. 1 or the first failing result; end follows every begin
    // that went out. The link check through the receiver is the caller's.
    static int send(CUsbTransport& transport, const std::string& name, bool cable, int slot,
                    const std::vector<std::uint8_t>& table);
    // Worker side: the macro block when there is one, then the key table. A table whose keys
    // name macros the mouse did not take would play whatever its memory holds: it goes only
    // after a block that was written (kResultWriteFailed otherwise).
    static int sendWithMacros(CUsbTransport& transport, const std::string& name, bool cable,
                              int slot, const std::vector<std::uint8_t>& table,
                              const std::vector<std::uint8_t>& block);

    // UI side: takes what a read brought. Nothing of an earlier read survives: a mouse that
    // answers less now maps nothing. True when the key table is known whole.
    bool apply(const Read& read);
    // Forgets the table: until the next whole read nothing can be written.
    void forget() { *this = MouseKeyMemory{}; }

    bool valid() const { return m_Valid; }
    std::size_t keyCount() const { return m_Keys; }
    const mouse::MouseKeyMap& keyMap() const { return m_Map; }

    // The key table of an assignment list (macro references renumbered, references to macros at
    // or beyond macroCount back to the button's default). Nothing unless the table was read
    // whole: an all-zero table would leave the mouse without buttons.
    std::optional<mouse::MouseKeyTable> build(const std::vector<KeyAssignmentRecord>& assignments,
                                              std::size_t macroCount) const;

private:
    std::array<std::uint8_t, kMaxTableLength> m_Codes{};
    std::size_t m_Keys = 0;
    bool m_Valid = false;
    mouse::MouseKeyMap m_Map = noKeys();

    static mouse::MouseKeyMap noKeys() {
        mouse::MouseKeyMap map;
        map.fill(mouse::kNoMouseKey);
        return map;
    }
};

}  // namespace qm
