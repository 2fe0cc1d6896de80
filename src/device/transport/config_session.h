// One configuration session: begin (0x01), the exchanges, end (0x02). End follows every begin
// that went out, whatever the body gave; the first failing result is the session's result.
#pragma once

#include "device/transport/usb_transport.h"

namespace qm {

// body() returns a transport result. Returns 1, or the first result that is not 1.
template <typename Body>
int configSession(CUsbTransport& transport, Body body) {
    const int begin = transport.BeginConfig();
    int result = begin == kResultOk ? body() : begin;
    // A begin that never left the host needs no end.
    if (begin != kResultWriteFailed) {
        const int end = transport.EndConfig();
        if (result == kResultOk)
            result = end;
    }
    return result;
}

}  // namespace qm
