// The headset present, opened and attached as the app attaches it: its profile loaded and its
// audio state read from the audio backend. Detached when the session ends; with a host, the
// host's headset, left as it is.
#pragma once

#include "device_session.h"

namespace qm::cli {

class HeadsetSession : public DeviceSession {
public:
    using DeviceSession::DeviceSession;

    // False, with one line on stderr, when there is no headset, it cannot be opened or it does
    // not answer. A command sends no lighting frames: those are lighting run's.
    bool attach();
    CTessarinHS6533Device& headset() { return *m_Headset; }

private:
    CTessarinHS6533Device* m_Headset = nullptr;
};

}  // namespace qm::cli
