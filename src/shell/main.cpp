// quillmark: the desktop app. Its options are listed by --help.
#include <CLI/CLI.hpp>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app_session.h"
#include "control/control_client.h"
#include "main_window.h"
#include "platform/termination_signals.h"
#include "platform/trace.h"

namespace {

struct Arguments {
    qm::shell::AppOptions app;
    std::optional<std::string> screenshot;
    bool verbose = false;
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
    cli.add_flag("--minimized", arguments.app.minimized,
                 "Start into the tray without showing the window (as the desktop's autostart "
                 "does)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (virtualOption->count() > 0)
        arguments.app.virtualList = virtualList == "__default__" ? std::string() : virtualList;
    if (screenshotOption->count() > 0)
        arguments.screenshot = screenshot;
    return -1;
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

    if (arguments.screenshot) {
        // Once every visible peripheral has been read back (or after 10 s at most), one more
        // moment of event loop lets the window settle, then the window is rendered.
        auto* poll = new QTimer(&application);
        auto waited = std::make_shared<QElapsedTimer>();
        waited->start();
        const QString file = QString::fromStdString(*arguments.screenshot);
        QObject::connect(poll, &QTimer::timeout, &application, [&session, poll, waited, file] {
            if (!session.settled() && waited->elapsed() < 10000)
                return;
            poll->stop();
            QTimer::singleShot(300, [&session, file] {
                const bool saved = session.window()->grab().save(file, "PNG");
                if (!saved)
                    std::fprintf(stderr, "quillmark: cannot write %s\n", qPrintable(file));
                QApplication::exit(saved ? 0 : 1);
            });
        });
        poll->start(50);
    }
    return application.exec();
}
