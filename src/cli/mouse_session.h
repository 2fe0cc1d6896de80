// The mouse present for a command of quillmark-cli, attached and read back as the app does when
// it arrives: its information block (the step scale), profile and settings block.
#pragma once

#include <memory>

#include "cli_context.h"
#include "device/model/peripheral_devices.h"
#include "device_session.h"

namespace qm::cli {

// Detached when the session ends. With a host, the host's mouse, left as it is.
class MouseSession {
public:
    explicit MouseSession(Context& context);
    ~MouseSession();
    MouseSession(const MouseSession&) = delete;
    MouseSession& operator=(const MouseSession&) = delete;

    // Finds the mouse (its cable first, then its receiver), opens it, checks that it answers
    // and reads it back. False, with one line on stderr, when there is none, it cannot be
    // opened, it is switched off behind its receiver or it does not answer.
    bool attach();
    CTessarinMouseDevice& mouse() { return *m_Mouse; }
    // Runs the session's loop until the device work behind ticket is done; its result.
    int wait(const WorkTicket& ticket);

private:
    Context& m_Context;
    LoopDispatcher m_Dispatcher;
    DeviceContext m_DeviceContext;
    std::unique_ptr<CTessarinUSBDevice> m_Device;
    CTessarinMouseDevice* m_Mouse = nullptr;
};

}  // namespace qm::cli
