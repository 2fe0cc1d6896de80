// The keyboard's macros on the device: the block of the macros its keys use (planned on the UI
// thread from the macro files, checked against the macro memory the keyboard reported), its
// write on the device's worker with the key table after it, and a macro's deletion with the key
// references it leaves in every profile. The byte layout is protocol/macro_block.h; the macro
// files are macros/macro_store.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/model/key_layout.h"
#include "device/model/work_ticket.h"
#include "device/transport/usb_transport.h"
#include "macros/macro_store.h"
#include "protocol/device_info_block.h"

namespace qm {

// A macro block write on its own.
struct MacroBlockWrite {
    int result = 0;  // as MacroMemory::Plan::result
    // 1 when the block was written or there was none to write, -1 when it was not written, 0
    // when nothing was sent (not attached).
    WorkTicket sent;
};

// What deleting a macro did.
struct MacroDelete {
    macros::MacroResult result = macros::MacroResult::NotFound;
    // Profile files whose key references changed but could not be saved.
    int profilesNotSaved = 0;
    // The macro block and the key table sent afterwards: the plan's result and the write.
    int macroResult = 0;
    WorkTicket write;
};

class MacroMemory {
public:
    // The block of the used macros. result 0: block holds what to send (empty when no key uses a
    // macro: nothing is sent); -1: not attached, or the block could not be built; N > 0: it does
    // not fit the memory the keyboard reported (information block byte 6 x 128), N events must
    // go, and nothing may be sent.
    struct Plan {
        int result = 0;
        std::vector<std::uint8_t> block;
    };
    // used: macro indices in device order; open: whether the transport is open; info: the
    // information block read on attach.
    static Plan plan(const macros::MacroStore& store, const std::vector<int>& used, bool open,
                     const std::array<std::uint8_t, report::kDeviceInfoSize>& info);

    // Worker side: the information block refresh (for the memory size the keyboard reports
    // now), then begin, the block with command 0x15 from offset 0, end. 0 when it was sent (an
    // empty block is not: 0 at once); -1 when the refresh, begin, a write or end failed (end still
    // follows a begin that went out); N > 0 when the block does not fit the memory: the events to
    // remove, and nothing is sent.
    static int send(CUsbTransport& transport, const std::string& name,
                    const std::vector<std::uint8_t>& block);
    // Worker side: the block (when not empty), then the key table. A key table whose keys name
    // macros the keyboard did not take would play whatever its memory holds: it goes only after
    // a block that was written. 1, or the first failing result (-1 for the block).
    static int sendWithKeyTable(CUsbTransport& transport, const std::string& name, int slot,
                                const KeyTable& table, const std::vector<std::uint8_t>& block);

    // What a deletion changed in the files and the active key list.
    struct Removal {
        macros::MacroResult result = macros::MacroResult::NotFound;
        int profilesNotSaved = 0;
        bool activeChanged = false;  // active: keys moved or restored; the caller saves it
    };
    // Deletes macro index: in every profile file of otherProfiles and in active, keys on it get
    // their default back and keys on later macros move down by one; then the macro goes from
    // the list and its event file is removed. Nothing changes for an index the list lacks.
    static Removal remove(macros::MacroStore& store, const std::vector<std::string>& otherProfiles,
                          std::vector<KeyAssignmentRecord>& active, std::size_t index);
};

}  // namespace qm
