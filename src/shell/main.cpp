// quillmark: the desktop app.
//   --virtual[=LIST]   the virtual peripherals (as quillmark-cli takes them)
//   -v                 debug traces on stderr
//   --screenshot FILE  render the main window to a PNG once the peripherals are attached, then end
//   --page NAME        with --screenshot: the function tab to show (lighting, keys, macros, system)
//   --light-mode N     with --screenshot: first put the keyboard in lighting mode N (its preview)
//   --control PATH     the control socket (default $XDG_RUNTIME_DIR/quillmark/control)
//   --settings         open the settings window at start (with --screenshot: render it once its
//                      update check has finished)
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/function_page.h"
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
    bool verbose = false;
    bool settings = false;
};

bool parseArguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--virtual") {
            arguments.app.virtualList = "";
        } else if (argument.starts_with("--virtual=")) {
            arguments.app.virtualList = argument.substr(10);
        } else if (argument == "-v") {
            arguments.verbose = true;
        } else if (argument == "--screenshot" && i + 1 < argc) {
            arguments.screenshot = argv[++i];
        } else if (argument == "--page" && i + 1 < argc) {
            const std::string name = argv[++i];
            const std::pair<const char*, int> pages[] = {
                {"lighting", qm::app::kTabLighting},
                {"keys", qm::app::kTabKeys},
                {"macros", qm::app::kTabMacros},
                {"system", qm::app::kTabSystem},
            };
            for (const auto& [pageName, tab] : pages) {
                if (name == pageName)
                    arguments.page = tab;
            }
            if (arguments.page == 0) {
                std::fprintf(stderr, "quillmark: --page takes lighting, keys, macros or system\n");
                return false;
            }
        } else if (argument == "--light-mode" && i + 1 < argc) {
            const int mode = std::atoi(argv[++i]);
            if (mode < 0 || mode > 30) {
                std::fprintf(stderr, "quillmark: --light-mode takes 0 to 30\n");
                return false;
            }
            arguments.lightMode = mode;
        } else if (argument == "--settings") {
            arguments.settings = true;
        } else if (argument == "--control" && i + 1 < argc) {
            arguments.app.controlPath = argv[++i];
        } else {
            std::fprintf(stderr,
                         "quillmark: unknown argument %s\nusage: quillmark [--virtual[=LIST]] [-v] "
                         "[--screenshot FILE [--page NAME] [--light-mode N]] [--settings] "
                         "[--control PATH]\n",
                         argument.c_str());
            return false;
        }
    }
    return true;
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

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments))
        return 2;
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
        QObject::connect(
            poll, &QTimer::timeout, &application,
            [&session, settings, poll, waited, file, page, lightMode] {
                const bool checked = settings.isNull() || settings->CheckFinished();
                if ((!session.settled() || !checked) && waited->elapsed() < 10000)
                    return;
                poll->stop();
                if (page != 0)
                    session.window()->ShowFunctionPage(page);
                // The keyboard's mode as its settings write sets it; its preview runs a moment.
                int settle = 300;
                if (lightMode && setKeyboardMode(session, *lightMode))
                    settle = 1000;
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
