// The mouse's recoil patterns on the mouse: the block of its four pattern files (built on the UI
// thread from the files, mouse/recoil_store.h) and its write on the device's worker, command
// 0x17 in 56-byte chunks on the cable and through the receiver alike, behind the receiver's link
// checks. The mouse's own operations for it (ShootData, WriteShootBlock) are defined with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device/transport/usb_transport.h"

namespace qm {

class MouseRecoil {
public:
    // Worker side. Only while the mouse answers (through its receiver: linked): the information
    // block refreshed, then begin, the block with command 0x17 from offset 0, end; through the
    // receiver the link is asked again before begin and before the block. Returns 1, or the first
    // failing result: 0 when not open or the mouse behind its receiver does not answer (nothing
    // more is sent; end still follows a begin that went out).
    static int send(CUsbTransport& transport, const std::string& name,
                    std::span<const std::uint8_t> block);
};

}  // namespace qm
