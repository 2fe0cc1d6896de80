// The desktop app's whole CPU time while host lighting runs. The app (offscreen) runs on the four
// virtual peripherals of a bus in a process of its own (quillmark-virtual, 1 ms a report each
// way), so that the peripherals' own work is not counted; the figure is this process's CPU time
// over the wall time, in percent of one core:
// - four devices streaming: the keyboard in mode 30 (frames at its cable's rate), the mouse and
//   mousepad streaming their LEDs, the keyboard's page shown with its preview (the headset's
//   frames are not built yet); goal at most 1 %;
// - for information, the keyboard's page previewing an animated on-board mode (1);
// - everything on-board, the window hidden: the keyboard in an on-board mode, the host lighting
//   control off, the window hidden to the tray; goal at most 0.1 %.
// Printed, not asserted.
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "app_session.h"
#include "device/model/device_manager.h"
#include "device/model/keyboard_device.h"
#include "main_window.h"

namespace {

using namespace qm;

constexpr int kMeasureSeconds = 10;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the event loop for ms.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds or seconds have passed; returns done().
bool spinUntil(const std::function<bool()>& done, int seconds) {
    for (int waited = 0; !done() && waited < seconds * 1000; waited += 50)
        spin(50);
    return done();
}

// The app's CPU over kMeasureSeconds, in percent of a core.
double measure() {
    spin(1000);  // what the last change started settles first
    const double cpu = cpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    spin(kMeasureSeconds * 1000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    return (cpuSeconds() - cpu) / seconds * 100.0;
}

CTessarinKeyboardDevice* keyboardOf(DeviceManager& manager) {
    for (int i = 0; i < manager.EntryCount(); ++i)
        if (auto* keyboard = dynamic_cast<CTessarinKeyboardDevice*>(manager.Entry(i).device.get()))
            return keyboard;
    return nullptr;
}

bool setMode(CTessarinKeyboardDevice& keyboard, int mode) {
    const WorkTicket write = keyboard.SetSetting(KeyboardSetting::SelectItem, mode);
    return spinUntil([&] { return write.done(); }, 10) && write.result() == kResultOk;
}

void print(const char* label, double percent, double goal) {
    std::printf("%-44s %7.3f %% of a core   goal <= %.1f %%%s\n", label, percent, goal,
                percent <= goal ? "  (goal met)" : "  (above the goal)");
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
        setenv(variable, home.filePath(variable).toUtf8().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string busPath = home.filePath("bus").toStdString();

    const pid_t bus = fork();
    if (bus == 0) {
        execl(QM_VIRTUAL_BUS_PROGRAM, "quillmark-virtual", "--socket", busPath.c_str(), "serve",
              "--plugged", "keyboard,mouse,mousepad,headset", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    if (bus < 0)
        return 1;
    for (int i = 0; i < 100 && !std::filesystem::exists(busPath); ++i)
        usleep(50'000);

    int status = 1;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        shell::AppSession session;
        if (session.start({"socket:" + busPath, home.filePath("control").toStdString()}) !=
            shell::AppSession::Start::Running) {
            std::fprintf(stderr, "app_cpu_bench: the app did not start: %s\n",
                         session.error().c_str());
        } else if (!spinUntil([&] { return session.settled(); }, 30) ||
                   session.manager()->VisibleCount() < 4) {
            std::fprintf(stderr, "app_cpu_bench: the four peripherals did not attach\n");
        } else {
            DeviceManager& manager = *session.manager();
            CTessarinKeyboardDevice* keyboard = keyboardOf(manager);
            shell::CMainWnd& window = *session.window();
            std::printf("the app's CPU, %d s each (peripherals in a process of their own)\n",
                        kMeasureSeconds);
            if (keyboard != nullptr && setMode(*keyboard, 30)) {
                for (int i = 0; i < manager.EntryCount(); ++i)
                    if (manager.Entry(i).device.get() == keyboard)
                        manager.ShowEntry(i, true, true);
                print("four devices streaming, window shown", measure(), 1.0);
                // For information: the picture previewing an animated on-board mode.
                if (setMode(*keyboard, 1))
                    std::printf("%-44s %7.3f %% of a core   (no goal)\n",
                                "mode 1 previewed on the keyboard picture", measure());
                window.SetHostLightControl(false);
                setMode(*keyboard, 4);
                window.hide();
                print("everything on-board, window hidden", measure(), 0.1);
                status = 0;
            } else {
                std::fprintf(stderr, "app_cpu_bench: the keyboard's mode could not be set\n");
            }
        }
    }
    kill(bus, SIGTERM);
    waitpid(bus, nullptr, 0);
    return status;
}
