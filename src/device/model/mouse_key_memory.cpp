/*
 * Reads and writes the mouse's key code table over the transport on the device's worker, and keeps
 * the last whole read for the UI side. read fetches the information block and then the key code
 * table inside one config session. apply takes over a whole read and builds the button map from
 * it, and build turns an assignment list into a key table only from that read. send and
 * sendWithMacros write a table back, and sendWithMacros writes the macro block first.
 */
#include "device/model/mouse_key_memory.h"

#include "device/model/macro_memory.h"
#include "device/transport/config_session.h"
#include "platform/trace.h"
#include "protocol/device_info_block.h"

namespace qm {

// The table length is the key count times the key code size, so 10 keys ask for 30 bytes. A count
// of zero, or one whose length is over kMaxTableLength or refused by the transport, zeroes
// read.keys and still returns kResultOk with valid false, so apply maps nothing. If the
// information block read fails, infoRead stays false and its result comes back.
int MouseKeyMemory::read(CUsbTransport& transport, const std::string& name, Read& read) {
    return configSession(transport, [&] {
        int r = transport.ReadDeviceInfo(read.info);
        if (r != kResultOk)
            return r;
        read.infoRead = true;
        read.keys = read.info[DeviceInfoBlock::kKeyCount];
        const std::size_t bytes = read.keys * keys::kKeyCodeSize;
        if (bytes == 0 || bytes > kMaxTableLength ||
            !transport.SetTableLength(static_cast<std::uint16_t>(bytes))) {
            tracef("%s: %zu keys do not fit the key table; no button is mapped", name.c_str(),
                   read.keys);
            read.keys = 0;
            return kResultOk;
        }
        r = transport.ReadKeyCodeTable(read.keyCodes);
        read.valid = r == kResultOk;
        return r;
    });
}

// On the cable the information block is read again first, and a failed read returns its result
// before any config session begins. An empty table, or a length the transport refuses, returns
// kResultInvalidParam and sends nothing.
int MouseKeyMemory::send(CUsbTransport& transport, const std::string& name, bool cable, int slot,
                         const std::vector<std::uint8_t>& table) {
    if (!transport.IsOpen())
        return kResultNoAnswer;
    if (cable) {
        std::array<std::uint8_t, report::kDeviceInfoSize> info{};
        if (const int r = transport.ReadDeviceInfo(info); r != kResultOk) {
            tracef("%s: key table not written: information block read failed (%d)", name.c_str(),
                   r);
            return r;
        }
    }
    // The table read on attach set the length; a write never sends more or less than it holds.
    if (table.empty() || !transport.SetTableLength(static_cast<std::uint16_t>(table.size())))
        return kResultInvalidParam;
    const int result =
        configSession(transport, [&] { return transport.WriteKeyCodeTable(slot, table); });
    if (result != kResultOk)
        tracef("%s: key table write to slot %d failed (%d)", name.c_str(), slot, result);
    return result;
}

int MouseKeyMemory::sendWithMacros(CUsbTransport& transport, const std::string& name, bool cable,
                                   int slot, const std::vector<std::uint8_t>& table,
                                   const std::vector<std::uint8_t>& block) {
    if (MacroMemory::send(transport, name, block) != 0)
        return kResultWriteFailed;
    return send(transport, name, cable, slot, table);
}

// Forgetting comes first, so a read that is not valid or has no keys leaves no codes, map or
// validity from an earlier read. Only the first keys times the key code size bytes feed the button
// map.
bool MouseKeyMemory::apply(const Read& read) {
    forget();
    if (!read.valid || read.keys == 0)
        return false;
    m_Codes = read.keyCodes;
    m_Keys = read.keys;
    m_Map = mouse::buildMouseKeyMap(
        std::span<const std::uint8_t>(m_Codes).first(m_Keys * keys::kKeyCodeSize), m_Keys);
    m_Valid = true;
    return true;
}

std::optional<mouse::MouseKeyTable> MouseKeyMemory::build(
    const std::vector<KeyAssignmentRecord>& assignments, std::size_t macroCount) const {
    return mouse::buildMouseKeyTable(m_Codes, m_Keys, m_Valid, m_Map, assignments, macroCount);
}

}  // namespace qm
