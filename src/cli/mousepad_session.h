// The mousepad present for a command of quillmark-cli, attached as the app attaches it: its
// information block and its profile (the pad's settings block is read only when asked).
#pragma once

#include <memory>

#include "cli_context.h"
#include "device/model/peripheral_devices.h"
#include "device_session.h"

namespace qm::cli {

// Detached when the session ends. With a host, the host's mousepad, left as it is.
class MousepadSession {
public:
    explicit MousepadSession(Context& context);
    ~MousepadSession();
    MousepadSession(const MousepadSession&) = delete;
    MousepadSession& operator=(const MousepadSession&) = delete;

    // Finds the mousepad, opens it and attaches it. False, with one line on stderr, when there is
    // none, it cannot be opened or it does not answer.
    bool attach();
    CTessarinMousePadDevice& pad() { return *m_Pad; }
    // Runs the session's loop until the device work behind ticket is done; its result.
    int wait(const WorkTicket& ticket);

private:
    Context& m_Context;
    LoopDispatcher m_Dispatcher;
    DeviceContext m_DeviceContext;
    std::unique_ptr<CTessarinUSBDevice> m_Device;
    CTessarinMousePadDevice* m_Pad = nullptr;
};

}  // namespace qm::cli
