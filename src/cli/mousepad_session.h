// The mousepad present for a command of quillmark-cli, attached as the app attaches it: its
// information block and its profile (the pad's settings block is read only when asked).
// Detached when the session ends. With a host, the host's mousepad, left as it is.
#pragma once

#include "device_session.h"

namespace qm::cli {

class MousepadSession : public DeviceSession {
public:
    using DeviceSession::DeviceSession;

    // Finds the mousepad, opens it and attaches it, its lighting frames off (they would only
    // compete with the command's settings exchanges). False, with one line on stderr, when there
    // is none, it cannot be opened or it does not answer.
    bool attach();
    CTessarinMousePadDevice& pad() { return *m_Pad; }

private:
    CTessarinMousePadDevice* m_Pad = nullptr;
};

}  // namespace qm::cli
