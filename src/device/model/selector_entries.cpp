// The selector entries of the device manager: their visibility and selection, and the timers
// that attach a device, watch its presence through the receiver and read its power status.
#include <algorithm>
#include <utility>

#include "device/model/device_manager.h"

#include "platform/trace.h"

namespace qm {

int DeviceManager::VisibleCount() const {
    return static_cast<int>(std::count_if(m_Entries.begin(), m_Entries.end(),
                                          [](const auto& state) { return state->entry.visible; }));
}

void DeviceManager::OnEntryVisibility(int entry, bool show) {
    // While suspended nothing changes; an entry shown when no other is visible also becomes the
    // selection.
    if (m_Suspended || entry < 0 || entry >= EntryCount())
        return;
    if (!show)
        HideEntry(entry);
    else if (!m_Entries[entry]->entry.visible)
        ShowEntry(entry, true, VisibleCount() == 0);
}

void DeviceManager::ShowEntry(int entry, bool visible, bool select) {
    if (entry < 0 || entry >= EntryCount())
        return;
    SelectorEntry& shown = m_Entries[entry]->entry;
    // The shown or hidden event goes out only on a real change, but selection and the follow-up
    // checks still run on every call.
    const bool changed = shown.visible != visible;
    shown.visible = visible;
    if (changed)
        notify(visible ? ManagerEvent::EntryShown : ManagerEvent::EntryHidden, entry);
    if (select)
        selectEntry(entry);
    afterVisibilityChange();
}

void DeviceManager::HideEntry(int entry) {
    if (entry < 0 || entry >= EntryCount())
        return;
    SelectorEntry& hidden = m_Entries[entry]->entry;
    const bool wasVisible = hidden.visible;
    // Closing is announced before the entry stops being visible, and only for the entry in view.
    if (wasVisible && m_Selected == entry)
        notify(ManagerEvent::EntryClosing, entry);
    hidden.visible = false;
    if (wasVisible)
        notify(ManagerEvent::EntryHidden, entry);
    // Another entry is selected only when the selection went with this one; hiding an entry the
    // user is not looking at leaves the page in view alone.
    if (m_Selected == entry || m_Selected < 0) {
        // The first visible entry is then shown and selected, and ShowEntry runs the follow-up
        // itself, hence the early return. When none is visible, m_Selected stays -1 and the
        // follow-up below runs.
        m_Selected = -1;
        for (int i = 0; i < EntryCount(); ++i) {
            if (m_Entries[i]->entry.visible) {
                ShowEntry(i, true, true);
                return;
            }
        }
    }
    afterVisibilityChange();
}

void DeviceManager::selectEntry(int entry) {
    const int display = m_Entries[entry]->entry.powerDisplayIndex;
    // An entry without a power display (index below 0) hides the container but keeps the last
    // display index.
    m_PowerContainerVisible = display >= 0;
    if (display >= 0)
        m_SelectedPowerDisplay = display;
    // The power display is updated even when the entry is already selected; only the event is
    // skipped.
    if (m_Selected == entry)
        return;
    m_Selected = entry;
    notify(ManagerEvent::EntrySelected, entry);
}

void DeviceManager::afterVisibilityChange() {
    if (VisibleCount() == 0) {
        // "No device": the first page and the first power display are selected behind it.
        m_Selected = -1;
        m_SelectedPowerDisplay = 0;
    }
    // Counts entries both visible and checked. A checked keyboard plus a checked but hidden mouse
    // count 1, so every check is cleared.
    int checked = 0;
    for (const auto& state : m_Entries)
        checked += state->entry.visible && state->entry.syncChecked ? 1 : 0;
    if (checked < 2) {
        for (auto& state : m_Entries)
            state->entry.syncChecked = false;
        // Fewer than two devices to keep in step: synchronised lighting ends.
        m_Sync.clear();
    }
}

void DeviceManager::SetSyncChecked(int entry, bool checked) {
    if (entry < 0 || entry >= EntryCount())
        return;
    m_Entries[entry]->entry.syncChecked = checked;
    if (!checked)
        m_Sync.remove(*m_Entries[entry]->entry.device);
}

bool DeviceManager::Synchronise(int entry) {
    if (entry < 0 || entry >= EntryCount())
        return false;
    std::vector<CTessarinUSBDevice*> members;
    // Members are ordered by group (keyboard, mouse, mousepad, headset), then by entry order
    // within a group; the chosen entry joins even when unchecked.
    for (KindGroup group :
         {KindGroup::Keyboard, KindGroup::Mouse, KindGroup::MousePad, KindGroup::Headset}) {
        for (const auto& state : m_Entries) {
            const SelectorEntry& e = state->entry;
            if (kindGroup(e.kind) == group &&
                (e.syncChecked || e.device.get() == m_Entries[entry]->entry.device.get()))
                members.push_back(e.device.get());
        }
    }
    return m_Sync.synchronise(*m_Entries[entry]->entry.device, members);
}

void DeviceManager::setOnline(int entry, bool online) {
    std::optional<bool>& known = m_Entries[entry]->online;
    // An unset optional never equals a bool, so the first report always notifies.
    if (known == online)
        return;
    known = online;
    notify(online ? ManagerEvent::Online : ManagerEvent::Offline, entry);
}

// ---- entry timers ----

void DeviceManager::startTimer(int entry, int id, std::chrono::milliseconds delay) {
    // A restart replaces the pending callback, so at most one runs per id.
    killTimer(entry, id);
    m_Entries[entry]->timers[id] = m_Context.dispatcher.postAfter(delay, [this, entry, id] {
        // The handle is dropped before the handler runs, so onTimer may start the same id again.
        m_Entries[entry]->timers.erase(id);
        onTimer(entry, id);
    });
}

void DeviceManager::killTimer(int entry, int id) {
    auto& timers = m_Entries[entry]->timers;
    if (auto it = timers.find(id); it != timers.end()) {
        m_Context.dispatcher.cancel(it->second);
        timers.erase(it);
    }
}

void DeviceManager::killTimers(int entry) {
    for (const auto& [id, timer] : m_Entries[entry]->timers)
        m_Context.dispatcher.cancel(timer);
    m_Entries[entry]->timers.clear();
}

void DeviceManager::onTimer(int entry, int id) {
    CTessarinUSBDevice& dev = device(entry);
    CUsbTransport& transport = dev.Transport();
    switch (id) {
        case kTimerAttach:
            onAttachTimer(entry);
            break;
        case kTimerPowerStatus:
            // Without a battery display the timer stops here and is not restarted.
            if (!dev.BatteryDisplay())
                break;
            dev.ReadPowerStatus();
            // Repeats every kPowerReadPeriod while the transport is open; a closed transport ends
            // the cycle.
            if (transport.IsOpen())
                startTimer(entry, id, kPowerReadPeriod);
            break;
        case kTimerPresence:
            onPresenceTimer(entry);
            break;
        case kTimerLinkProbe:
            probeLink(entry);
            break;
        case kTimerReopen: {
            // Only while the interface is still there and nothing else opened the device.
            const int slot = std::exchange(m_Entries[entry]->reopenSlot, -1);
            if (validSlot(slot) && m_Slots[slot].Connected && !transport.IsOpen())
                AttachDevice(slot);
            break;
        }
        default:
            break;
    }
}

void DeviceManager::onAttachTimer(int entry) {
    CTessarinUSBDevice& dev = device(entry);
    CUsbTransport& transport = dev.Transport();
    // A closed transport has nothing to read back; attaching it would report a failure as a
    // working device.
    if (!transport.IsOpen())
        return;
    if (!transport.IsReceiverMode()) {
        attachEntry(entry);
        return;
    }
    // Through the receiver the link is asked first, on the device's worker.
    dev.QueryOnline([this, entry](bool online) {
        // The answer arrives after the worker's exchange, so the transport is checked again; it
        // may have closed or left receiver mode meanwhile.
        CUsbTransport& now = device(entry).Transport();
        if (!now.IsOpen() || !now.IsReceiverMode())
            return;
        setOnline(entry, online);
        // Offline: the entry is hidden and the attach is retried after kAttachRetry, so a
        // peripheral switched on later is picked up.
        if (!online) {
            if (m_Entries[entry]->entry.visible)
                OnEntryVisibility(entry, false);
            startTimer(entry, kTimerAttach, kAttachRetry);
            return;
        }
        // Online: the entry is shown (and selected when it is the only visible one), then
        // attached.
        OnEntryVisibility(entry, true);
        attachEntry(entry);
    });
}

void DeviceManager::attachEntry(int entry) {
    CTessarinUSBDevice& dev = device(entry);
    // Its lighting thread, started by the attach, renders and sends its frames.
    dev.OnAttached();
    // The first power read follows after kFirstPowerRead; onTimer repeats it from there.
    if (dev.BatteryDisplay() && dev.Transport().IsOpen())
        startTimer(entry, kTimerPowerStatus, kFirstPowerRead);
    // Only receiver entries are watched for presence; a cabled device simply stays attached.
    if (dev.Transport().IsReceiverMode())
        startTimer(entry, kTimerPresence, kFirstPresenceCheck);
}

void DeviceManager::onPresenceTimer(int entry) {
    CTessarinUSBDevice& dev = device(entry);
    if (!dev.Transport().IsOpen() || !dev.Transport().IsReceiverMode())
        return;
    dev.QueryOnline([this, entry](bool online) {
        CTessarinUSBDevice& now = device(entry);
        if (!now.Transport().IsOpen() || !now.Transport().IsReceiverMode())
            return;
        setOnline(entry, online);
        const bool visible = m_Entries[entry]->entry.visible;
        // Visibility flips only on a change; a peripheral coming back also gets an immediate power
        // read.
        if (online && !visible) {
            OnEntryVisibility(entry, true);
            now.ReadPowerStatus();
        } else if (!online && visible) {
            OnEntryVisibility(entry, false);
        }
        // Rescheduled after every answer, so the watch runs for as long as the transport stays
        // open in receiver mode.
        startTimer(entry, kTimerPresence, kPresencePeriod);
    });
}

void DeviceManager::probeLink(int entry) {
    CTessarinUSBDevice& dev = device(entry);
    if (!dev.Transport().IsOpen() || !dev.Transport().IsReceiverMode())
        return;
    // Asked up to 26 times 50 ms apart, on timers rather than sleeping on the UI thread.
    dev.QueryOnline([this, entry](bool online) {
        CTessarinUSBDevice& now = device(entry);
        if (!now.Transport().IsOpen() || !now.Transport().IsReceiverMode())
            return;
        if (!online) {
            trace("获取2.4G模式失败");
            // Each offline answer spends one try. While tries remain, the probe is re-armed
            // kLinkProbeGap later and nothing else happens.
            if (--m_Entries[entry]->linkProbesLeft > 0) {
                startTimer(entry, kTimerLinkProbe, kLinkProbeGap);
                return;
            }
        }
        // Reached when online or on the last try: the final state is recorded and power is read
        // either way.
        setOnline(entry, online);
        trace("获取2");
        now.ReadPowerStatus();
    });
}

}  // namespace qm
