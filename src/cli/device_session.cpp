/*
 * Builds device objects from the device tables and attaches the peripheral of one kind for a
 * quillmark-cli command. With a DeviceHost, attaching and waiting go to the running app's own
 * device objects, and the session owns nothing. Without one, the session scans the interface slots
 * and opens the command interface. It then loads the profiles, checks that a peripheral behind a
 * receiver is online and runs OnAttached, pumping its own LoopDispatcher until each WorkTicket is
 * done. The session owns that device object and detaches it when destroyed. KeyboardSession fills
 * in the keyboard's AttachSteps and keeps the typed pointer that attachAs returns.
 */
#include "device_session.h"

#include "device/transport/transport_result.h"

namespace qm::cli {

// Options and Pages share row indices. The first Options row of the kind decides the result: if
// its vendor and product have no supported command slot, null is returned without looking at later
// rows.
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
        // Key and LED counts apply only when PageLayout is non-null and its first character is
        // nonzero; otherwise both are set to zero.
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

DeviceSession::DeviceSession(Context& context)
    : m_Context(context),
      m_DeviceContext{*context.choice.backend, m_Dispatcher, systemClock(), defaultDataFolder(),
                      productDataFolder()} {}

DeviceSession::~DeviceSession() {
    if (m_Device)
        m_Device->Detach();
}

CTessarinUSBDevice* DeviceSession::attachDevice(const AttachSteps& steps) {
    const std::string name = steps.name;
    // With a host, the host's object is returned and m_Device stays null, so the destructor leaves
    // that peripheral attached.
    if (m_Context.host != nullptr) {
        std::string why;
        CTessarinUSBDevice* device = m_Context.host->attached(steps.kind, why);
        if (device == nullptr)
            printError(why);
        return device;
    }
    DeviceSlots slots(m_Context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(m_Context, slots, problems))
        return nullptr;
    std::string error;
    const int index = findCommandSlot(slots, name, error);
    if (index < 0) {
        printError(error);
        return nullptr;
    }
    const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(index)];
    const bool receiver = isReceiverKind(slot.Kind);

    // One device object serves both connections, as in the device manager. The profiles are
    // read once the peripheral is held: another process working on it may be writing them (the
    // first run creates them).
    m_Device = makeDevice(*m_Context.choice.tables, steps.kind, m_DeviceContext, false);
    if (m_Device == nullptr) {
        printError("no device tables for the " + name);
        return nullptr;
    }
    CUsbTransport& transport = m_Device->Transport();
    if (const int failed = transport.OpenCommandInterface(slot.Path, connectionModeFor(slot.Kind));
        failed != 0) {
        printError(openFailure(slot.Path, failed, transport));
        return nullptr;
    }
    m_Device->InitPage();
    if (steps.hostLightsOff)
        m_Device->SetHostLightControl(false);
    // A cable connection counts as online; behind a receiver, QueryOnline is asked and its answer
    // is waited for first.
    bool online = !receiver;
    if (receiver)
        wait(m_Device->QueryOnline([&](bool answer) { online = answer; }));
    if (!online) {
        printError("the " + name + " behind its receiver is switched off or out of reach");
        return nullptr;
    }
    // The attach's own read says whether the peripheral answers: one that does not is named
    // with the reason, not shown from a stale profile.
    if (const int result = wait(m_Device->OnAttached()); result != kResultOk) {
        printError(std::string(steps.unread) + ": " + resultMessage(name, result));
        return nullptr;
    }
    return m_Device.get();
}

// With a host, its UI thread's loop runs the work. Otherwise this session's dispatcher runs until
// the ticket is done, and the ticket's result is returned.
int DeviceSession::wait(const WorkTicket& ticket) {
    if (m_Context.host != nullptr)
        return m_Context.host->wait(ticket);
    m_Dispatcher.runUntil([&] { return ticket.done(); });
    return ticket.result();
}

bool KeyboardSession::attach() {
    // The keyboard keeps host lighting on (hostLightsOff is false) and names the key layout in its
    // read-failure line.
    m_Keyboard = attachAs<CTessarinKeyboardDevice>(
        {DEVICE_KEYBOARD, "keyboard", false, "the keyboard's key layout could not be read"});
    return m_Keyboard != nullptr;
}

}  // namespace qm::cli
