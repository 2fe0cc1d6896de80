// The keyboard's macro memory: the write of a macro block, run on the device's worker. The block
// itself is built from the macro files on the UI thread (macros/macro_block_plan.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/transport/usb_transport.h"

namespace qm {

class MacroMemory {
public:
    // Worker side: the information block refresh (for the memory size the keyboard reports
    // now), then begin, the block with command 0x15 from offset 0, end. 0 when it was sent (an
    // empty block is not: 0 at once); -1 when the refresh, begin, a write or end failed (end still
    // follows a begin that went out); N > 0 when the block does not fit the memory: the events to
    // remove, and nothing is sent.
    static int send(CUsbTransport& transport, const std::string& name,
                    const std::vector<std::uint8_t>& block);
};

}  // namespace qm
