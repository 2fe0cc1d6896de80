// The devices as OpenRGB SDK controllers, on the UI thread: which devices the server lists
// (the attached keyboards, mice, mousepads and headsets, in that order), what it says of each
// (modes from the device's mode list, "Direct" for the host-streamed mode, the keyboard as a
// matrix zone with one LED per key, the others as linear zones), and the changes clients ask for,
// run through the devices' own paths: a mode as the lighting page sets one (the device's copy,
// the profile, save, then the settings block on the device's worker), colours after "custom
// mode" as the frames of the host-streamed mode. The server's requests arrive on its thread and
// are posted here; a stream of colours is coalesced to the newest per device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/languages.h"
#include "device/model/device_manager.h"
#include "keys/key_caption.h"
#include "lighting/light_settings.h"
#include "platform/dispatcher.h"
#include "sdk/sdk_server.h"

namespace qm::sdk {

// The controller of one device (no server needed): what the SDK server lists for it; the
// keyboard's LEDs are named after their keys' captions through translate.
Controller describeDevice(CTessarinUSBDevice& device, const keys::TranslateFn& translate = {});
// The index of the "Direct" mode in describeDevice's modes.
int directModeIndex(CTessarinUSBDevice& device);

class SdkDevices final : public SdkActions, private DeviceManagerObserver, private DeviceObserver {
public:
    // Publishes the devices now and on every change. manager, dispatcher and server must
    // outlive this; stop the server before this goes.
    SdkDevices(DeviceManager& manager, Dispatcher& dispatcher, SdkServer& server);
    ~SdkDevices() override;
    SdkDevices(const SdkDevices&) = delete;
    SdkDevices& operator=(const SdkDevices&) = delete;

    // UI thread: the controllers again (after a change the observers do not hear).
    void Publish();
    // Called on the UI thread with each list published whose controllers or layout changed.
    void OnListChanged(std::function<void(const std::vector<Controller>&)> listener) {
        m_ListChanged = std::move(listener);
    }

    // SdkActions: on the server's thread; each posts its work to the UI thread.
    void onColours(std::uint64_t generation, std::uint32_t controller,
                   const std::vector<Rgb>& colours, const ClientRef& client) override;
    void onCustomMode(std::uint64_t generation, std::uint32_t controller,
                      const ClientRef& client) override;
    void onMode(std::uint64_t generation, std::uint32_t controller, const ModeChange& change,
                const ClientRef& client) override;
    void onClientGone(const ClientRef& client) override;

private:
    struct Entry {
        CTessarinUSBDevice* device = nullptr;
        int directMode = 0;
        // The client whose colours the device shows (0: none), and what it showed before.
        std::uint64_t client = 0;
        std::optional<light::LightSettings> before;
        std::vector<Rgb> colours;
    };
    struct PendingColours {
        std::uint64_t generation = 0;
        std::vector<Rgb> colours;
        ClientRef client;
    };

    void OnManagerChange(const ManagerChange& change) override;
    void OnDeviceChange(CTessarinUSBDevice& device, DeviceChange change) override;

    // Posts task to the UI thread; it does not run once this is gone.
    void later(std::function<void()> task);
    // The entry of controller, when generation still names the same devices.
    Entry* entryFor(std::uint64_t generation, std::uint32_t controller);
    void applyColours(std::uint32_t controller);
    void enterCustomMode(Entry& entry, const ClientRef& client);
    void applyMode(Entry& entry, const ModeChange& change);
    // Ends the client's colours on the device and brings back the mode they replaced.
    void release(Entry& entry);

    // The captions of the keyboard's keys, in English: LED names are for scripts and logs.
    app::Languages m_Languages = app::Languages::Installed();
    std::function<void(const std::vector<Controller>&)> m_ListChanged;
    std::vector<Controller> m_LastListed;
    DeviceManager& m_Manager;
    Dispatcher& m_Dispatcher;
    SdkServer& m_Server;
    std::vector<Entry> m_Entries;
    std::uint64_t m_Generation = 0;   // of the last publish
    std::uint64_t m_LayoutSince = 0;  // the first generation naming the devices as now
    bool m_Releasing = false;         // inside release: its own notice is not a take-back
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);

    std::mutex m_PendingLock;  // the server's thread and the UI thread
    std::map<std::uint32_t, PendingColours> m_Pending;
};

}  // namespace qm::sdk
