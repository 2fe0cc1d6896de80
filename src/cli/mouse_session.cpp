#include "mouse_session.h"

#include "device/transport/transport_result.h"

namespace qm::cli {

MouseSession::MouseSession(Context& context)
    : m_Context(context),
      m_DeviceContext{*context.choice.backend, m_Dispatcher, systemClock(), defaultDataFolder(),
                      productDataFolder()} {}

MouseSession::~MouseSession() {
    if (m_Device)
        m_Device->Detach();
}

bool MouseSession::attach() {
    if (m_Context.host != nullptr) {
        std::string why;
        m_Mouse = dynamic_cast<CTessarinMouseDevice*>(m_Context.host->attached(DEVICE_MOUSE, why));
        if (m_Mouse == nullptr)
            printError(why);
        return m_Mouse != nullptr;
    }
    DeviceSlots slots(m_Context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(m_Context, slots, problems))
        return false;
    std::string error;
    const int index = findCommandSlot(slots, "mouse", error);
    if (index < 0) {
        printError(error);
        return false;
    }
    const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(index)];
    const bool receiver = isReceiverKind(slot.Kind);

    // One mouse object serves both connections, as in the device manager; its profiles are read
    // once the mouse is held.
    m_Device = makeDevice(*m_Context.choice.tables, DEVICE_MOUSE, m_DeviceContext, false);
    m_Mouse = dynamic_cast<CTessarinMouseDevice*>(m_Device.get());
    if (m_Mouse == nullptr) {
        printError("no device tables for the mouse");
        return false;
    }
    CUsbTransport& transport = m_Mouse->Transport();
    if (const int failed =
            transport.OpenCommandInterface(slot.Path, receiver ? kModeReceiver : kModeCable);
        failed != 0) {
        printError(openFailure(slot.Path, failed, transport));
        return false;
    }
    m_Mouse->InitPage();
    bool online = !receiver;
    if (receiver)
        wait(m_Mouse->QueryOnline([&](bool answer) { online = answer; }));
    if (!online) {
        printError("the mouse behind its receiver is switched off or out of reach");
        return false;
    }
    // Without its information block no resolution becomes a step, and without its settings
    // block the page would show a stale profile: a mouse that does not answer is named.
    if (const int result = wait(m_Mouse->OnAttached()); result != kResultOk) {
        printError("the mouse's settings could not be read: " + resultMessage("mouse", result));
        return false;
    }
    return true;
}

int MouseSession::wait(const WorkTicket& ticket) {
    if (m_Context.host != nullptr)
        return m_Context.host->wait(ticket);
    m_Dispatcher.runUntil([&] { return ticket.done(); });
    return ticket.result();
}

}  // namespace qm::cli
