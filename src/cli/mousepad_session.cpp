#include "mousepad_session.h"

#include "device/transport/transport_result.h"

namespace qm::cli {

MousepadSession::MousepadSession(Context& context)
    : m_Context(context),
      m_DeviceContext{*context.choice.backend, m_Dispatcher, systemClock(), defaultDataFolder(),
                      productDataFolder()} {}

MousepadSession::~MousepadSession() {
    if (m_Device)
        m_Device->Detach();
}

bool MousepadSession::attach() {
    if (m_Context.host != nullptr) {
        std::string why;
        m_Pad =
            dynamic_cast<CTessarinMousePadDevice*>(m_Context.host->attached(DEVICE_MOUSEPAD, why));
        if (m_Pad == nullptr)
            printError(why);
        return m_Pad != nullptr;
    }
    DeviceSlots slots(m_Context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(m_Context, slots, problems))
        return false;
    std::string error;
    const int index = findCommandSlot(slots, "mousepad", error);
    if (index < 0) {
        printError(error);
        return false;
    }
    const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(index)];
    m_Device = makeDevice(*m_Context.choice.tables, DEVICE_MOUSEPAD, m_DeviceContext, false);
    m_Pad = dynamic_cast<CTessarinMousePadDevice*>(m_Device.get());
    if (m_Pad == nullptr) {
        printError("no device tables for the mousepad");
        return false;
    }
    CUsbTransport& transport = m_Pad->Transport();
    if (const int failed = transport.OpenCommandInterface(slot.Path, connectionModeFor(slot.Kind));
        failed != 0) {
        printError(openFailure(slot.Path, failed, transport));
        return false;
    }
    m_Pad->InitPage();
    // The command's own frames would only compete with its settings exchanges.
    m_Pad->SetHostLightControl(false);
    if (const int result = wait(m_Pad->OnAttached()); result != kResultOk) {
        printError("the mousepad does not answer: " + resultMessage("mousepad", result));
        return false;
    }
    return true;
}

int MousepadSession::wait(const WorkTicket& ticket) {
    if (m_Context.host != nullptr)
        return m_Context.host->wait(ticket);
    m_Dispatcher.runUntil([&] { return ticket.done(); });
    return ticket.result();
}

}  // namespace qm::cli
