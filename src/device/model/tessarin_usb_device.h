// The base of the four peripheral classes: owns everything that talks to one peripheral — its
// command transport, its event interfaces and their readers, its host lighting (the engine with
// its LED colour model, the lighting thread that renders and sends the frames), its data
// folders — and tells observers what changed. The page that shows a
// device lives in the desktop app and calls these operations; nothing here knows about windows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/model/device_lighting.h"
#include "device/model/device_observer.h"
#include "device/model/device_worker.h"
#include "device/model/event_readers.h"
#include "device/transport/usb_transport.h"
#include "platform/clock.h"
#include "platform/dispatcher.h"
#include "profile/basic_profile_data.h"
#include "profile/profile_list.h"
#include "protocol/power_status.h"
#include "protocol/usb_interface_record.h"

namespace qm {

// What every device object is given by whoever creates it.
struct DeviceContext {
    hid::HidBackend& backend;
    Dispatcher& dispatcher;
    Clock& clock;
    std::string defaultDataFolder;  // the shipped "DefaultData/" folder, ending with '/'
    std::string productDataFolder;  // the user's "Quillmark/" folder, ending with '/'
    // Where device work runs: on each device's worker thread, or inline for single-thread tests.
    DeviceWorkMode workMode = DeviceWorkMode::Thread;
};

class CTessarinUSBDevice : public ProfileListOwner, protected LightingOwner {
public:
    // profileData is the kind's profile data object (the mousepad's is the basic one); lighting
    // the kind whose effects the device's lighting renders.
    CTessarinUSBDevice(DeviceContext& context, std::unique_ptr<CBasicProfiledata> profileData,
                       light::LightingKind lighting = light::LightingKind::Mousepad);
    virtual ~CTessarinUSBDevice();
    CTessarinUSBDevice(const CTessarinUSBDevice&) = delete;
    CTessarinUSBDevice& operator=(const CTessarinUSBDevice&) = delete;

    // Creation, in the order the device manager calls them.
    void SetKeyCount(int count);
    void SetLedCount(int count);
    void SetBatteryDisplay(bool show) { m_BatteryDisplay = show; }
    void SetDeviceName(std::string name) { m_DeviceName = std::move(name); }
    void BindSlot(const UsbInterfaceRecord& record);
    void SetDeviceTypeIndex(int index) { m_DeviceTypeIndex = index; }
    void SetLightConfigName(std::string name) { m_LightConfigName = std::move(name); }
    // Called once after the setters: loads the profile list, and with it the active profile.
    virtual void InitPage();

    // Folders and files.
    std::string DefaultDataFolder() const { return m_Context.defaultDataFolder; }
    // The user data folder of this device, created on first use; ends with '/'.
    std::string UserDataFolder() const override;
    std::string DefaultSettingsFile() const { return DefaultDataFolder() + m_DeviceName + ".Json"; }

    // State pushed by the application.
    void PausePowerReads(bool pause);
    // Frames go out only while the host controls the lighting; a keyboard is told (0x1C) when it
    // takes control.
    void SetHostLightControl(bool hostControls);
    void SetWindowActive(bool active);
    // Whether a page shows the device's lighting preview: the lighting renders for it while the
    // window is active.
    void SetPreviewShown(bool shown);
    bool PreviewShown() const { return m_PreviewShown; }

    // LED colour model: red, green, blue, alpha in bytes 0..3. Out-of-range indexes are ignored
    // and read as 0.
    void SetLedColour(int index, std::uint32_t colour);
    std::uint32_t GetLedColour(int index) const;
    // The host lighting: engine, colour model, frame figures.
    DeviceLighting& Lighting() { return m_Lighting; }
    // Lighting settings given from outside (synchronised lighting): the base renders them; a
    // keyboard also stores and writes them as its settings write does.
    virtual WorkTicket SetLightSettings(const light::LightSettings& settings);
    // Takes part in synchronised lighting or leaves it: while a member, the device's own effect
    // steps stop and the synchronised thread writes its colours.
    void JoinSyncLighting(bool member);
    // Colours streamed from outside (an SDK client named owner): while set, the device's own
    // effect steps stop and its frames carry these, LED i at bytes 3i..3i+2 of the frame (the
    // keyboard's LED i, not a layout position), at full weight. Observers hear ExternalControl
    // when it begins, changes hands or ends. The frames go while the connection and the mode
    // stream frames (the keyboard's host-streamed modes; the others on the cable).
    void SetExternalColours(const std::string& owner, std::vector<LedColour> leds);
    void ReleaseExternalColours();
    // Who streams colours now; empty when nobody does.
    std::optional<std::string> ExternalController() const;

    // Operations the subclasses refine.
    // Loads the profile's lighting settings and lists into the device's lighting. Returns 1.
    virtual int ApplyProfile();
    // Builds one frame from the colour model and sends it (on the lighting thread): 1 sent,
    // kFrameNothingToSend (host control off, closed, or a connection or mode without frames), or
    // the failing transport result (0 when the peripheral did not answer). The base sends its LEDs
    // in order, on the cable only.
    virtual int SendFrame();
    // Reads the peripheral's state back on the worker, then (on the UI thread) loads the profile,
    // shows it and starts the lighting thread; observers hear Attached. The base reads the
    // information block.
    virtual WorkTicket OnAttached();
    virtual void DeferredOperation1() {}
    // Queues a read of the status block; observers hear PowerStatus when it arrived.
    virtual void ReadPowerStatus() {}
    // Asks on the worker whether the peripheral answers (through its receiver: the link query;
    // on its cable: yes) and calls answer on the UI thread.
    WorkTicket QueryOnline(std::function<void(bool online)> answer);
    // Moves the command interface to the receiver or the cable at path, on the worker after the
    // exchange in progress, taking the peripheral's lock with it. The result given to finish (on
    // the UI thread): kMoved; kStayed when the move failed but the connection in use is still
    // open; kAlreadyThere; 0 when neither is open any more.
    enum MoveResult { kMoveClosed = 0, kMoved = 1, kStayed = 2, kAlreadyThere = 3 };
    WorkTicket MoveCommandInterface(bool toReceiver, std::string path, DeviceWorker::Finish finish);
    // Reads the information block afresh on the worker (in a configuration session) and calls
    // done with it on the UI thread when the read went through; the ticket gives the result.
    using InfoBlock = std::array<std::uint8_t, report::kDeviceInfoSize>;
    WorkTicket ReadInfoBlock(std::function<void(const InfoBlock& block)> done);
    // Loads the active profile file into the profile data object. Returns 1.
    virtual int LoadProfile();
    // Tells observers that the page should show the device's state again.
    virtual void ApplyToPage();
    // Restores the factory settings into the active profile file and loads them. False when the
    // file could not be saved (it then holds what it held; the factory settings are in memory).
    virtual bool ReloadProfile();
    // Queues a write of the current key assignments to the device's key table of slot. The
    // ticket's result is 1 or the first failing transport result; 0 when nothing was written.
    virtual WorkTicket WriteKeyTable(int slot) {
        (void)slot;
        return WorkTicket::completed(0);
    }
    // Queues a write of the settings block; the ticket as for WriteKeyTable.
    virtual WorkTicket WriteParameters() { return WorkTicket::completed(0); }
    // The active profile's display name.
    std::string GetProfileName() const;
    // Points the profile data at a profile file and its lighting configuration.
    void ProfilePath(const std::string& profileFile);

    // The profiles of this device; the selected one is always the active one.
    ProfileList& Profiles() { return m_ProfileList; }
    CBasicProfiledata& ProfileData() { return *m_ProfileData; }

    // The profile list's side of the device.
    int DeviceKind() const override { return m_Slot.Kind; }
    std::string DefaultProfileFile() const override { return DefaultSettingsFile(); }
    // Loads the newly active profile at once and, when attached, writes it to the peripheral.
    void ActiveProfileChanged(const std::string& profileId, const std::string& profileFile,
                              ProfileChange change) override;
    // The write of the last selected profile to the peripheral: a transport result, or 0 when
    // nothing was written (not attached, or nothing of this kind to write yet).
    WorkTicket LastProfileWrite() const { return m_ProfileWrite; }
    int GetDeviceTypeIndex() const { return m_DeviceTypeIndex; }

    // An event code arrived on an event interface (on the UI thread). 0x401 asks for a
    // read-back (DeferredOperation1 after 50 ms, 500 ms for the mousepad and headset); keyboard
    // and mouse pass every other code to OnDeviceNotification, mousepad and headset ignore them.
    virtual void OnEventCode(std::uint16_t code);
    // A device notification other than 0x401 (keyboard, mouse).
    virtual void OnDeviceNotification(std::uint16_t code) { (void)code; }

    // Event interfaces: one per connection, each with its reader thread (EventReaders).
    bool OpenEventInterface(const std::string& path, bool receiver) {
        return m_Events.open(path, receiver);
    }
    void CloseEventInterface(bool receiver) { m_Events.close(receiver); }
    bool IsEventInterfaceOpen(bool receiver) { return m_Events.isOpen(receiver); }
    EventReaders& Events() { return m_Events; }

    // The lighting thread: at most one; starting it while it runs only wakes it. Stopping joins
    // it.
    void StartLightThread();
    void StopLightThread();
    bool IsLightThreadRunning() const { return m_Lighting.running(); }
    int LightThreadStarts() const { return m_Lighting.starts(); }

    // Leaves the device detached: device work still waiting cancelled (its tickets give 0), the
    // exchange in progress aborted, the worker, lighting and event readers joined, transport
    // closed.
    void Detach();

    // Observers are told on the UI thread.
    void AddObserver(DeviceObserver* observer);
    void RemoveObserver(DeviceObserver* observer);

    // Accessors.
    CUsbTransport& Transport() { return m_Transport; }
    const std::string& DeviceName() const { return m_DeviceName; }
    const UsbInterfaceRecord& Slot() const { return m_Slot; }
    std::uint16_t Kind() const { return m_Slot.Kind; }
    int KeyCount() const { return m_KeyCount; }
    int LedCount() const { return static_cast<int>(m_Lighting.colours().size()); }
    bool BatteryDisplay() const { return m_BatteryDisplay; }
    bool HostLightControl() const { return m_HostLightControl; }
    bool WindowActive() const { return m_WindowActive; }
    bool PowerReadsPaused() const { return m_PowerReadsPaused; }
    const std::array<std::uint8_t, report::kDeviceInfoSize>& DeviceInfo() const {
        return m_DeviceInfo;
    }
    std::optional<PowerStatus> LastPowerStatus() const;
    // Expires when the object goes: for those who come back to it later (a timer).
    std::weak_ptr<const bool> AliveToken() const { return m_Alive; }

protected:
    // Stops the worker, the lighting thread and the event readers for good. Every final class
    // calls it first thing in its destructor: these threads call virtual functions, which must
    // not meet a derived part already destroyed. Calling it again does nothing.
    void StopThreads();
    // The lighting thread's questions (LightingOwner).
    bool LightingWanted() const override;
    bool LightingOwnSteps() const override;
    bool FramesWanted() const override;
    Clock::duration FramePeriod() const override;
    // A frame goes only while no device work holds the link: two exchanges in flight on one
    // interface could take each other's answers.
    int SendFrameNow() override;
    // Whether the current connection and mode stream frames (host control and an open transport
    // aside): the base on its cable.
    virtual bool StreamsFrames() const;
    // What a frame carries: the colours from outside while they are set, else the colour model.
    std::vector<LedColour> FrameColours() const;
    // Whether colours from outside replace the device's own lighting now.
    bool ExternalColoursActive() const { return m_ExternalActive; }
    // Queues exchange on the device's worker; finish runs on the UI thread with its result and
    // gives the ticket's result. A job of the same non-empty key still waiting is replaced.
    WorkTicket runOnWorker(std::string key, DeviceWorker::Exchange exchange,
                           DeviceWorker::Finish finish = {});
    // Worker side: the information block between begin and end; 1 or the first failing result.
    int readInfoBlock(InfoBlock& info);
    // Worker side: true when the peripheral answers (see QueryOnline).
    virtual bool linkOnline() { return m_Transport.IsOpen(); }
    // Called at the end of Detach, on the UI thread: what was read from the peripheral no longer
    // holds once it may have changed away from us.
    virtual void OnDetached() {}
    // Queues a read of the status block (6 bytes at offset 0), marks the connection in byte 3,
    // keeps it and tells observers.
    void queueStatusRead();
    // Tells observers, on the UI thread.
    void notify(DeviceChange change);
    // Runs DeferredOperation1 once after delay on the UI thread; a read-back already waiting is
    // replaced, as a window timer is restarted.
    void scheduleReadBack(std::chrono::milliseconds delay);
    // After a profile was selected, deleted or reset while attached: writes the whole profile to
    // the peripheral. The base applies the lighting and writes the settings block.
    virtual WorkTicket WriteWholeProfile();

    DeviceContext& m_Context;
    std::unique_ptr<CBasicProfiledata> m_ProfileData;
    ProfileList m_ProfileList;
    CUsbTransport m_Transport;
    std::array<std::uint8_t, report::kDeviceInfoSize> m_DeviceInfo{};

    std::string m_LightConfigName;
    std::string m_DeviceName;
    int m_KeyCount = 0;
    int m_DeviceTypeIndex = 0;
    UsbInterfaceRecord m_Slot;

    std::atomic<bool> m_HostLightControl{true};
    std::atomic<bool> m_WindowActive{true};
    std::atomic<bool> m_PreviewShown{false};
    bool m_BatteryDisplay = false;
    WorkTicket m_ProfileWrite;
    // Set while the device itself asked for the profile reset: the profile is loaded, not written.
    bool m_QuietProfileChange = false;
    std::atomic<bool> m_PowerReadsPaused{false};
    // Colours from outside: who streams them and the LEDs, under the lock.
    mutable std::mutex m_ExternalLock;
    std::atomic<bool> m_ExternalActive{false};
    std::string m_ExternalOwner;
    std::vector<LedColour> m_External;

    // Held by each device work exchange; a frame goes only when it is free.
    std::mutex m_LinkLock;
    // After the transport: the lighting thread uses it. Stopped by StopThreads.
    DeviceLighting m_Lighting;

private:
    Dispatcher::TimerId m_ReadBackTimer = 0;
    std::vector<DeviceObserver*> m_Observers;
    std::optional<PowerStatus> m_PowerStatus;
    // Every exchange with the peripheral runs here; destroyed before the transport.
    DeviceWorker m_Worker;
    EventReaders m_Events;
    // Set while the object lives; posted notifications check it so none reaches a dead object.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm
