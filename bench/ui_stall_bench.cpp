// How long the UI thread's event loop is held while the keyboard does not answer. The keyboard
// page runs on a Qt event loop (offscreen) over the virtual keyboard, with device work on the
// keyboard's worker as in the program. A 1 ms timer records the longest gap between its ticks
// while "key_butt_prosave" writes the key table that gets no answer, until the page shows the
// failure. Printed, not asserted; on the cable and through the receiver.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/event_routes.h"
#include "bench_keyboard.h"
#include "device/model/keyboard_device.h"
#include "device_page.h"
#include "device_profile_ui.h"
#include "emulator/virtual_bus.h"
#include "notifications.h"
#include "platform/data_paths.h"
#include "protocol/supported_interfaces.h"
#include "qt_dispatcher.h"
#include "skin.h"

namespace {

using namespace qm;
using Steady = std::chrono::steady_clock;

// A run waits out the time-out twice (two reads): 2 s on the cable, 10 s through the receiver.
constexpr int kCableRuns = 5;
constexpr int kReceiverRuns = 2;

double msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The longest time between two runs of the event loop, sampled by a 1 ms timer.
class StallMeter {
public:
    StallMeter() {
        m_Timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] {
            const Steady::time_point now = Steady::now();
            m_Longest = std::max(m_Longest, msBetween(m_Last, now));
            m_Last = now;
        });
    }
    void start() {
        m_Longest = 0;
        m_Last = Steady::now();
        m_Timer.start(1);
    }
    // The longest gap, counting the one still open.
    double stop() {
        m_Timer.stop();
        return std::max(m_Longest, msBetween(m_Last, Steady::now()));
    }

private:
    QTimer m_Timer;
    Steady::time_point m_Last;
    double m_Longest = 0;
};

struct Figures {
    bool told = false;        // the page showed the key table failure
    double longestStall = 0;  // ms the event loop was held at most
    double click = 0;         // ms the click on "key_butt_prosave" took
    double untilTold = 0;     // ms from the click to the message
    double idleStall = 0;     // the longest gap over an idle stretch, for comparison
};

// One run: the page over the named connection of the virtual keyboard.
bool measure(const char* connection, int mode, const std::string& dataFolder, Figures& figures) {
    shell::QtDispatcher dispatcher;
    emu::VirtualBus bus({});  // default timing (1 ms out, 1 ms back), real time, memory only
    bus.plug(connection);
    DeviceContext context{bus,
                          dispatcher,
                          systemClock(),
                          defaultDataFolder(),
                          dataFolder + "/" + connection + "/",
                          DeviceWorkMode::Thread};
    CTessarinKeyboardDevice keyboard(context);
    if (!bench::openKeyboard(keyboard, connection, mode))
        return false;
    QEventLoop loop;
    const WorkTicket attached = keyboard.OnAttached();
    attached.onDone([&loop](int) { loop.quit(); });
    if (!attached.done())
        loop.exec();
    if (!keyboard.LayoutValid()) {
        std::printf("%-18s the key layout was not read\n", connection);
        return false;
    }

    // The page wired as the main window wires it; messages are recorded, not shown.
    std::unique_ptr<QWidget> page(shell::loadLayout(QStringLiteral("keyboarddevice.ui"), nullptr));
    if (page == nullptr) {
        std::printf("%-18s the page layout cannot be loaded\n", connection);
        return false;
    }
    bool told = false;
    const auto ask = [&](const std::string& text, int) {
        if (text == "key_table_write_failed_text") {
            told = true;
            loop.quit();
        }
        return 1;
    };
    shell::CDeviceProfileUI::Services profileServices;
    profileServices.ask = ask;
    shell::CDeviceProfileUI profiles(page->findChild<QWidget*>(QStringLiteral("DeviceProfileItem")),
                                     keyboard, dispatcher, profileServices);
    ui::PageServices services;
    services.ask = ask;
    services.timers = &dispatcher;
    std::unique_ptr<ui::DevicePage> controller =
        ui::createDevicePage(page.get(), keyboard, services);
    if (controller == nullptr)
        return false;
    shell::connectNotifications(page.get(), [&](const QString& type, QObject* sender) {
        const app::RoutedEvent routed =
            app::routeEvent(type.toStdString(), sender->objectName().toStdString());
        if (routed.found && !profiles.RunRoute(routed.target, sender))
            controller->RunRoute(routed.target, routed.index, sender);
    });
    profiles.LoadProfileList();
    profiles.ShowFunctionPage(1);
    const auto button = [&page](const char* name) {
        return page->findChild<QAbstractButton*>(QString::fromLatin1(name));
    };
    // Esc selected and set to its default, so that the actions are enabled.
    for (const char* name : {"key_Op_tab", "key_0", "key_butt_keydefalut"}) {
        if (QAbstractButton* control = button(name))
            control->click();
    }
    QAbstractButton* write = button("key_butt_prosave");
    if (write == nullptr || !write->isEnabled()) {
        std::printf("%-18s \"key_butt_prosave\" cannot be clicked\n", connection);
        return false;
    }

    StallMeter meter;
    // An idle stretch first: what the loop shows with nothing to do.
    meter.start();
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    figures.idleStall = meter.stop();

    if (!bus.injectFault(connection, emu::FaultKind::NoAnswer)) {
        std::printf("%-18s the fault cannot be armed\n", connection);
        return false;
    }
    Steady::time_point clicked;
    meter.start();
    QTimer::singleShot(5, write, [&] {
        clicked = Steady::now();
        write->click();
        figures.click = msBetween(clicked, Steady::now());
    });
    // The page shows the failure, or the run gives up well after any time-out.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(30000);
    loop.exec();
    figures.longestStall = meter.stop();
    figures.untilTold = msBetween(clicked, Steady::now());
    figures.told = told;
    controller.reset();
    return true;
}

// The worst of the runs: a stall is as long as its longest occurrence.
void printRuns(const char* connection, int mode, const char* timeOut, int runs,
               const std::string& dataFolder) {
    Figures worst;
    for (int run = 0; run < runs; ++run) {
        Figures figures;
        if (!measure(connection, mode, dataFolder + "/" + std::to_string(run), figures))
            return;
        if (!figures.told) {
            std::printf("%-18s the failure was not shown within 30 s\n", connection);
            return;
        }
        worst.longestStall = std::max(worst.longestStall, figures.longestStall);
        worst.click = std::max(worst.click, figures.click);
        worst.untilTold = std::max(worst.untilTold, figures.untilTold);
        worst.idleStall = std::max(worst.idleStall, figures.idleStall);
    }
    std::printf("%-18s longest UI stall: %.1f ms (goal: under 16 ms); transport time-out: %s\n",
                connection, worst.longestStall, timeOut);
    std::printf("%-18s   click: %.1f ms; failure shown after %.0f ms; idle loop: %.1f ms\n", "",
                worst.click, worst.untilTold, worst.idleStall);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
        qputenv(variable, home.filePath(variable).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on what it cannot do would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication application(argc, argv);
    std::printf(
        "keyboard page writing the key table to a virtual keyboard that does not answer;\n"
        "worst of %d runs on the cable, %d through the receiver\n",
        kCableRuns, kReceiverRuns);
    const std::string dataFolder = home.filePath(QStringLiteral("data")).toStdString();
    printRuns("keyboard", kModeCable, "1000 ms (cable)", kCableRuns, dataFolder);
    printRuns("keyboard-receiver", kModeReceiver, "5000 ms (receiver)", kReceiverRuns, dataFolder);
    return 0;
}
