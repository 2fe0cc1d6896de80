/*
 * Implements the device object. It owns the profile data, a transport with cable and receiver
 * interfaces, a lighting engine with its own thread, a worker that runs link exchanges one at a
 * time, and the event readers. Exchanges go through runOnWorker, which holds m_LinkLock, so frames
 * sent by SendFrameNow back off instead of interleaving with them. Finish callbacks update state
 * and call notify, which posts to the dispatcher. Posted work checks the shared m_Alive flag and
 * does nothing once StopThreads has cleared it. Frames carry an external owner's colours while one
 * is active, and otherwise the engine's colours.
 */
#include "device/model/tessarin_usb_device.h"

#include <algorithm>

#include "device/hid/hid_device.h"
#include "device/transport/config_session.h"
#include "lighting/light_lists.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "protocol/light_frame.h"

namespace qm {

// Gives trace names; a value outside the enum gives "unknown".
const char* changeName(DeviceChange change) {
    switch (change) {
        case DeviceChange::Attached:
            return "attached";
        case DeviceChange::Detached:
            return "detached";
        case DeviceChange::ConnectionChanged:
            return "connection";
        case DeviceChange::Online:
            return "online";
        case DeviceChange::Offline:
            return "offline";
        case DeviceChange::PowerStatus:
            return "power";
        case DeviceChange::ProfileLoaded:
            return "profile";
        case DeviceChange::PageRefresh:
            return "refresh";
        case DeviceChange::LayoutRead:
            return "layout";
        case DeviceChange::SettingsRead:
            return "settings";
        case DeviceChange::SlotChanged:
            return "slot";
        case DeviceChange::KeyAssignments:
            return "keys";
        case DeviceChange::ExternalControl:
            return "external";
    }
    return "unknown";
}

// A null profileData is replaced by an empty CBasicProfiledata, so m_ProfileData is never null
// afterwards.
CTessarinUSBDevice::CTessarinUSBDevice(DeviceContext& context,
                                       std::unique_ptr<CBasicProfiledata> profileData,
                                       light::LightingKind lighting)
    : m_Context(context),
      m_ProfileData(profileData ? std::move(profileData) : std::make_unique<CBasicProfiledata>()),
      m_ProfileList(*this),
      m_Transport(context.backend, context.clock),
      m_Lighting(context.clock, lighting, *this),
      m_Worker(context.dispatcher, "device", context.workMode),
      m_Events(context.backend, context.clock, m_DeviceName, [this](std::uint16_t code) {
          // From a reader thread to the UI thread, never to a device that has gone.
          std::weak_ptr<bool> alive = m_Alive;
          // The weak_ptr is checked on the dispatcher thread, so a code posted just before
          // destruction is dropped rather than delivered.
          m_Context.dispatcher.post([this, alive, code] {
              if (auto a = alive.lock(); a && *a)
                  OnEventCode(code);
          });
      }) {}

CTessarinUSBDevice::~CTessarinUSBDevice() {
    StopThreads();
}

// Clearing m_Alive first makes every posted notification, event and read-back return early; I/O is
// cancelled before the worker closes, so close() never waits out a peripheral's time-out.
void CTessarinUSBDevice::StopThreads() {
    *m_Alive = false;
    // An exchange in progress ends at once; the worker then leaves without running anything else.
    m_Transport.CableInterface().CancelIo();
    m_Transport.ReceiverInterface().CancelIo();
    m_Worker.close();
    StopLightThread();
    CloseEventInterface(false);
    CloseEventInterface(true);
}

void CTessarinUSBDevice::SetKeyCount(int count) {
    // Negative counts are clamped to 0, as SetLedCount does for LEDs.
    m_KeyCount = std::max(count, 0);
}

void CTessarinUSBDevice::SetLedCount(int count) {
    m_Lighting.engine().setLedCount(static_cast<std::size_t>(std::max(count, 0)));
}

void CTessarinUSBDevice::BindSlot(const UsbInterfaceRecord& record) {
    m_Slot = record;
}

void CTessarinUSBDevice::InitPage() {
    m_ProfileData->SetDefaultPath(DefaultSettingsFile());
    const ProfileOutcome loaded = m_ProfileList.LoadProfileList();
    // A failed load is only traced; the caller gets nothing back.
    if (!loaded.ok())
        tracef("%s: profile list: %s", m_DeviceName.c_str(), loaded.detail.c_str());
}

void CTessarinUSBDevice::ProfilePath(const std::string& profileFile) {
    m_ProfileData->SetProfilePath(profileFile);
    // The light config lives at the product data folder, then the device name, then
    // m_LightConfigName with ".config"; UserDataFolder also creates that folder.
    m_ProfileData->SetLightConfigPath(UserDataFolder() + m_LightConfigName + ".config");
}

int CTessarinUSBDevice::LoadProfile() {
    m_ProfileData->LoadActiveEntry(m_ProfileData->GetProfilePath());
    // Observers hear ProfileLoaded later, through the dispatcher; the return value is always 1.
    notify(DeviceChange::ProfileLoaded);
    return 1;
}

bool CTessarinUSBDevice::ReloadProfile() {
    // The factory entry becomes the active profile's content (its name and id stay): read its
    // sections, then save it into the active profile file.
    m_ProfileData->LoadActiveEntry(m_ProfileData->GetDefaultPath());
    // The engine receives the factory lighting before the save, so the lighting changes even when
    // the save fails.
    ApplyProfile();
    const bool saved = m_ProfileData->SaveActiveEntry();
    if (!saved)
        tracef("%s: the factory settings could not be saved", m_DeviceName.c_str());
    notify(DeviceChange::ProfileLoaded);
    return saved;
}

std::string CTessarinUSBDevice::GetProfileName() const {
    const int selected = m_ProfileList.GetSelectedIndex();
    // A negative or out-of-range selection gives an empty name.
    if (selected < 0 || selected >= m_ProfileList.GetProfileCount())
        return {};
    return m_ProfileList.Profiles()[static_cast<std::size_t>(selected)].name;
}

void CTessarinUSBDevice::ActiveProfileChanged(const std::string& profileId,
                                              const std::string& profileFile,
                                              ProfileChange change) {
    tracef("%s: active profile %s", m_DeviceName.c_str(), profileId.c_str());
    ProfilePath(profileFile);
    LoadProfile();
    // Reset to a completed ticket first, so when nothing is written the previous write's ticket is
    // not left behind.
    m_ProfileWrite = WorkTicket::completed(0);
    // Only a change other than Loaded, outside a quiet change and with the transport open, writes
    // to the device; the callback captures a copy of the name, not this.
    if (change != ProfileChange::Loaded && !m_QuietProfileChange && m_Transport.IsOpen()) {
        m_ProfileWrite = WriteWholeProfile();
        const std::string name = m_DeviceName;
        m_ProfileWrite.onDone([name](int result) {
            if (result != kResultOk)
                tracef("%s: writing the profile failed (%d)", name.c_str(), result);
        });
    }
}

WorkTicket CTessarinUSBDevice::WriteWholeProfile() {
    ApplyProfile();
    return WriteParameters();
}

std::string CTessarinUSBDevice::UserDataFolder() const {
    const std::string folder = m_Context.productDataFolder + m_DeviceName + "/";
    // A folder that cannot be made is only traced; its path is still returned.
    if (!makeDirs(folder))
        trace("device: cannot create " + folder);
    return folder;
}

void CTessarinUSBDevice::PausePowerReads(bool pause) {
    // The flag changes only on a device with a battery display; elsewhere the call does nothing.
    if (m_BatteryDisplay)
        m_PowerReadsPaused = pause;
}

int CTessarinUSBDevice::ApplyProfile() {
    m_Lighting.setSettings(light::settingsFrom(m_ProfileData->ReadLightInfo()));
    m_Lighting.loadLists(light::readLightLists(*m_ProfileData));
    return 1;
}

WorkTicket CTessarinUSBDevice::SetLightSettings(const light::LightSettings& settings) {
    // Only the engine changes; the ticket comes back already completed with 0 and no exchange is
    // queued.
    m_Lighting.setSettings(settings);
    return WorkTicket::completed(0);
}

void CTessarinUSBDevice::JoinSyncLighting(bool member) {
    // The wake lets the lighting thread see the new flag at once, since LightingOwnSteps and
    // LightingWanted read it.
    m_Transport.SetSyncMember(member);
    m_Lighting.wake();
}

void CTessarinUSBDevice::SetWindowActive(bool active) {
    m_WindowActive = active;
    m_Lighting.wake();
}

void CTessarinUSBDevice::SetPreviewShown(bool shown) {
    m_PreviewShown = shown;
    m_Lighting.wake();
}

void CTessarinUSBDevice::SetHostLightControl(bool hostControls) {
    m_HostLightControl = hostControls;
    m_Lighting.wake();
    // The flag and wake apply to every kind, but only a keyboard slot queues the exchange that
    // starts host lighting on the device.
    if (hostControls && m_Slot.Kind == DEVICE_KEYBOARD) {
        runOnWorker(
            "host-lighting", [this] { return m_Transport.StartHostLighting(); },
            [this](int result) {
                if (result != kResultOk)
                    tracef("%s: start of host lighting failed (%d)", m_DeviceName.c_str(), result);
                return result;
            });
    }
}

void CTessarinUSBDevice::SetLedColour(int index, std::uint32_t colour) {
    // Only negative indices are rejected here.
    if (index >= 0)
        m_Lighting.colours().set(static_cast<std::size_t>(index), unpackLedColour(colour));
}

std::uint32_t CTessarinUSBDevice::GetLedColour(int index) const {
    // An out-of-range index reads as 0.
    if (index < 0 || static_cast<std::size_t>(index) >= m_Lighting.colours().size())
        return 0;
    return packLedColour(m_Lighting.colours().get(static_cast<std::size_t>(index)));
}

int CTessarinUSBDevice::SendFrame() {
    // A frame goes out only with host control on, an open transport and cable mode; an encoding of
    // length 0 is likewise nothing to send.
    if (!FramesWanted())
        return kFrameNothingToSend;
    const std::vector<LedColour> leds = FrameColours();
    LightFrame frame{};
    const std::size_t length = encodeLedFrame(leds, frame);
    if (length == 0)
        return kFrameNothingToSend;
    return m_Transport.SendLightFrame({frame.data(), length});
}

bool CTessarinUSBDevice::StreamsFrames() const {
    return !m_Transport.IsReceiverMode();
}

bool CTessarinUSBDevice::FramesWanted() const {
    return m_HostLightControl && m_Transport.IsOpen() && StreamsFrames();
}

bool CTessarinUSBDevice::LightingWanted() const {
    if (!m_Transport.IsOpen())
        return false;
    // A closed transport stops lighting; otherwise lighting runs for streamed frames, sync
    // membership, or a preview shown in an active window.
    return FramesWanted() || m_Transport.IsSyncMember() || (m_PreviewShown && m_WindowActive);
}

bool CTessarinUSBDevice::LightingOwnSteps() const {
    // A member of synchronised lighting is driven by the common thread; colours from outside
    // replace the effect.
    return !m_Transport.IsSyncMember() && !m_ExternalActive;
}

void CTessarinUSBDevice::SetExternalColours(const std::string& owner, std::vector<LedColour> leds) {
    // changed is true only when control starts or the owner differs, so repeated colours from one
    // owner notify once.
    bool changed = false;
    {
        // FrameColours and ExternalController read the same three fields under this lock.
        std::lock_guard lock(m_ExternalLock);
        changed = !m_ExternalActive || owner != m_ExternalOwner;
        m_ExternalOwner = owner;
        m_External = std::move(leds);
        m_ExternalActive = true;
    }
    m_Lighting.wake();
    if (changed)
        notify(DeviceChange::ExternalControl);
}

void CTessarinUSBDevice::ReleaseExternalColours() {
    {
        std::lock_guard lock(m_ExternalLock);
        // Releasing when nothing is active neither wakes nor notifies.
        if (!m_ExternalActive)
            return;
        m_ExternalActive = false;
        m_ExternalOwner.clear();
        m_External.clear();
    }
    m_Lighting.wake();
    notify(DeviceChange::ExternalControl);
}

std::optional<std::string> CTessarinUSBDevice::ExternalController() const {
    std::lock_guard lock(m_ExternalLock);
    if (!m_ExternalActive)
        return std::nullopt;
    return m_ExternalOwner;
}

std::vector<LedColour> CTessarinUSBDevice::FrameColours() const {
    {
        std::lock_guard lock(m_ExternalLock);
        // Active external colours replace the engine's colours entirely and are returned as a
        // copy.
        if (m_ExternalActive)
            return m_External;
    }
    return m_Lighting.colours().snapshot();
}

Clock::duration CTessarinUSBDevice::FramePeriod() const {
    return m_Transport.IsReceiverMode() ? Clock::duration(kReceiverFramePeriod)
                                        : Clock::duration(kCableFramePeriod);
}

int CTessarinUSBDevice::SendFrameNow() {
    // try_to_lock never waits: a link held by an exchange, or a busy transport, reports
    // kFrameLinkBusy and the frame is skipped.
    std::unique_lock link(m_LinkLock, std::try_to_lock);
    if (!link.owns_lock() || m_Transport.IsBusy())
        return kFrameLinkBusy;
    const int result = SendFrame();
    // Configuration took the link in the middle of the frame: dropped, not failed.
    return result == kResultFrameDropped ? kFrameLinkBusy : result;
}

WorkTicket CTessarinUSBDevice::OnAttached() {
    // Shared so that the exchange on the worker fills the same block the finish callback reads.
    auto info = std::make_shared<InfoBlock>();
    return runOnWorker(
        "attach", [this, info] { return readInfoBlock(*info); },
        [this, info](int result) {
            // On failure the old m_DeviceInfo stays, but the profile, page refresh, light thread
            // and Attached notification still follow.
            if (result == kResultOk)
                m_DeviceInfo = *info;
            else
                tracef("%s: reading the information block failed (%d)", m_DeviceName.c_str(),
                       result);
            LoadProfile();
            ApplyProfile();
            ApplyToPage();
            StartLightThread();
            notify(DeviceChange::Attached);
            return result;
        });
}

int CTessarinUSBDevice::readInfoBlock(InfoBlock& info) {
    // A closed transport answers kResultNoAnswer without touching the link; otherwise the read
    // runs inside configSession.
    if (!m_Transport.IsOpen())
        return kResultNoAnswer;
    return configSession(m_Transport, [&] { return m_Transport.ReadDeviceInfo(info); });
}

WorkTicket CTessarinUSBDevice::MoveCommandInterface(bool toReceiver, std::string path,
                                                    DeviceWorker::Finish finish) {
    // A later move replaces one still waiting: only where the peripheral is now counts.
    return runOnWorker(
        "move",
        [this, toReceiver, path = std::move(path)] {
            CUsbTransport& transport = m_Transport;
            std::lock_guard lock(transport.IoLock());
            CHidDevice& to =
                toReceiver ? transport.ReceiverInterface() : transport.CableInterface();
            CHidDevice& from =
                toReceiver ? transport.CableInterface() : transport.ReceiverInterface();
            // Already open in the wanted mode on the same path gives kAlreadyThere, and nothing is
            // closed.
            if (transport.IsOpen() && transport.IsReceiverMode() == toReceiver && to.IsOpen() &&
                to.GetDevicePath() == path)
                return static_cast<int>(kAlreadyThere);
            // Marked closed for the move, so FramesWanted and LightingWanted treat the device as
            // closed until it settles.
            transport.SetOpen(false);
            // Through the transport, so that the peripheral's lock is taken with the interface.
            const bool moved = !path.empty() && transport.OpenInterface(toReceiver, path) == 0;
            if (!moved) {
                if (path.empty())
                    to.Close();
                // When the old interface is not open either, the transport stays closed
                // (kMoveClosed); otherwise it reopens on the old interface (kStayed).
                if (!from.IsOpen())
                    return static_cast<int>(kMoveClosed);
                transport.SetOpen(true);
                return static_cast<int>(kStayed);
            }
            // The interface left behind is gone, or unused now that the cable took over.
            from.Close();
            transport.SetConnectionMode(toReceiver ? kModeReceiver : kModeCable);
            transport.SetOpen(true);
            return static_cast<int>(kMoved);
        },
        std::move(finish));
}

WorkTicket CTessarinUSBDevice::runOnWorker(std::string key, DeviceWorker::Exchange exchange,
                                           DeviceWorker::Finish finish) {
    // Frames wait for the exchange to end (they are dropped meanwhile), and the exchange waits
    // at most for the one frame in flight.
    return m_Worker.queue(
        std::move(key),
        [this, exchange = std::move(exchange)] {
            // The link lock is held for the whole exchange, which is what SendFrameNow's
            // try_to_lock runs into.
            std::lock_guard link(m_LinkLock);
            return exchange();
        },
        std::move(finish));
}

WorkTicket CTessarinUSBDevice::QueryOnline(std::function<void(bool online)> answer) {
    auto online = std::make_shared<bool>(false);
    return runOnWorker(
        "",
        [this, online] {
            *online = linkOnline();
            // The exchange itself always succeeds; answer gets false when the worker reports any
            // other result or the link is offline.
            return kResultOk;
        },
        [online, answer = std::move(answer)](int result) {
            if (answer)
                answer(result == kResultOk && *online);
            return result;
        });
}

WorkTicket CTessarinUSBDevice::ReadInfoBlock(std::function<void(const InfoBlock& block)> done) {
    auto info = std::make_shared<InfoBlock>();
    return runOnWorker(
        "", [this, info] { return readInfoBlock(*info); },
        [info, done = std::move(done)](int result) {
            // done runs only when the read succeeded.
            if (result == kResultOk && done)
                done(*info);
            return result;
        });
}

void CTessarinUSBDevice::ApplyToPage() {
    notify(DeviceChange::PageRefresh);
}

void CTessarinUSBDevice::OnEventCode(std::uint16_t code) {
    tracef("%s: event code 0x%04x", m_DeviceName.c_str(), code);
    // Mousepad and headset slots count as cabled: they read back after 500 ms and pass no other
    // code on, while other slots read back after 50 ms and forward other codes to
    // OnDeviceNotification.
    const bool cabled = m_Slot.Kind == DEVICE_MOUSEPAD || m_Slot.Kind == DEVICE_HEADSET;
    if (code == 0x0401) {
        // A setting changed on the device: read it back shortly.
        scheduleReadBack(std::chrono::milliseconds(cabled ? 500 : 50));
        return;
    }
    if (!cabled)
        OnDeviceNotification(code);
}

void CTessarinUSBDevice::scheduleReadBack(std::chrono::milliseconds delay) {
    // Cancelling the pending timer first turns a burst of codes into one read-back, delay after
    // the last.
    m_Context.dispatcher.cancel(m_ReadBackTimer);
    std::weak_ptr<bool> alive = m_Alive;
    m_ReadBackTimer = m_Context.dispatcher.postAfter(delay, [this, alive] {
        if (auto a = alive.lock(); !a || !*a)
            return;
        m_ReadBackTimer = 0;
        DeferredOperation1();
    });
}

void CTessarinUSBDevice::queueStatusRead() {
    // Shared between the exchange, which fills it and sets its receiver byte to 1 in receiver mode
    // or 0 otherwise, and the finish callback, which builds the status from it.
    auto raw = std::make_shared<std::array<std::uint8_t, PowerStatus::kSize>>();
    runOnWorker(
        "status",
        [this, raw] {
            // Paused reads and a closed transport return kResultNoAnswer without any exchange on
            // the link.
            if (m_PowerReadsPaused || !m_Transport.IsOpen())
                return kResultNoAnswer;
            // Behind its receiver a switched-off peripheral is not asked.
            if (!linkOnline())
                return kResultNoAnswer;
            const int result = m_Transport.ReadStatus(0, *raw);
            (*raw)[PowerStatus::kReceiver] = m_Transport.IsReceiverMode() ? 1 : 0;
            return result;
        },
        [this, raw](int result) {
            // Every failure, including the skipped reads, is traced and leaves m_PowerStatus at
            // its last value.
            if (result != kResultOk) {
                tracef("%s: status read failed (%d)", m_DeviceName.c_str(), result);
                return result;
            }
            m_PowerStatus = PowerStatus{*raw};
            notify(DeviceChange::PowerStatus);
            return result;
        });
}

std::optional<PowerStatus> CTessarinUSBDevice::LastPowerStatus() const {
    // Empty until the first successful status read.
    return m_PowerStatus;
}

void CTessarinUSBDevice::StartLightThread() {
    // A re-attach finds the thread running: it only hears that the transport opened again.
    m_Lighting.start();
    m_Lighting.wake();
}

void CTessarinUSBDevice::StopLightThread() {
    m_Lighting.stop();
}

void CTessarinUSBDevice::Detach() {
    // What is waiting is cancelled and the exchange in progress ends at once, so the join below
    // never waits for a peripheral's time-out.
    m_Transport.CableInterface().CancelIo();
    m_Transport.ReceiverInterface().CancelIo();
    // The worker is stopped before the interfaces close, so no queued exchange runs on a closed
    // interface.
    m_Worker.stop();
    StopLightThread();
    CloseEventInterface(false);
    CloseEventInterface(true);
    {
        // IoLock is the lock the move exchange holds, so closing never interleaves with an
        // interface being opened.
        std::lock_guard lock(m_Transport.IoLock());
        m_Transport.SetOpen(false);
        m_Transport.CableInterface().Close();
        m_Transport.ReceiverInterface().Close();
    }
    OnDetached();
    // Posted, so observers hear Detached after OnDetached has run.
    notify(DeviceChange::Detached);
}

void CTessarinUSBDevice::AddObserver(DeviceObserver* observer) {
    // Adding an observer twice keeps one entry; RemoveObserver erases every copy.
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
        m_Observers.push_back(observer);
}

void CTessarinUSBDevice::RemoveObserver(DeviceObserver* observer) {
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer),
                      m_Observers.end());
}

void CTessarinUSBDevice::notify(DeviceChange change) {
    std::weak_ptr<bool> alive = m_Alive;
    m_Context.dispatcher.post([this, alive, change] {
        if (auto a = alive.lock(); !a || !*a)
            return;
        // Iterates over a copy, so an observer may add or remove observers from inside its
        // callback.
        const std::vector<DeviceObserver*> observers = m_Observers;
        for (DeviceObserver* observer : observers)
            observer->OnDeviceChange(*this, change);
    });
}

}  // namespace qm
