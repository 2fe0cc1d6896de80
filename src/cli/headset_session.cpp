#include "headset_session.h"

#include "device/transport/transport_result.h"

namespace qm::cli {

HeadsetSession::HeadsetSession(Context& context)
    : m_Context(context),
      m_DeviceContext{*context.choice.backend, m_Dispatcher, systemClock(), defaultDataFolder(),
                      productDataFolder()} {}

HeadsetSession::~HeadsetSession() {
    if (m_Device)
        m_Device->Detach();
}

bool HeadsetSession::attach() {
    if (m_Context.host != nullptr) {
        std::string why;
        m_Headset =
            dynamic_cast<CTessarinHS6533Device*>(m_Context.host->attached(DEVICE_HEADSET, why));
        if (m_Headset == nullptr)
            printError(why);
        return m_Headset != nullptr;
    }
    DeviceSlots slots(m_Context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(m_Context, slots, problems))
        return false;
    std::string error;
    const int index = findCommandSlot(slots, "headset", error);
    if (index < 0) {
        printError(error);
        return false;
    }
    const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(index)];
    m_Device = makeDevice(*m_Context.choice.tables, DEVICE_HEADSET, m_DeviceContext, false);
    m_Headset = dynamic_cast<CTessarinHS6533Device*>(m_Device.get());
    if (m_Headset == nullptr) {
        printError("no device tables for the headset");
        return false;
    }
    CUsbTransport& transport = m_Headset->Transport();
    if (const int failed = transport.OpenCommandInterface(slot.Path, kModeUnset); failed != 0) {
        printError(openFailure(slot.Path, failed, transport));
        return false;
    }
    m_Headset->InitPage();
    // A command sends no lighting frames: those are lighting run's.
    m_Headset->SetHostLightControl(false);
    if (const int result = wait(m_Headset->OnAttached()); result != kResultOk) {
        printError("the headset could not be read: " + resultMessage("headset", result));
        return false;
    }
    return true;
}

int HeadsetSession::wait(const WorkTicket& ticket) {
    if (m_Context.host != nullptr)
        return m_Context.host->wait(ticket);
    m_Dispatcher.runUntil([&] { return ticket.done(); });
    return ticket.result();
}

}  // namespace qm::cli
