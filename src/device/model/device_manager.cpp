/*
 * Claim and release messages from the scan thread drive the manager. A claim makes sure a device
 * object exists for the peripheral, building it from the option and page tables when needed. It
 * then either opens the command interface or hands over an event interface. A release closes the
 * device, or falls back to the partner connection when one is still plugged in. Cable and receiver
 * slots of one peripheral share one entry, found by comparing each entry's bound record with the
 * resolved object slot's record. Switching runs on the device's worker and ends in finishSwitch.
 * Every change reaches observers through notify.
 */
#include "device/model/device_manager.h"

#include <algorithm>
#include <cerrno>

#include "device/hid/hid_device.h"
#include "device/model/peripheral_devices.h"
#include "platform/trace.h"

namespace qm {
namespace {

// Picks the trace text written when a command slot of the given kind leaves. Kinds outside the
// four groups get the generic text.
const char* lossTrace(int kind) {
    switch (kindGroup(kind)) {
        case KindGroup::Keyboard:
            return "键盘设备丢失";
        case KindGroup::Mouse:
            return "鼠标设备丢失";
        case KindGroup::MousePad:
            return "mousepad device lost";
        case KindGroup::Headset:
            return "headset device lost";
        case KindGroup::None:
            break;
    }
    return "unknown device lost";
}

}  // namespace

// Cable and receiver variants fall into one group: DEVICE_MOUSE_24G and DEVICE_MOUSE both count as
// Mouse in Devices(). Any other kind value is None.
KindGroup kindGroup(int kind) {
    switch (kind) {
        case DEVICE_KEYBOARD:
        case DEVICE_KEYBOARD_24G:
            return KindGroup::Keyboard;
        case DEVICE_MOUSE:
        case DEVICE_MOUSE_24G:
            return KindGroup::Mouse;
        case DEVICE_MOUSEPAD:
            return KindGroup::MousePad;
        case DEVICE_HEADSET:
            return KindGroup::Headset;
        default:
            return KindGroup::None;
    }
}

// Short names for the events. A value outside the enumerators falls through to "unknown".
const char* managerEventName(ManagerEvent event) {
    switch (event) {
        case ManagerEvent::FirstPassComplete:
            return "ready";
        case ManagerEvent::RaiseWindow:
            return "raise";
        case ManagerEvent::ScanFailed:
            return "scan-failed";
        case ManagerEvent::EntryShown:
            return "shown";
        case ManagerEvent::EntryHidden:
            return "hidden";
        case ManagerEvent::EntrySelected:
            return "selected";
        case ManagerEvent::EntryClosing:
            return "closing";
        case ManagerEvent::Arrived:
            return "arrived";
        case ManagerEvent::OpenFailed:
            return "open-failed";
        case ManagerEvent::Attached:
            return "attached";
        case ManagerEvent::Departed:
            return "departed";
        case ManagerEvent::Switched:
            return "switched";
        case ManagerEvent::Online:
            return "online";
        case ManagerEvent::Offline:
            return "offline";
        case ManagerEvent::PowerStatus:
            return "power";
    }
    return "unknown";
}

DeviceManager::DeviceManager(DeviceContext& context, const DeviceTables& tables)
    : m_Context(context), m_Tables(tables), m_Slots(tables.Interfaces) {
    // The mouse and keyboard objects exist from the start; their entries stay hidden until the
    // hardware arrives.
    for (std::size_t row = 0; row < 2 && row < m_Tables.Options.size(); ++row) {
        const DeviceOptionRow& option = m_Tables.Options[row];
        // Each of the first two option rows is looked up by its own ids, kind and variant. A
        // failure is only traced, and the manager is still built without that object.
        const int slot = m_Slots.FindSupportedRow(option.VendorId, option.ProductId, option.Kind,
                                                  option.Variant);
        if (slot < 0 || !CreateDevicePage(slot, option.Variant))
            tracef("devices: cannot create the %s up front", option.DeviceName);
    }
}

DeviceManager::~DeviceManager() {
    // Each entry's timers are killed and the manager stops observing its device before the sync
    // thread and the devices are torn down.
    for (int entry = 0; entry < EntryCount(); ++entry) {
        killTimers(entry);
        device(entry).RemoveObserver(this);
    }
    // The synchronised thread writes the devices: it ends first. The device objects go with
    // their entries: their threads are stopped and joined.
    m_Sync.stop();
    m_Entries.clear();
}

// ---- the scan's messages ----

void DeviceManager::OnSlotClaimed(int slot) {
    // While suspended a claim is only counted for IgnoredWhileSuspended(): nothing is created or
    // opened.
    if (m_Suspended) {
        tracef("devices: slot %d claimed while suspended; ignored", slot);
        ++m_IgnoredWhileSuspended;
        return;
    }
    if (!validSlot(slot))
        return;
    const UsbInterfaceRecord& claimed = m_Slots[slot];
    // Holds every entry's bound record, so HasDeviceObject can tell whether an existing object
    // already stands for this slot's peripheral.
    std::vector<UsbInterfaceRecord> records;
    for (const auto& state : m_Entries)
        records.push_back(state->entry.record);
    if (!m_Slots.HasDeviceObject(slot, records)) {
        // A missing object is built from the command-role row for the claimed ids and kind, with
        // variant 0.
        const int commandRow = m_Slots.FindSupportedRow(claimed.VendorId, claimed.ProductId,
                                                        claimed.Kind, ROLE_COMMAND);
        if (commandRow < 0 || !CreateDevicePage(commandRow, 0))
            tracef("devices: no device page for the %s of slot %d", kindName(claimed.Kind), slot);
    }
    // Runs even when creation failed; AttachDevice then finds no entry and only traces.
    AttachDevice(slot);
    tracef("devices: %s added (slot %d)", kindName(claimed.Kind), slot);
    // After every claim, power reads resume on all mouse and keyboard objects.
    for (KindGroup group : {KindGroup::Mouse, KindGroup::Keyboard})
        for (CTessarinUSBDevice* each : Devices(group))
            each->PausePowerReads(false);
    notify(ManagerEvent::RaiseWindow);
}

void DeviceManager::OnSlotReleased(int slot) {
    // Same rule as for claims: the release is counted and dropped.
    if (m_Suspended) {
        tracef("devices: slot %d released while suspended; ignored", slot);
        ++m_IgnoredWhileSuspended;
        return;
    }
    if (validSlot(slot))
        DetachDevice(slot);
}

void DeviceManager::OnFirstPassComplete() {
    // Set before notifying, so an observer that reads FirstPassDone() while handling the event
    // already sees true.
    m_FirstPassDone = true;
    notify(ManagerEvent::FirstPassComplete);
    notify(ManagerEvent::RaiseWindow);
}

void DeviceManager::OnScanFailed() {
    // Only traced and reported; existing entries and their open devices stay as they are.
    trace("devices: the device scan has ended; peripherals are no longer added or removed");
    notify(ManagerEvent::ScanFailed);
}

// ---- device objects ----

void DeviceManager::SetSuspended(bool suspended) {
    // A repeated value does nothing. With host control on, suspending pushes false to every
    // device, and resuming pushes true again.
    if (suspended == m_Suspended)
        return;
    m_Suspended = suspended;
    const bool hostControls = m_HostLightControl && !suspended;
    for (auto& state : m_Entries)
        state->entry.device->SetHostLightControl(hostControls);
}

void DeviceManager::SetHostLightControl(bool hostControls) {
    m_HostLightControl = hostControls;
    // While suspended only the stored value changes; SetSuspended(false) pushes it later.
    if (m_Suspended)
        return;
    for (auto& state : m_Entries)
        state->entry.device->SetHostLightControl(hostControls);
}

bool DeviceManager::CreateDevicePage(int slot, int variant) {
    // An event or receiver slot resolves to the slot that owns the object. Without one the call
    // returns false and changes nothing.
    const int objectSlot = m_Slots.ResolveObjectSlot(slot);
    if (objectSlot < 0)
        return false;
    const UsbInterfaceRecord& record = m_Slots[objectSlot];
    // A receiver slot without a cable partner stands for itself; its page is its peripheral's.
    int kind = record.Kind;
    // A 24G kind is looked up as its plain kind, so entry.kind is never a receiver kind.
    if (kind == DEVICE_MOUSE_24G)
        kind = DEVICE_MOUSE;
    else if (kind == DEVICE_KEYBOARD_24G)
        kind = DEVICE_KEYBOARD;
    const int row = FindDeviceOptionRow(m_Tables, record.VendorId, record.ProductId, kind, variant);
    // The row found among the options must also index Pages, because the same row number reads
    // both tables below.
    if (row < 0 || static_cast<std::size_t>(row) >= m_Tables.Pages.size())
        return false;
    std::unique_ptr<CTessarinUSBDevice> created =
        createDevice(static_cast<std::uint16_t>(kind), m_Context);
    if (!created)
        return false;
    const DeviceOptionRow& option = m_Tables.Options[row];
    const DevicePageRow& page = m_Tables.Pages[row];

    // Pushed before the entry is built. powerDisplayIndex is then size minus one: the third object
    // created gets index 2.
    m_PowerDisplays.push_back({kind, variant});
    // A device without a page layout has no keys and no LEDs.
    const bool hasPage = page.PageLayout != nullptr && *page.PageLayout != 0;
    created->SetKeyCount(hasPage ? page.KeyCount : 0);
    created->SetLedCount(hasPage ? page.LedCount : 0);
    created->SetBatteryDisplay(page.BatteryDisplay != 0);
    // The UI thread never waits for a peripheral another program holds (kTimerReopen).
    created->Transport().SetLockWait({});
    created->SetDeviceName(option.DeviceName);
    created->BindSlot(record);
    created->SetDeviceTypeIndex(option.DeviceTypeIndex);
    created->SetLightConfigName(page.LightingName);
    created->InitPage();
    // A device starts under host control; it takes the state in force without a command.
    if (!m_HostLightControl || m_Suspended)
        created->SetHostLightControl(false);
    // Registered so OnDeviceChange receives its changes; the destructor unregisters it.
    created->AddObserver(this);

    // The entry starts hidden. Its position in m_Entries is the entry number that notify, timers
    // and observers use.
    auto state = std::make_unique<EntryState>();
    state->entry.device = std::move(created);
    state->entry.optionRow = row;
    state->entry.pageLayout = hasPage ? page.PageLayout : "";
    state->entry.kind = kind;
    state->entry.variant = variant;
    state->entry.visible = false;
    state->entry.powerDisplayIndex = static_cast<int>(m_PowerDisplays.size()) - 1;
    state->entry.record = record;
    m_Entries.push_back(std::move(state));
    tracef("devices: %s created for slot %d", option.DeviceName, objectSlot);
    return true;
}

// The whole record is compared with the resolved slot's record, so one entry answers for its
// cable, receiver and event slots. Returns -1 when the slot does not resolve or no entry is bound
// to it.
int DeviceManager::entryForSlot(int slot) const {
    const int objectSlot = m_Slots.ResolveObjectSlot(slot);
    if (objectSlot < 0)
        return -1;
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i]->entry.record == m_Slots[objectSlot])
            return static_cast<int>(i);
    return -1;
}

// Linear search by object address; -1 for a device this manager did not create.
int DeviceManager::EntryOf(const CTessarinUSBDevice& device) const {
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i]->entry.device.get() == &device)
            return static_cast<int>(i);
    return -1;
}

CTessarinUSBDevice* DeviceManager::CurrentDevice() const {
    // A selected entry that is hidden counts as no current device.
    if (m_Selected < 0 || !m_Entries[m_Selected]->entry.visible)
        return nullptr;
    return m_Entries[m_Selected]->entry.device.get();
}

// Devices come back in the order their objects were created.
std::vector<CTessarinUSBDevice*> DeviceManager::Devices(KindGroup group) const {
    std::vector<CTessarinUSBDevice*> devices;
    for (const auto& state : m_Entries)
        if (kindGroup(state->entry.kind) == group)
            devices.push_back(state->entry.device.get());
    return devices;
}

void DeviceManager::AttachDevice(int slot) {
    if (!validSlot(slot))
        return;
    const UsbInterfaceRecord& arriving = m_Slots[slot];
    // Event interfaces take their own path and never open the command interface.
    if (arriving.Role == ROLE_EVENT) {
        AttachEventInterface(slot);
        return;
    }
    const int entry = entryForSlot(slot);
    if (entry < 0) {
        tracef("devices: no device object for slot %d", slot);
        return;
    }
    CTessarinUSBDevice& dev = device(entry);
    CUsbTransport& transport = dev.Transport();
    const bool receiver = isReceiverKind(arriving.Kind);
    // Applies only while the partner is present and the command interface is already open. A cable
    // arriving during receiver mode takes over. A receiver arriving changes nothing. A closed
    // transport falls through and is opened below.
    if (IsPartnerConnected(slot) && transport.IsOpen()) {
        // The cable takes over from the receiver; a receiver arriving beside the cable changes
        // nothing.
        if (!receiver && transport.IsReceiverMode())
            SwitchConnection(slot, false);
        return;
    }

    if (!transport.IsOpen()) {
        // The mode follows the arriving kind, so a receiver slot opens in receiver mode.
        const int error =
            transport.OpenCommandInterface(arriving.Path, connectionModeFor(arriving.Kind));
        const bool opened = error == 0;
        // Rebinds the device to the resolved object slot's record, which keeps entryForSlot
        // matching after the open.
        if (opened)
            dev.BindSlot(m_Slots[m_Slots.ResolveObjectSlot(slot)]);
        if (error == EBUSY) {
            // Another program (a quillmark-cli) talks to it now: open it again shortly rather
            // than wait for it here, on the UI thread.
            tracef("devices: the %s is held by %s; opened again shortly", dev.DeviceName().c_str(),
                   transport.LastLockHolder().describe().c_str());
            // The slot is kept so the reopen timer knows which path to try again.
            m_Entries[entry]->reopenSlot = slot;
            startTimer(entry, kTimerReopen, kReopenGap);
            return;
        }
        if (!opened) {
            // Shown as usable it would not work: the entry stays hidden and nothing is read.
            tracef(
                "devices: cannot open the command interface %s of the %s (errno %d); it stays "
                "closed until it is plugged in again",
                arriving.Path.c_str(), dev.DeviceName().c_str(), error);
            notify(ManagerEvent::OpenFailed, entry, slot);
            return;
        }
        // A fresh open makes the online state unknown again.
        m_Entries[entry]->online.reset();
        notify(ManagerEvent::Arrived, entry, slot);
    }

    // A receiver connection leaves the entry's visibility alone. A cable shows it and selects it
    // only when no entry is visible yet. The attach timer starts either way, including when the
    // transport was already open.
    if (!receiver)
        ShowEntry(entry, true, VisibleCount() == 0);
    startTimer(entry, kTimerAttach, kAttachDelay);
}

void DeviceManager::DetachDevice(int slot) {
    if (!validSlot(slot))
        return;
    const UsbInterfaceRecord& leaving = m_Slots[slot];
    if (leaving.Role == ROLE_EVENT) {
        DetachEventInterface(slot);
        return;
    }
    // Traced before the entry lookup, so the loss is logged even for slots without an object.
    trace(lossTrace(leaving.Kind));
    const int entry = entryForSlot(slot);
    if (entry < 0)
        return;
    CUsbTransport& transport = device(entry).Transport();
    const bool receiver = isReceiverKind(leaving.Kind);
    // A switch happens only when the leaving side is the one in use. A receiver leaving while the
    // device runs in cable mode changes nothing.
    if (IsPartnerConnected(slot)) {
        // The other connection is still there: fall back to it when this one was in use.
        if (transport.IsOpen() && transport.IsReceiverMode() == receiver)
            SwitchConnection(slot, !receiver);
        return;
    }
    // No partner left: the device closes fully.
    closeDevice(entry, slot);
}

void DeviceManager::closeDevice(int entry, int slot) {
    CTessarinUSBDevice& dev = device(entry);
    // Read before Detach closes the transport. A device that was never open is closed without a
    // Departed event.
    const bool wasOpen = dev.Transport().IsOpen();
    // Timers go first, so no pending attach, presence or reopen timer fires for the closed device.
    killTimers(entry);
    m_Entries[entry]->online.reset();
    // Unlike a bare close, Detach also stops and joins the lighting thread and the event readers,
    // so that a later attach never finds a second lighting thread running.
    dev.Detach();
    HideEntry(entry);
    if (wasOpen)
        notify(ManagerEvent::Departed, entry, slot);
}

void DeviceManager::SwitchConnection(int slot, bool toReceiver) {
    // Any slot of the pair resolves to the cable slot. The switch is skipped unless that slot has
    // a partner index inside the slot table.
    const int cableSlot = m_Slots.ResolveObjectSlot(slot);
    if (cableSlot < 0 || !m_Slots[cableSlot].HasPartner ||
        m_Slots[cableSlot].PartnerIndex >= m_Slots.size())
        return;
    const int receiverSlot = m_Slots[cableSlot].PartnerIndex;
    const int entry = entryForSlot(cableSlot);
    if (entry < 0)
        return;
    const int targetSlot = toReceiver ? receiverSlot : cableSlot;
    const int fromSlot = toReceiver ? cableSlot : receiverSlot;
    // The move runs on the device's worker: an exchange in flight there (which may wait for its
    // time-out) finishes first, and the UI thread never waits for the transport.
    device(entry).MoveCommandInterface(
        toReceiver, m_Slots[targetSlot].Path,
        [this, entry, slot, toReceiver, targetSlot, fromSlot](int result) {
            finishSwitch(entry, slot, toReceiver, targetSlot, fromSlot, result);
            return result;
        });
}

void DeviceManager::finishSwitch(int entry, int slot, bool toReceiver, int targetSlot, int fromSlot,
                                 int result) {
    CTessarinUSBDevice& dev = device(entry);
    // Already on the requested connection: nothing to report.
    if (result == CTessarinUSBDevice::kAlreadyThere)
        return;
    if (result != CTessarinUSBDevice::kMoved) {
        tracef("devices: cannot switch the %s to its %s at %s", dev.DeviceName().c_str(),
               toReceiver ? "receiver" : "cable", m_Slots[targetSlot].Path.c_str());
        // Kept only while the connection in use is still there.
        const std::string& from = m_Slots[fromSlot].Path;
        // The device stays open only when the worker reports kStayed and the old connection's path
        // is non-empty and still exists. Any other failure closes it and hides the entry.
        if (result != CTessarinUSBDevice::kStayed || from.empty() ||
            !m_Context.backend.exists(from))
            closeDevice(entry, slot);
        return;
    }

    // Online state is unknown on the new link. Switched carries the target slot, so an observer
    // sees which connection is now in use.
    m_Entries[entry]->online.reset();
    notify(ManagerEvent::Switched, entry, targetSlot);
    // Towards the receiver, link probes start when the device shows a battery, and presence checks
    // begin. Towards the cable, link probes stop, the attach timer runs, the entry is shown, and
    // power is read once.
    if (toReceiver) {
        if (dev.BatteryDisplay()) {
            m_Entries[entry]->linkProbesLeft = kLinkProbes;
            probeLink(entry);
        }
        startTimer(entry, kTimerPresence, kFirstPresenceCheck);
    } else {
        killTimer(entry, kTimerLinkProbe);
        startTimer(entry, kTimerAttach, kAttachDelay);
        OnEntryVisibility(entry, true);
        if (dev.BatteryDisplay())
            dev.ReadPowerStatus();
    }
}

void DeviceManager::AttachEventInterface(int slot) {
    const int entry = entryForSlot(slot);
    if (!validSlot(slot) || entry < 0)
        return;
    CTessarinUSBDevice& dev = device(entry);
    const UsbInterfaceRecord& arriving = m_Slots[slot];
    const bool receiver = isReceiverKind(arriving.Kind);
    // As with the command interface, the cable's event interface wins over the receiver's.
    if (receiver && IsPartnerConnected(slot) && dev.IsEventInterfaceOpen(false))
        return;
    dev.OpenEventInterface(arriving.Path, receiver);
}

void DeviceManager::DetachEventInterface(int slot) {
    const int entry = entryForSlot(slot);
    if (!validSlot(slot) || entry < 0)
        return;
    CTessarinUSBDevice& dev = device(entry);
    const bool receiver = isReceiverKind(m_Slots[slot].Kind);
    // Only the leaving side is closed. The partner's event interface is then opened when the
    // partner is still connected and its interface is closed.
    dev.CloseEventInterface(receiver);
    // Events keep coming through the other connection when it is still there.
    if (IsPartnerConnected(slot) && !dev.IsEventInterfaceOpen(!receiver))
        dev.OpenEventInterface(m_Slots[m_Slots[slot].PartnerIndex].Path, !receiver);
}

// ---- observers ----

void DeviceManager::OnDeviceChange(CTessarinUSBDevice& changed, DeviceChange change) {
    // Only Attached and PowerStatus are forwarded; every other change from a device is ignored
    // here.
    const int entry = EntryOf(changed);
    if (entry < 0)
        return;
    if (change == DeviceChange::Attached)
        notify(ManagerEvent::Attached, entry);
    else if (change == DeviceChange::PowerStatus)
        notify(ManagerEvent::PowerStatus, entry);
}

void DeviceManager::AddObserver(DeviceManagerObserver* observer) {
    // Adding the same observer twice keeps a single registration.
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
        m_Observers.push_back(observer);
}

void DeviceManager::RemoveObserver(DeviceManagerObserver* observer) {
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer),
                      m_Observers.end());
}

void DeviceManager::notify(ManagerEvent event, int entry, int slot) {
    ManagerChange change;
    change.event = event;
    change.entry = entry;
    change.slot = slot;
    // With no entry the change carries no device. Otherwise receiver comes from the slot's kind
    // when the slot is valid, and from the transport's mode when it is not.
    if (entry >= 0) {
        CTessarinUSBDevice& dev = device(entry);
        change.device = &dev;
        change.receiver =
            validSlot(slot) ? isReceiverKind(m_Slots[slot].Kind) : dev.Transport().IsReceiverMode();
        if (event == ManagerEvent::PowerStatus)
            change.power = dev.LastPowerStatus().value_or(PowerStatus{});
    }
    // The list is copied, so an observer may add or remove observers while being told.
    const std::vector<DeviceManagerObserver*> observers = m_Observers;
    for (DeviceManagerObserver* observer : observers)
        observer->OnManagerChange(change);
}

}  // namespace qm
