// The keyboard's layout as it reads it on attach: its key code and LED index tables and the
// position maps built from them; and the key table written from an assignment list. The tables
// are read and written on the device's worker (read, send); the model side lives on the UI
// thread (apply, build).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/model/key_position_table.h"
#include "device/transport/usb_transport.h"
#include "keys/key_assignment.h"
#include "protocol/command_report.h"

namespace qm {

using KeyTable = std::array<std::uint8_t, kMaxTableLength>;

class KeyLayout {
public:
    // What one read of the layout brought, handed from the worker to the UI thread.
    struct Read {
        std::array<std::uint8_t, report::kDeviceInfoSize> info{};
        KeyTable keyCodes{};
        std::array<std::uint8_t, kMaxTableLength> ledIndexes{};
        std::size_t keys = 0;
        bool infoRead = false;
        bool valid = false;
    };

    // Worker side: begin, the information block, the table length (N x 3 at most 512), the key
    // code table, the LED index table, end. Returns 1 or the first failing result; a key count
    // that does not fit leaves the read not valid with result 1.
    static int read(CUsbTransport& transport, const std::string& name, Read& read);
    // Worker side: the information block refresh, then the key table between begin and end.
    static int send(CUsbTransport& transport, const std::string& name, int slot,
                    const KeyTable& table);

    // UI side: takes what a read brought. Nothing of an earlier read survives: a keyboard that
    // answers less now maps nothing. True when the layout is known whole.
    bool apply(const Read& read);

    // True when the information block, the table length, the key code table and the LED index
    // table were all read on the last attach.
    bool valid() const { return m_Valid; }
    int deviceKeyCount() const { return m_DeviceKeyCount; }
    const PositionMap& keyMap() const { return m_Maps.key; }
    const PositionMap& ledMap() const { return m_Maps.led; }

    // The key table of an assignment list: the device's own table with each mapped position's
    // code, macro references renumbered to their order of first use and references to macros
    // beyond macroCount replaced by the position's default. Nothing when the layout is not known
    // whole: anything else would overwrite the device's keys with guesses.
    std::optional<KeyTable> build(const std::vector<KeyAssignmentRecord>& assignments,
                                  std::size_t macroCount) const;
    // The macros the mapped positions use, each once, in order of first use.
    std::vector<int> usedMacros(const std::vector<KeyAssignmentRecord>& assignments,
                                std::size_t macroCount) const;

private:
    KeyTable m_KeyCodes{};
    std::array<std::uint8_t, kMaxTableLength> m_LedIndexes{};
    int m_DeviceKeyCount = 0;
    bool m_Valid = false;
    PositionMaps m_Maps;
};

}  // namespace qm
