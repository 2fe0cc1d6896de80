// quillmark: the desktop app. Its options are listed by --help.
#include <CLI/CLI.hpp>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/function_page.h"
#include "app/music_demo_bands.h"
#include "app_session.h"
#include "control/control_client.h"
#include "device/model/device_manager.h"
#include "device/model/keyboard_device.h"
#include "main_window.h"
#include "platform/termination_signals.h"
#include "platform/trace.h"
#include "set_window.h"

namespace {

struct Arguments {
    qm::shell::AppOptions app;
    std::optional<std::string> screenshot;
    int page = 0;  // app::FunctionTab; 0: as the app starts
    std::optional<int> lightMode;
    std::optional<int> musicStyle;
    // The function tab to show before the screenshot: the name of its tab button
    // ("6533_voice_Op_tab").
    std::string tab;
    bool verbose = false;
    bool settings = false;
};

// Parses the command line; returns -1 to go on, else the exit status (after --help, --version or
// a wrong argument).
int parseArguments(int argc, char** argv, Arguments& arguments) {
    CLI::App cli{
        "The Quillmark desktop app: configure Quillmark keyboards, mice, mousepads and "
        "headsets. Only one runs per user; a second start brings the first to the "
        "front."};
    cli.set_version_flag("--version", QM_VERSION);
    std::string virtualList;
    CLI::Option* virtualOption =
        cli.add_flag("--virtual{__default__}", virtualList,
                     "Use the virtual peripherals: --virtual=LIST, a comma list of keyboard, "
                     "keyboard-receiver, mouse, mouse-receiver, mousepad, headset "
                     "(alone: keyboard,mouse,mousepad,headset), or --virtual=socket:PATH");
    cli.add_flag("-v,--verbose", arguments.verbose, "Write debug traces to stderr");
    std::string screenshot;
    CLI::Option* screenshotOption =
        cli.add_option(
               "--screenshot", screenshot,
               "Write the window to a PNG FILE once the peripherals are attached, then exit")
            ->type_name("FILE");
    cli.add_option("--control", arguments.app.controlPath,
                   "The control socket (default: $QUILLMARK_CONTROL, else "
                   "$XDG_RUNTIME_DIR/quillmark/control)")
        ->type_name("PATH");
    std::string sdkListen;
    CLI::Option* sdkOption = cli.add_flag(
        "--sdk-server{__default__}", sdkListen,
        "Serve the peripherals to OpenRGB SDK clients: --sdk-server (127.0.0.1:6742, this "
        "machine only) or --sdk-server=ADDRESS:PORT");
    cli.add_flag("--minimized", arguments.app.minimized,
                 "Start into the tray without showing the window (as the desktop's autostart "
                 "does)");
    const std::map<std::string, int> pages = {
        {"lighting", qm::app::kTabLighting},  {"keys", qm::app::kTabKeys},
        {"macros", qm::app::kTabMacros},      {"system", qm::app::kTabSystem},
        {"sensitivity", qm::app::kTabCursor},
    };
    cli.add_option("--page", arguments.page,
                   "With --screenshot: the function tab to show first (lighting, keys, macros, "
                   "system, sensitivity)")
        ->type_name("NAME")
        ->transform(CLI::CheckedTransformer(pages));
    cli.add_option(
           "--tab", arguments.tab,
           "With --screenshot: first choose the function tab whose tab button has this name")
        ->type_name("NAME");
    std::optional<int> lightMode;
    cli.add_option("--light-mode", lightMode,
                   "With --screenshot: first put the keyboard in lighting mode N (its preview)")
        ->type_name("N")
        ->check(CLI::Range(0, 30));
    std::optional<int> musicStyle;
    cli.add_option("--music-style", musicStyle,
                   "With --screenshot: first put the keyboard in mode 29 with music style N, "
                   "fed made-up music (a steady beat) in place of the machine's sound")
        ->type_name("N")
        ->check(CLI::Range(0, 6));
    cli.add_flag("--settings", arguments.settings,
                 "Open the settings window at start (with --screenshot: render it once its "
                 "update check has finished)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (sdkOption->count() > 0)
        arguments.app.sdkServer = sdkListen == "__default__" ? std::string() : sdkListen;
    if (virtualOption->count() > 0)
        arguments.app.virtualList = virtualList == "__default__" ? std::string() : virtualList;
    if (screenshotOption->count() > 0)
        arguments.screenshot = screenshot;
    arguments.lightMode = lightMode;
    arguments.musicStyle = musicStyle;
    if (musicStyle)
        arguments.lightMode = qm::light::kKbMusic;
    return -1;
}

// Puts the first keyboard in lighting mode, as the page's mode choice does.
bool setKeyboardMode(qm::shell::AppSession& session, int mode) {
    qm::DeviceManager* manager = session.manager();
    for (int i = 0; manager != nullptr && i < manager->EntryCount(); ++i) {
        if (auto* keyboard =
                dynamic_cast<qm::CTessarinKeyboardDevice*>(manager->Entry(i).device.get())) {
            keyboard->SetSetting(qm::KeyboardSetting::SelectItem, mode);
            return true;
        }
    }
    std::fprintf(stderr, "quillmark: --light-mode: no keyboard\n");
    return false;
}

// The first keyboard in music style N, fed the made-up music for pictures until the app ends.
void playDemoMusic(qm::shell::AppSession& session, int style, QObject* owner) {
    qm::DeviceManager* manager = session.manager();
    for (int i = 0; manager != nullptr && i < manager->EntryCount(); ++i) {
        auto* keyboard = dynamic_cast<qm::CTessarinKeyboardDevice*>(manager->Entry(i).device.get());
        if (keyboard == nullptr)
            continue;
        qm::AudioLightInfo music = keyboard->GetAudioLightInfo();
        music.AudioMode = static_cast<std::uint8_t>(style);
        keyboard->SetAudioLightInfo(music);
        keyboard->ApplyToPage();  // the page shows the mode and the style
        auto* feed = new QTimer(owner);
        auto update = std::make_shared<std::uint64_t>(0);
        QObject::connect(feed, &QTimer::timeout, owner, [keyboard, update] {
            const auto bands = qm::app::musicDemoBands((*update)++);
            keyboard->OnAudioLevels(bands);
        });
        feed->start(qm::app::kDemoBandPeriodMs);
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (const int status = parseArguments(argc, argv, arguments); status >= 0)
        return status;
    if (arguments.verbose || std::getenv("QUILLMARK_TRACE") != nullptr)
        qm::setTraceEnabled(true);

    // A second start only wakes the first, and needs no display for that.
    const std::string controlPath = arguments.app.controlPath.empty()
                                        ? qm::control::socketPathFromEnvironment()
                                        : arguments.app.controlPath;
    if (!arguments.screenshot && qm::control::raiseRunningApp(controlPath))
        return 0;

    // SIGINT and SIGTERM end the event loop, so that the app closes its peripherals, removes its
    // socket and saves as on the tray's exit. Taken over before any thread starts.
    qm::TerminationSignals terminations([](int signal) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr)
            std::_Exit(128 + signal);
        // By name: nothing built here crosses to the GUI thread.
        QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
    });

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    // The window hides to the tray; it ends through the tray's "exit".
    QApplication::setQuitOnLastWindowClosed(false);

    qm::shell::AppSession session;
    switch (session.start(arguments.app)) {
        case qm::shell::AppSession::Start::RaisedOther:
            return 0;
        case qm::shell::AppSession::Start::Failed:
            std::fprintf(stderr, "quillmark: %s\n", session.error().c_str());
            return 1;
        case qm::shell::AppSession::Start::Running:
            break;
    }

    QPointer<qm::shell::CSetWnd> settings;
    if (arguments.settings)
        settings = session.window()->OpenSettings();

    if (arguments.screenshot) {
        // Once every visible peripheral has been read back (or after 10 s at most), one more
        // moment of event loop lets the window settle, then the window is rendered.
        auto* poll = new QTimer(&application);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        const QString file = QString::fromStdString(*arguments.screenshot);
        const int page = arguments.page;
        const std::optional<int> lightMode = arguments.lightMode;
        const std::optional<int> musicStyle = arguments.musicStyle;
        const QString tab = QString::fromStdString(arguments.tab);
        QObject::connect(
            poll, &QTimer::timeout, &application,
            [&session, &application, settings, poll, waited, file, page, lightMode, musicStyle,
             tab] {
                const bool checked = settings.isNull() || settings->CheckFinished();
                if ((!session.settled() || !checked) && waited->elapsed() < 10000)
                    return;
                poll->stop();
                if (page != 0)
                    session.window()->ShowFunctionPage(page);
                // The tab is chosen as a click on it would choose it, on the page shown.
                if (!tab.isEmpty()) {
                    bool shown = false;
                    for (auto* button : session.window()->findChildren<QAbstractButton*>(tab)) {
                        if (button->isVisibleTo(session.window())) {
                            button->click();
                            shown = true;
                            break;
                        }
                    }
                    if (!shown)
                        std::fprintf(stderr, "quillmark: no tab %s is shown\n", qPrintable(tab));
                }
                // The keyboard's mode as its settings write sets it; its preview runs a moment.
                int settle = 300;
                if (lightMode && setKeyboardMode(session, *lightMode))
                    settle = 1000;
                if (musicStyle)
                    playDemoMusic(session, *musicStyle, &application);
                QTimer::singleShot(settle, [&session, settings, file] {
                    QWidget* shown = settings.isNull() ? static_cast<QWidget*>(session.window())
                                                       : settings.data();
                    const bool saved = shown->grab().save(file, "PNG");
                    if (!saved)
                        std::fprintf(stderr, "quillmark: cannot write %s\n", qPrintable(file));
                    QApplication::exit(saved ? 0 : 1);
                });
            });
        poll->start(50);
    }
    return application.exec();
}
