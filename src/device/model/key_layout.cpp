/*
 * Reads the keyboard's layout tables on the worker, turns them into position maps on the UI
 * thread, and builds the key table from an assignment list. read and send talk to the transport
 * inside a config session; apply clears everything held before it takes a read, so build and
 * usedMacros see either a whole layout or none. build and usedMacros share one walk over the
 * assignments, so the macro numbers written into a key table match the macro list planned from the
 * same assignments.
 */
#include "device/model/key_layout.h"

#include <algorithm>

#include "device/transport/config_session.h"
#include "platform/trace.h"
#include "protocol/device_info_block.h"

namespace qm {
namespace {

// The walk shared by the key table write and the used macro list: every mapped position the
// assignment list holds, in position order, with its macro references renumbered to their order
// of first use and references to missing macros replaced by the position's default. Calls
// take(device key, code) for each position.
template <typename Take>
std::vector<int> walkAssignments(const PositionMap& keyMap,
                                 const std::vector<KeyAssignmentRecord>& assignments,
                                 std::size_t macroCount, Take take) {
    // The place of a macro in used is its new number. For example, positions that use macros 4, 1,
    // 4 give used {4, 1}, and their codes are renumbered 0, 1, 0.
    std::vector<int> used;
    // Stops at the shorter of the layout and the assignment list. Positions the list does not
    // reach are never passed to take, so build leaves those keys as the device's own table has
    // them.
    for (std::size_t p = 0; p < kLayoutPositions && p < assignments.size(); ++p) {
        const std::uint8_t key = keyMap[p];
        if (key == kNoPosition)
            continue;
        const KeyAssignment& current = assignments[p].current;
        PositionKeyCode code{current.type, current.b1, current.b2};
        if (isMacroCode(code.type)) {
            // A reference at or beyond macroCount names a macro that no longer exists. With
            // macroCount 3, b1 5 takes the position's default code, and the default code is not
            // renumbered.
            if (code.b1 < macroCount) {
                auto at = std::find(used.begin(), used.end(), code.b1);
                if (at == used.end())
                    at = used.insert(used.end(), code.b1);
                code.b1 = static_cast<std::uint8_t>(at - used.begin());
            } else {
                const KeyAssignment& defaults = assignments[p].defaults;
                code = {defaults.type, defaults.b1, defaults.b2};
            }
        }
        // Codes that are not macro codes reach take unchanged.
        take(key, code);
    }
    return used;
}

}  // namespace

int KeyLayout::read(CUsbTransport& transport, const std::string& name, Read& read) {
    return configSession(transport, [&] {
        int r = transport.ReadDeviceInfo(read.info);
        if (r != kResultOk)
            return r;
        read.infoRead = true;
        // The key count comes from the information block just read; the tables that follow are
        // sized from it.
        read.keys = read.info[DeviceInfoBlock::kKeyCount];
        // Each key takes keys::kKeyCodeSize bytes. If the count overflows the table, or the device
        // refuses the length, the key count is zeroed and the session still reports kResultOk.
        // valid stays false, so apply maps nothing.
        if (read.keys * keys::kKeyCodeSize > kMaxTableLength ||
            !transport.SetTableLength(static_cast<std::uint16_t>(read.keys * keys::kKeyCodeSize))) {
            tracef("%s: %zu keys do not fit the key table; no key is mapped", name.c_str(),
                   read.keys);
            read.keys = 0;
            return kResultOk;
        }
        r = transport.ReadKeyCodeTable(read.keyCodes);
        // The LED index table is read only after the key code table arrived, and the read is valid
        // only when both did.
        if (r == kResultOk)
            r = transport.ReadKeyByteTable(read.ledIndexes);
        read.valid = r == kResultOk;
        return r;
    });
}

int KeyLayout::send(CUsbTransport& transport, const std::string& name, int slot,
                    const KeyTable& table) {
    if (!transport.IsOpen())
        return kResultNoAnswer;
    // The information block is read only as a refresh; if it fails, the key table session never
    // starts.
    std::array<std::uint8_t, report::kDeviceInfoSize> info{};
    int result = transport.ReadDeviceInfo(info);
    if (result != kResultOk) {
        tracef("%s: key table not written: information block read failed (%d)", name.c_str(),
               result);
        return result;
    }
    result = configSession(transport, [&] { return transport.WriteKeyCodeTable(slot, table); });
    if (result != kResultOk)
        tracef("%s: key table write to slot %d failed (%d)", name.c_str(), slot, result);
    return result;
}

bool KeyLayout::apply(const Read& read) {
    // Every field is reset before the valid check, so a failed read leaves no key or LED of an
    // earlier attach behind.
    m_Valid = false;
    m_DeviceKeyCount = 0;
    m_Maps = PositionMaps{};
    m_KeyCodes.fill(0);
    m_LedIndexes.fill(kNoPosition);
    if (!read.valid)
        return false;
    m_Valid = true;
    m_KeyCodes = read.keyCodes;
    m_LedIndexes = read.ledIndexes;
    // The held count is capped, while buildPositionMaps gets the raw count and caps it itself
    // against the table sizes.
    m_DeviceKeyCount = static_cast<int>(std::min(read.keys, kMaxDeviceKeys));
    m_Maps = buildPositionMaps(m_KeyCodes, m_LedIndexes, read.keys);
    return true;
}

std::optional<KeyTable> KeyLayout::build(const std::vector<KeyAssignmentRecord>& assignments,
                                         std::size_t macroCount) const {
    if (!m_Valid)
        return std::nullopt;
    // Starts from the device's own table, so keys at positions without an assignment keep their
    // current codes.
    KeyTable table = m_KeyCodes;
    walkAssignments(m_Maps.key, assignments, macroCount,
                    [&](std::uint8_t key, PositionKeyCode code) {
                        keys::WriteKeyTableEntry(table, key, code);
                    });
    return table;
}

std::vector<int> KeyLayout::usedMacros(const std::vector<KeyAssignmentRecord>& assignments,
                                       std::size_t macroCount) const {
    // The taker does nothing; only the list of used macros is wanted.
    return walkAssignments(m_Maps.key, assignments, macroCount,
                           [](std::uint8_t, PositionKeyCode) {});
}

}  // namespace qm
