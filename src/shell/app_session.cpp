#include "app_session.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app_commands.h"
#include "backend/backend_choice.h"
#include "control/control_client.h"
#include "control/control_server.h"
#include "device/hid/scan_thread.h"
#include "device/model/device_manager.h"
#include "font_faces_qt.h"
#include "main_window.h"
#include "music_feed.h"
#include "platform/clock.h"
#include "platform/data_paths.h"
#include "platform/tcp_socket.h"
#include "platform/trace.h"
#include "qt_dispatcher.h"
#include "sdk/sdk_devices.h"
#include "sdk/sdk_server.h"
#include "sleep_watch.h"

namespace qm::shell {
namespace {

// The control socket's requests, handled on the server's thread: window work is posted to the
// GUI thread; the host lighting state, the tables and the current language are read and written
// atomically, the language names under a lock.
class ControlBridge final : public control::ControlHandler {
public:
    explicit ControlBridge(QtDispatcher& dispatcher) : m_Dispatcher(dispatcher) {}

    // The server already runs when these are set (it must hold the socket before anything else
    // starts), so requests may read them at any time.
    void setTables(const DeviceTables* tables) { m_Tables = tables; }
    // GUI thread: the languages the window offers; switches made through the bridge update the
    // current index from them once the window has switched.
    void setLanguages(const app::Languages* languages) {
        std::vector<std::string> names;
        for (const app::LanguageEntry& entry : languages->list())
            names.push_back(entry.name);
        {
            std::lock_guard lock(m_LanguageLock);
            m_LanguageNames = std::move(names);
        }
        m_Languages = languages;
        m_CurrentLanguage = languages->current();
    }

    void setWindow(CMainWnd* window) { m_Window = window; }
    // GUI thread, once the devices exist: from now on quillmark-cli commands for peripherals
    // named peripherals run against them.
    void setCommands(AppCommands* commands, const std::string& peripherals) {
        m_Commands = commands;
        std::lock_guard lock(m_PeripheralsLock);
        m_Peripherals = peripherals;
    }
    void setHostLighting(bool on) { m_HostLighting = on; }

    void onRaise() override {
        m_Dispatcher.post([this] {
            if (m_Window)
                m_Window->RaiseWindow();
        });
    }
    bool onHostLighting(bool on) override {
        m_HostLighting = on;
        m_Dispatcher.post([this, on] {
            if (m_Window)
                m_Window->SetHostLightControl(on);
        });
        return on;
    }
    void onGameEvent(const control::GameEvent& event) override {
        m_Dispatcher.post([this, event] {
            if (m_Window)
                m_Window->OnGameEvent(event.name, event.wparam, event.lparam);
        });
    }
    std::vector<control::DeviceReportRow> deviceReport() override {
        return control::deviceReportRows(m_Tables.load()->Options);
    }
    control::LanguageState languages() override {
        std::lock_guard lock(m_LanguageLock);
        return {m_LanguageNames, m_CurrentLanguage};
    }
    std::string peripherals() override {
        std::lock_guard lock(m_PeripheralsLock);
        return m_Peripherals;
    }
    void onCommand(const control::CommandRequest& command, CommandReply reply) override {
        m_Dispatcher.post([this, command, reply = std::move(reply)] {
            if (m_Commands != nullptr)
                m_Commands->run(command, reply);
        });
    }
    control::LanguageState onLanguage(int index) override {
        // Answered once the window has switched (or could not store the choice, when the
        // language in force stays the one before): the server's thread waits for the GUI thread.
        m_Dispatcher.send([this, index] {
            if (m_Window)
                m_Window->SetLanguage(index);
            if (m_Languages != nullptr)
                m_CurrentLanguage = m_Languages->current();
        });
        return languages();
    }

private:
    QtDispatcher& m_Dispatcher;
    std::atomic<const DeviceTables*> m_Tables{&hardwareTables()};
    QPointer<CMainWnd> m_Window;
    std::atomic<bool> m_HostLighting{true};
    const app::Languages* m_Languages = nullptr;  // GUI thread only
    std::mutex m_LanguageLock;
    std::vector<std::string> m_LanguageNames;
    std::atomic<int> m_CurrentLanguage{-1};
    AppCommands* m_Commands = nullptr;  // GUI thread only
    std::mutex m_PeripheralsLock;
    std::string m_Peripherals;
};

// Which devices have been read back since they arrived.
class AttachWatch final : public DeviceManagerObserver {
public:
    void OnManagerChange(const ManagerChange& change) override {
        if (change.event == ManagerEvent::Attached)
            attached.insert(change.device);
        else if (change.event == ManagerEvent::Departed || change.event == ManagerEvent::Arrived)
            attached.erase(change.device);
    }
    std::set<const CTessarinUSBDevice*> attached;
};

}  // namespace

struct AppSession::State {
    cli::BackendChoice choice;
    QtDispatcher dispatcher;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<app::Languages> languages;
    std::unique_ptr<CMainWnd> window;
    std::unique_ptr<ScanThread> scan;
    std::unique_ptr<ControlBridge> bridge;
    control::ControlServer server;
    AttachWatch attachWatch;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<SleepWatch> sleepWatch;
    // The OpenRGB SDK server and the devices it lists; stopped before the devices go.
    sdk::SdkServer sdkServer;
    std::unique_ptr<sdk::SdkDevices> sdkDevices;
    // Music lighting's sound capture; ended before the devices go.
    std::unique_ptr<music::CompanionStarter> musicStarter;
    std::unique_ptr<MusicFeed> musicFeed;
    bool awake = true;
};

AppSession::AppSession() : m_State(std::make_unique<State>()) {}

AppSession::~AppSession() {
    State& s = *m_State;
    // First: a thread waiting in send for this thread (the control server's during a language
    // switch) gives up, so that joining it below cannot wait for ever.
    s.dispatcher.stop();
    s.server.stop();
    s.sdkServer.stop();
    s.sdkDevices.reset();
    s.musicFeed.reset();
    if (s.scan)
        s.scan->stop();
    if (s.manager)
        s.manager->RemoveObserver(&s.attachWatch);
    s.sleepWatch.reset();
    s.window.reset();
}

AppSession::Start AppSession::start(const AppOptions& options) {
    State& s = *m_State;
    // One app per user: a second start raises the first and ends.
    const std::string path =
        options.controlPath.empty() ? control::socketPathFromEnvironment() : options.controlPath;
    control::ControlServerOptions serverOptions;
    serverOptions.path = path;
    s.bridge = std::make_unique<ControlBridge>(s.dispatcher);
    const int served = s.server.start(*s.bridge, serverOptions);
    if (served == EADDRINUSE) {
        if (control::raiseRunningApp(path))
            return Start::RaisedOther;
        m_Error = "another app holds " + path + " but does not answer";
        return Start::Failed;
    }
    if (served != 0)  // the app still runs, only without outside control
        tracef("control: cannot serve at %s: %s", path.c_str(), std::strerror(served));
    if (!cli::chooseBackend(options.virtualList, s.choice, m_Error))
        return Start::Failed;
    s.bridge->setTables(s.choice.tables);

    s.context = std::make_unique<DeviceContext>(DeviceContext{
        *s.choice.backend, s.dispatcher, systemClock(), defaultDataFolder(), productDataFolder()});
    s.manager = std::make_unique<DeviceManager>(*s.context, *s.choice.tables);
    s.manager->AddObserver(&s.attachWatch);
    s.languages = std::make_unique<app::Languages>(app::Languages::Installed());
    s.languages->Start(app::SystemMessagesLocale());
    ApplyLanguageFont(-1, s.languages->current());
    s.window = std::make_unique<CMainWnd>(*s.manager, *s.languages, s.dispatcher);
    s.window->SetQuitFunction([] { QCoreApplication::quit(); });
    s.window->SetStartMinimized(options.minimized);
    s.window->SetHostLightListener([this](bool on) {
        m_State->bridge->setHostLighting(on);
        m_State->server.publishHostLighting(on);
    });
    s.bridge->setWindow(s.window.get());
    s.bridge->setLanguages(s.languages.get());
    s.commands = std::make_unique<AppCommands>(*s.manager, s.choice, s.attachWatch.attached);
    s.bridge->setCommands(s.commands.get(), s.choice.peripherals);
    s.sleepWatch = std::make_unique<SleepWatch>([this](bool sleeping) { setAwake(!sleeping); });

    // udev knows only of real hardware; a virtual bus announces its own changes.
    const bool virtualBus = s.choice.bus != nullptr || s.choice.remote != nullptr;
    ScanThread::Options scanOptions;
    scanOptions.udevMonitor = !virtualBus;
    scanOptions.backendAnnounces = virtualBus;
    s.scan = std::make_unique<ScanThread>(*s.choice.backend, s.manager->Slots(), s.dispatcher,
                                          *s.manager, scanOptions);
    s.window->SetSdkServerSwitch(
        [this] { return sdkServerOn(); },
        [this](bool on, std::string& why) { return setSdkServer(on, std::string(), why); });
    if (options.sdkServer) {
        std::string why;
        if (!setSdkServer(true, *options.sdkServer, why)) {
            m_Error = "--sdk-server: " + why;
            return Start::Failed;
        }
    }
    // Music lighting: the machine's sound, captured while a keyboard runs the music mode.
    s.musicStarter = std::make_unique<music::CompanionStarter>(
        music::CompanionStarter::defaultProgram(), std::vector<std::string>{});
    s.musicFeed = std::make_unique<MusicFeed>(
        *s.manager, s.dispatcher, *s.musicStarter,
        [window = s.window.get()](app::MusicSource source) { window->ReportMusicSource(source); });
    watchMusic();
    // The window stays hidden until the first pass raises it.
    s.scan->start();
    return Start::Running;
}

void AppSession::watchMusic() {
    // Twice a second is soon enough to follow a mode chosen on the page or from the command line.
    State& s = *m_State;
    if (s.musicFeed)
        s.musicFeed->update(s.awake);
    s.dispatcher.postAfter(std::chrono::milliseconds(500), [this] { watchMusic(); });
}

bool AppSession::setSdkServer(bool on, const std::string& listen, std::string& why) {
    State& s = *m_State;
    if (!s.manager) {
        why = "the app has not started";
        return false;
    }
    if (!on) {
        s.sdkServer.stop();
        s.sdkDevices.reset();
        return true;
    }
    if (s.sdkServer.running())
        return true;
    sdk::SdkServerOptions options;
    if (!listen.empty() && !net::splitHostPort(listen, options.host, options.port)) {
        why = "expected ADDRESS:PORT, e.g. 127.0.0.1:6742";
        return false;
    }
    s.sdkDevices = std::make_unique<sdk::SdkDevices>(*s.manager, s.dispatcher, s.sdkServer);
    if (const int error = s.sdkServer.start(*s.sdkDevices, options); error != 0) {
        s.sdkDevices.reset();
        why = "cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " +
              std::strerror(error);
        return false;
    }
    tracef("sdk: serving on %s:%u", options.host.c_str(),
           static_cast<unsigned>(s.sdkServer.port()));
    return true;
}

bool AppSession::sdkServerOn() const {
    return m_State->sdkServer.running();
}

MusicFeed* AppSession::musicFeed() const {
    return m_State->musicFeed.get();
}

CMainWnd* AppSession::window() const {
    return m_State->window.get();
}

void AppSession::setAwake(bool awake) {
    State& s = *m_State;
    if (!s.window)
        return;
    s.window->SetAwake(awake);
    s.awake = awake;
    if (s.musicFeed)
        s.musicFeed->update(awake);
    if (awake && s.scan)
        s.scan->rescan();
}

DeviceManager* AppSession::manager() const {
    return m_State->manager.get();
}

emu::VirtualBus* AppSession::virtualBus() const {
    return m_State->choice.bus.get();
}

bool AppSession::settled() const {
    const State& s = *m_State;
    if (!s.manager || !s.manager->FirstPassDone())
        return false;
    for (int i = 0; i < s.manager->EntryCount(); ++i) {
        const SelectorEntry& entry = s.manager->Entry(i);
        if (entry.visible && s.attachWatch.attached.count(entry.device.get()) == 0)
            return false;
    }
    return true;
}

}  // namespace qm::shell
