#include "device_session.h"

#include "device/transport/transport_result.h"

namespace qm::cli {

std::unique_ptr<CTessarinUSBDevice> makeDevice(const DeviceTables& tables, std::uint16_t kind,
                                               DeviceContext& context, bool loadProfiles) {
    for (std::size_t row = 0; row < tables.Options.size(); ++row) {
        const DeviceOptionRow& option = tables.Options[row];
        if (option.Kind != kind)
            continue;
        const DeviceSlots slots(tables.Interfaces);
        const int slot =
            slots.FindSupportedRow(option.VendorId, option.ProductId, kind, ROLE_COMMAND);
        if (slot < 0)
            return nullptr;
        const DevicePageRow& page = tables.Pages[row];
        auto device = createDevice(kind, context);
        const bool hasPage = page.PageLayout != nullptr && *page.PageLayout != 0;
        device->SetKeyCount(hasPage ? page.KeyCount : 0);
        device->SetLedCount(hasPage ? page.LedCount : 0);
        device->SetBatteryDisplay(page.BatteryDisplay != 0);
        device->SetDeviceName(option.DeviceName);
        device->BindSlot(slots[static_cast<std::size_t>(slot)]);
        device->SetDeviceTypeIndex(option.DeviceTypeIndex);
        device->SetLightConfigName(page.LightingName);
        if (loadProfiles)
            device->InitPage();
        return device;
    }
    return nullptr;
}

KeyboardSession::KeyboardSession(Context& context)
    : m_Context(context),
      m_DeviceContext{*context.choice.backend, m_Dispatcher, systemClock(), defaultDataFolder(),
                      productDataFolder()} {}

KeyboardSession::~KeyboardSession() {
    if (m_Device)
        m_Device->Detach();
}

bool KeyboardSession::attach() {
    if (m_Context.host != nullptr) {
        std::string why;
        m_Keyboard =
            dynamic_cast<CTessarinKeyboardDevice*>(m_Context.host->attached(DEVICE_KEYBOARD, why));
        if (m_Keyboard == nullptr)
            printError(why);
        return m_Keyboard != nullptr;
    }
    DeviceSlots slots(m_Context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(m_Context, slots, problems))
        return false;
    std::string error;
    const int index = findCommandSlot(slots, "keyboard", error);
    if (index < 0) {
        printError(error);
        return false;
    }
    const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(index)];
    const bool receiver = isReceiverKind(slot.Kind);

    // One keyboard object serves both connections, as in the device manager.
    // The profiles are read once the keyboard is held: another process working on it may be
    // writing them (the first run creates them).
    m_Device = makeDevice(*m_Context.choice.tables, DEVICE_KEYBOARD, m_DeviceContext, false);
    m_Keyboard = dynamic_cast<CTessarinKeyboardDevice*>(m_Device.get());
    if (m_Keyboard == nullptr) {
        printError("no device tables for the keyboard");
        return false;
    }
    CUsbTransport& transport = m_Keyboard->Transport();
    if (const int failed =
            transport.OpenCommandInterface(slot.Path, receiver ? kModeReceiver : kModeCable);
        failed != 0) {
        printError(openFailure(slot.Path, failed, transport));
        return false;
    }
    m_Keyboard->InitPage();
    bool online = !receiver;
    if (receiver) {
        wait(m_Keyboard->QueryOnline([&](bool answer) { online = answer; }));
    }
    if (!online) {
        printError("the keyboard behind its receiver is switched off or out of reach");
        return false;
    }
    // The attach's own read says whether the keyboard answers: one that does not is named with
    // the reason, not shown from a stale profile.
    if (const int result = wait(m_Keyboard->OnAttached()); result != kResultOk) {
        printError("the keyboard's key layout could not be read: " +
                   resultMessage("keyboard", result));
        return false;
    }
    return true;
}

int KeyboardSession::wait(const WorkTicket& ticket) {
    if (m_Context.host != nullptr)
        return m_Context.host->wait(ticket);
    m_Dispatcher.runUntil([&] { return ticket.done(); });
    return ticket.result();
}

}  // namespace qm::cli
