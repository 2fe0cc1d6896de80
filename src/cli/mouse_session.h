// The mouse present for a command of quillmark-cli, attached and read back as the app does when
// it arrives: its information block (the step scale), profile and settings block. Detached when
// the session ends. With a host, the host's mouse, left as it is.
#pragma once

#include "device_session.h"

namespace qm::cli {

class MouseSession : public DeviceSession {
public:
    using DeviceSession::DeviceSession;

    // Finds the mouse (its cable first, then its receiver), opens it, checks that it answers
    // and reads it back. False, with one line on stderr, when there is none, it cannot be
    // opened, it is switched off behind its receiver or it does not answer. Without its
    // information block no resolution becomes a step, and without its settings block the page
    // would show a stale profile: a mouse that does not answer is named.
    bool attach();
    CTessarinMouseDevice& mouse() { return *m_Mouse; }

private:
    CTessarinMouseDevice* m_Mouse = nullptr;
};

}  // namespace qm::cli
