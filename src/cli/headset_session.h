// The headset present, opened and attached as the app attaches it: its profile loaded and its
// audio state read from the audio backend. Detached when the session ends; with a host, the
// host's headset, left as it is.
#pragma once

#include <memory>

#include "device_session.h"

namespace qm::cli {

class HeadsetSession {
public:
    explicit HeadsetSession(Context& context);
    ~HeadsetSession();
    HeadsetSession(const HeadsetSession&) = delete;
    HeadsetSession& operator=(const HeadsetSession&) = delete;

    // False, with one line on stderr, when there is no headset, it cannot be opened or it does
    // not answer.
    bool attach();
    CTessarinHS6533Device& headset() { return *m_Headset; }
    // Runs the session's loop until the work behind ticket is done; its result.
    int wait(const WorkTicket& ticket);

private:
    Context& m_Context;
    LoopDispatcher m_Dispatcher;
    DeviceContext m_DeviceContext;
    std::unique_ptr<CTessarinUSBDevice> m_Device;
    CTessarinHS6533Device* m_Headset = nullptr;
};

}  // namespace qm::cli
