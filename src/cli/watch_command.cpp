// quillmark-cli watch: the device manager and the scan running in this process, one line per
// arrival, departure, connection switch, presence change and power reading, until the time is up
// or the process is told to stop. Lines are flushed one by one: other programs read them through
// a pipe.
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "device/hid/scan_thread.h"
#include "device/model/device_manager.h"
#include "platform/data_paths.h"
#include "platform/local_time.h"

namespace qm::cli {
namespace {

// The loop of the watch in progress, for a stop request from the signal thread.
std::mutex g_WatchLock;
// Points at the loop only while runWatch is running it. It is read and cleared under g_WatchLock,
// so requestWatchStop posts only to a loop that is still registered.
LoopDispatcher* g_WatchLoop = nullptr;
// Latches a stop that comes before runWatch registers its loop, so an early Ctrl-C still ends the
// watch at registration. Nothing resets it.
bool g_StopRequested = false;

// Local wall-clock time, "12:00:01.234".
std::string timeOfDay() {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    // The milliseconds are the epoch count modulo 1000, so 1 700 000 001 234 ms gives 234. The
    // hour, minute and second come from the same instant in local time, so both parts agree.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = localTime(now);
    char text[32];
    // Each field is zero-padded to a fixed width, so 9:05:03 and 7 ms prints as "09:05:03.007".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

// Gives the word used in both the text line and the JSON "state" field; any byte other than the
// three known states prints "unknown".
const char* powerStateName(std::uint8_t state) {
    switch (state) {
        case PowerStatus::kExternalPower:
            return "external";
        case PowerStatus::kCharging:
            return "charging";
        case PowerStatus::kOnBattery:
            return "battery";
        default:
            return "unknown";
    }
}

// Turns each device-manager change into one output line, text or compact JSON. It also remembers a
// scan failure so runWatch can return exit status 1.
class WatchPrinter final : public DeviceManagerObserver {
public:
    explicit WatchPrinter(bool json) : m_Json(json) {}

    bool scanFailed() const { return m_ScanFailed; }

    void OnManagerChange(const ManagerChange& change) override {
        // A change without a device gets an empty device name instead of a null dereference.
        const std::string connection = change.receiver ? "receiver" : "cable";
        const std::string device =
            change.device != nullptr ? peripheralName(change.device->Kind()) : "";
        // Pre-formatted only for the text form; the JSON form gets the slot as a number.
        const std::string slot = std::to_string(change.slot);
        switch (change.event) {
            case ManagerEvent::FirstPassComplete:
                print("ready", {}, "ready");
                break;
            case ManagerEvent::Arrived:
            case ManagerEvent::Departed:
                // Arrived and Departed share one format, with managerEventName giving both the
                // JSON event and the verb, e.g. "<device> arrived (receiver, slot 2)".
                print(managerEventName(change.event),
                      {{"device", device}, {"connection", connection}, {"slot", change.slot}},
                      device + " " + managerEventName(change.event) + " (" + connection +
                          ", slot " + slot + ")");
                break;
            case ManagerEvent::OpenFailed:
                print("open-failed",
                      {{"device", device}, {"connection", connection}, {"slot", change.slot}},
                      device + " cannot be opened (" + connection + ", slot " + slot + ")");
                break;
            case ManagerEvent::Switched:
                print("switched",
                      {{"device", device}, {"connection", connection}, {"slot", change.slot}},
                      device + " switched to " + connection + " (slot " + slot + ")");
                break;
            case ManagerEvent::Online:
            case ManagerEvent::Offline:
                // Online and Offline lines carry no slot, unlike arrivals, departures and
                // switches.
                print(managerEventName(change.event),
                      {{"device", device}, {"connection", connection}},
                      device + " " + managerEventName(change.event) + " (" + connection + ")");
                break;
            case ManagerEvent::PowerStatus:
                // A level of 80 while charging over a cable prints "<device> power 80%, charging
                // (cable)", and in JSON gives "level":80,"state":"charging".
                print("power",
                      {{"device", device},
                       {"connection", connection},
                       {"level", change.power.level()},
                       {"state", powerStateName(change.power.state())}},
                      device + " power " + std::to_string(change.power.level()) + "%, " +
                          powerStateName(change.power.state()) + " (" + connection + ")");
                break;
            case ManagerEvent::ScanFailed:
                // Set before the error is printed, so scanFailed() already reports true when
                // runWatch chooses its exit status. The loop itself is stopped by runWatch's
                // separate observer.
                m_ScanFailed = true;
                printError("the device scan stopped: the HID interfaces could not be listed");
                break;
            // Any other event prints nothing.
            default:
                break;
        }
    }

private:
    using Fields = std::vector<std::pair<std::string, Json::Value>>;

    // One line: "time text", or one JSON object with time and event first.
    void print(const std::string& event, const Fields& fields, const std::string& text) const {
        // Read once per line, so the text and JSON forms of a line would carry the same time.
        const std::string time = timeOfDay();
        std::string line;
        if (m_Json) {
            // Empty indentation makes writeString produce single-line output, which keeps one
            // event per line.
            Json::StreamWriterBuilder compact;
            compact["indentation"] = "";
            const auto field = [&](const std::string& name, const Json::Value& value) {
                // The first field opens the object with "{" and each later one adds ",". Names
                // also go through writeString, so they are quoted and escaped like the values.
                line += (line.empty() ? "{" : ",") + Json::writeString(compact, name) + ":" +
                        Json::writeString(compact, value);
            };
            // Written before the event's own fields, so every JSON line begins with the same two
            // keys.
            field("time", time);
            field("event", event);
            for (const auto& [name, value] : fields)
                field(name, value);
            line += "}";
        } else {
            line = time + " " + text;
        }
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    bool m_Json;
    bool m_ScanFailed = false;
};

}  // namespace

// The latch is set even when no loop is registered yet. The lock keeps runWatch from clearing
// g_WatchLoop while this posts to it.
void requestWatchStop() {
    std::lock_guard lock(g_WatchLock);
    g_StopRequested = true;
    if (g_WatchLoop != nullptr) {
        // Stops the loop from inside, after what it has queued already.
        LoopDispatcher* loop = g_WatchLoop;
        loop->post([loop] { loop->stop(); });
    }
}

namespace {

// Builds the manager, printer and scan thread around one LoopDispatcher and runs the loop until
// the deadline, a stop request or a scan failure. Returns 1 after a scan failure, else 0.
int runWatch(Context& context, double seconds) {
    Clock& clock = systemClock();
    LoopDispatcher loop(clock);
    DeviceContext devices{*context.choice.backend, loop, clock, defaultDataFolder(),
                          productDataFolder()};
    DeviceManager manager(devices, *context.choice.tables);
    WatchPrinter printer(context.json);
    // Registered before the scan starts, so devices found by the first pass are printed.
    manager.AddObserver(&printer);

    // udev knows only of real hardware; a virtual bus announces its own changes.
    const bool virtualBus = context.choice.bus != nullptr || context.choice.remote != nullptr;
    ScanThread::Options options;
    options.udevMonitor = !virtualBus;
    options.backendAnnounces = virtualBus;
    // The scan gets the manager's slots, the loop and the manager, but it does nothing until
    // scan.start() below.
    ScanThread scan(*context.choice.backend, manager.Slots(), loop, manager, options);
    // A scan failure ends the watch.
    struct EndOnFailure final : DeviceManagerObserver {
        explicit EndOnFailure(LoopDispatcher& loop) : loop(loop) {}
        void OnManagerChange(const ManagerChange& change) override {
            if (change.event == ManagerEvent::ScanFailed)
                loop.stop();
        }
        // A reference to the loop declared above, which outlives this observer.
        LoopDispatcher& loop;
    } endOnFailure(loop);
    manager.AddObserver(&endOnFailure);

    {
        // Pairs with requestWatchStop: a stop asked for earlier is applied here, and a later one
        // is posted to this loop.
        std::lock_guard lock(g_WatchLock);
        g_WatchLoop = &loop;
        if (g_StopRequested)
            loop.stop();
    }
    // Started after the loop is registered, so a stop request during scanning always finds the
    // loop.
    scan.start();
    // Beyond thirty years is for ever (and would overflow the clock).
    const auto deadline = seconds < 0 || seconds > 1e9
                              ? Clock::time_point::max()
                              : clock.now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(seconds));
    loop.run(deadline);
    {
        std::lock_guard lock(g_WatchLock);
        // Cleared before teardown, so a later stop request only sets the latch.
        g_WatchLoop = nullptr;
    }
    // The scan stops before the observers are removed, so no change reaches them half-detached.
    scan.stop();
    loop.stop();
    manager.RemoveObserver(&endOnFailure);
    manager.RemoveObserver(&printer);
    return printer.scanFailed() ? 1 : 0;
}

}  // namespace

// Registers the subcommand. --for must be non-negative. The shared_ptr keeps the parsed value
// alive for the command lambda, which runs after this function has returned.
CLI::App* addWatchCommand(CLI::App& app, Command& chosen) {
    CLI::App* watch = app.add_subcommand(
        "watch", "Print peripherals as they arrive, leave, switch connection and report power");
    // -1 means run until stopped.
    auto seconds = std::make_shared<double>(-1);
    watch->add_option("--for", *seconds, "Stop after SECONDS (default: at Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    watch->callback([&chosen, seconds] {
        // The callback only picks the command; runWatch runs later with the Context.
        chosen = [seconds](Context& context) { return runWatch(context, *seconds); };
    });
    return watch;
}

}  // namespace qm::cli
