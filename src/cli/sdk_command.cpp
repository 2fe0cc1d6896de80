// quillmark-cli sdk-server: the OpenRGB SDK server in the foreground, over the device manager and
// the scan as the app runs them, until Ctrl-C (SIGINT) or SIGTERM.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "commands.h"
#include "device/hid/scan_thread.h"
#include "device/model/device_manager.h"
#include "platform/data_paths.h"
#include "platform/loopback.h"
#include "platform/tcp_socket.h"
#include "sdk/sdk_devices.h"
#include "sdk/sdk_server.h"

namespace qm::cli {
namespace {

// These globals let requestSdkServerStop reach the loop of a running server. g_SdkStopRequested
// keeps a stop that arrives before the loop is published, and g_SdkLock guards all three.
std::mutex g_SdkLock;
LoopDispatcher* g_SdkLoop = nullptr;
bool g_SdkStopRequested = false;

// The server is started before the scan, so a bad address fails before any device work begins. The
// loop is then published, runs until stopped, and teardown follows in a fixed order.
int runSdkServer(Context& context, const std::string& listen) {
    if (context.host != nullptr) {
        printError("sdk-server does not run inside the app; start the app with --sdk-server");
        return 2;
    }
    sdk::SdkServerOptions options;
    // An empty --listen keeps the host and port that SdkServerOptions starts with.
    if (!listen.empty() && !net::splitHostPort(listen, options.host, options.port)) {
        printError("--listen: expected ADDRESS:PORT, e.g. 127.0.0.1:6742");
        return 2;
    }
    Clock& clock = systemClock();
    LoopDispatcher loop(clock);
    DeviceContext devices{*context.choice.backend, loop, clock, defaultDataFolder(),
                          productDataFolder()};
    DeviceManager manager(devices, *context.choice.tables);
    sdk::SdkServer server;
    sdk::SdkDevices sdkDevices(manager, loop, server);
    // One line per change of the list, after the first: scripts wait for the controllers.
    sdkDevices.OnListChanged([](const std::vector<sdk::Controller>& controllers) {
        // For example, two controllers give "controllers: 2 (A 10 LEDs, B 4 LEDs)", while none
        // gives "controllers: 0" with no parentheses.
        std::string line = "controllers: " + std::to_string(controllers.size());
        for (const sdk::Controller& c : controllers)
            line += (&c == &controllers.front() ? " (" : ", ") + c.name + " " +
                    std::to_string(c.leds.size()) + " LEDs";
        printOut("%s%s\n", line.c_str(), controllers.empty() ? "" : ")");
        std::fflush(stdout);
    });
    if (const int error = server.start(sdkDevices, options); error != 0) {
        printError("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " +
                   std::strerror(error));
        return 1;
    }
    // On a simulated or remote bus, the backend announces devices itself and udev is not watched.
    const bool virtualBus = context.choice.bus != nullptr || context.choice.remote != nullptr;
    ScanThread::Options scanOptions;
    scanOptions.udevMonitor = !virtualBus;
    scanOptions.backendAnnounces = virtualBus;
    ScanThread scan(*context.choice.backend, manager.Slots(), loop, manager, scanOptions);
    {
        std::lock_guard lock(g_SdkLock);
        g_SdkLoop = &loop;
        // A stop that came before the loop was published is applied here, so it is not lost.
        if (g_SdkStopRequested)
            loop.stop();
    }
    scan.start();
    printOut("OpenRGB SDK server listening on %s:%u%s\n", options.host.c_str(),
             static_cast<unsigned>(server.port()),
             isLoopbackHost(options.host) ? "" : " (reachable from other machines)");
    std::fflush(stdout);
    // The maximum time point means there is no deadline: the loop runs until stop() is called.
    loop.run(Clock::time_point::max());
    {
        std::lock_guard lock(g_SdkLock);
        // The loop is unpublished before teardown, so a late stop request is not posted into a
        // loop that is about to be destroyed.
        g_SdkLoop = nullptr;
    }
    // Clients first: nothing new is asked of the devices while they stop.
    server.stop();
    scan.stop();
    // What the closed connections left behind (a mode to bring back) runs before the devices go.
    loop.runDue();
    const sdk::SdkServerStats stats = server.stats();
    printOut(
        "OpenRGB SDK server stopped: %llu connections, %llu packets, %llu closed for a bad "
        "request\n",
        static_cast<unsigned long long>(stats.accepted),
        static_cast<unsigned long long>(stats.packets),
        static_cast<unsigned long long>(stats.refused));
    return 0;
}

}  // namespace

// The flag is set first, covering a server that has not yet published its loop. A running loop
// gets the stop posted into it, so stop() runs on the loop's own thread.
void requestSdkServerStop() {
    std::lock_guard lock(g_SdkLock);
    g_SdkStopRequested = true;
    if (g_SdkLoop != nullptr) {
        LoopDispatcher* loop = g_SdkLoop;
        loop->post([loop] { loop->stop(); });
    }
}

CLI::App* addSdkServerCommand(CLI::App& app, Command& chosen) {
    CLI::App* sdk = app.add_subcommand(
        "sdk-server",
        "Serve the peripherals to OpenRGB SDK clients (OpenRGB, effect engines, scripts) in the "
        "foreground until Ctrl-C");
    // The string is a shared_ptr because the option writes into it after this function returns,
    // and the chosen closure keeps it alive.
    auto listen = std::make_shared<std::string>();
    sdk->add_option("--listen", *listen,
                    "ADDRESS:PORT to listen on (default 127.0.0.1:6742, this machine only; the "
                    "protocol has no authentication)")
        ->type_name("ADDRESS:PORT");
    sdk->callback([&chosen, listen] {
        chosen = [listen](Context& context) { return runSdkServer(context, *listen); };
    });
    return sdk;
}

}  // namespace qm::cli
