/*
 * Runs the lighting run subcommand. It scans the interface slots and attaches each of keyboard,
 * mouse, mousepad and headset that is found and answers. It then optionally sets the keyboard's
 * mode, outside colour and music style, links the peripherals' effects through SyncLighting, and
 * drives the event loop until a deadline or a stop request. Frame counters are snapshotted just
 * before the loop and subtracted afterwards, so the report covers only the run.
 * requestLightingStop may arrive from elsewhere and shares the run lock, the published loop
 * pointer and the stop flag with runLighting. Teardown keeps an order: sync and light threads
 * stop, then music, then the report, then every device detaches.
 */
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "device/model/keyboard_device.h"
#include "device/model/sync_lighting.h"
#include "device/transport/transport_result.h"
#include "device_session.h"
#include "lighting_music.h"
#include "lighting_run.h"
#include "platform/data_paths.h"
#include "protocol/headset_light_reports.h"
#include "protocol/light_frame.h"

namespace qm::cli {
namespace {

// Guards g_RunLoop and the flag test so requestLightingStop cannot post to a loop that runLighting
// is publishing or withdrawing; both sides take it.
std::mutex g_RunLock;
// The loop of the run in progress, set only around waitForEnd; while it is null a stop request
// only sets the flag.
LoopDispatcher* g_RunLoop = nullptr;
// Set by requestLightingStop and never cleared here; runLighting tests it after publishing its
// loop, so a stop that came before the loop existed still ends the run, and the simulated-clock
// loop polls it on each step.
std::atomic<bool> g_StopRequested{false};

// Order of attachment and of the report rows; keyboard comes first, which runLighting relies on
// when it checks only the first attached entry.
constexpr const char* kPeripherals[] = {"keyboard", "mouse", "mousepad", "headset"};

// Any name other than the first three, including "headset", maps to DEVICE_HEADSET.
std::uint16_t cableKind(const std::string& name) {
    if (name == "keyboard")
        return DEVICE_KEYBOARD;
    if (name == "mouse")
        return DEVICE_MOUSE;
    if (name == "mousepad")
        return DEVICE_MOUSEPAD;
    return DEVICE_HEADSET;
}

// One attached peripheral; atStart holds its frame counters from just before the timed run, so
// report prints differences.
struct Running {
    std::string name;
    bool receiver = false;
    std::unique_ptr<CTessarinUSBDevice> device;
    FrameStats atStart;
};

// Opens, checks and attaches the peripheral at slot; null with a line on stderr when it cannot.
std::unique_ptr<CTessarinUSBDevice> attach(Context& context, DeviceContext& devices,
                                           LoopDispatcher& loop, const std::string& name,
                                           const UsbInterfaceRecord& slot) {
    // Runs the loop until the ticket completes and returns its result; the device's work is
    // carried out through the loop, so waiting without running it would never finish.
    auto wait = [&](const WorkTicket& ticket) {
        loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    };
    const bool receiver = isReceiverKind(slot.Kind);
    auto device = makeDevice(*context.choice.tables, cableKind(name), devices, false);
    if (!device) {
        printError("no device tables for the " + name);
        return nullptr;
    }
    CUsbTransport& transport = device->Transport();
    if (const int failed =
            transport.OpenCommandInterface(slot.Path, receiver ? kModeReceiver : kModeCable);
        failed != 0) {
        printError(openFailure(slot.Path, failed, transport));
        return nullptr;
    }
    device->InitPage();
    // A cable device counts as online; only a receiver is asked whether the peripheral behind it
    // answers.
    bool online = !receiver;
    if (receiver)
        wait(device->QueryOnline([&](bool answer) { online = answer; }));
    if (!online) {
        printError("the " + name + " behind its receiver is switched off or out of reach");
        // Each failure after the interface opened detaches the device before returning null, so
        // nothing is left attached.
        device->Detach();
        return nullptr;
    }
    if (const int result = wait(device->OnAttached()); result != kResultOk) {
        printError("the " + name + " could not be read back: " + resultMessage(name, result));
        device->Detach();
        return nullptr;
    }
    return device;
}

// Bytes in one lighting frame: the headset's fixed report count times the report size, a
// keyboard's frame from its key count with a negative count clamped to 0, otherwise from the LED
// count.
std::size_t frameBytes(CTessarinUSBDevice& device) {
    if (dynamic_cast<CTessarinHS6533Device*>(&device) != nullptr)
        return kHeadsetReportsPerFrame * kHeadsetReportSize;
    if (auto* keyboard = dynamic_cast<CTessarinKeyboardDevice*>(&device))
        return lightFrameLength(static_cast<std::size_t>(std::max(keyboard->DeviceKeyCount(), 0)));
    return lightFrameLength(static_cast<std::size_t>(device.LedCount()));
}

// With a real clock the loop runs until the deadline or until stopped; a simulated clock does not
// move by itself and is stepped below.
void waitForEnd(Clock& clock, LoopDispatcher& loop, Clock::time_point deadline) {
    if (!clock.simulated()) {
        loop.run(deadline);
        return;
    }
    // A simulated clock moves only here, a millisecond at a time once every lighting thread has
    // caught up with it, so that a run on it is the same every time.
    constexpr std::chrono::milliseconds kStep{1};
    // With a deadline of time_point::max this loops until a stop request.
    while (!g_StopRequested && clock.now() < deadline) {
        loop.runDue();
        clock.settle();
        clock.sleepFor(kStep);
    }
}

// Writes one text line per device, or with context.json gathers rows and prints one JSON object;
// the music figures follow the devices in either form.
void report(const Context& context, std::vector<Running>& running, Clock::duration elapsed,
            const MusicRun* music) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    Json::Value devices(Json::arrayValue);
    for (Running& run : running) {
        const FrameStats end = run.device->Lighting().frameStats();
        // Counters are cumulative, so the snapshot from before the run is subtracted: 1500 sent at
        // the end and 300 at the start over 4 s gives 1200 sent and 300 frames/s.
        const std::uint64_t sent = end.sent - run.atStart.sent;
        const std::uint64_t dropped = end.dropped - run.atStart.dropped;
        const std::uint64_t failed = end.failed - run.atStart.failed;
        const double perSecond = seconds > 0 ? static_cast<double>(sent) / seconds : 0;
        const double bound = end.boundPerSecond();
        Json::Value row;
        row["device"] = run.name;
        row["connection"] = run.receiver ? "receiver" : "cable";
        row["frameBytes"] = static_cast<Json::UInt64>(frameBytes(*run.device));
        row["sent"] = static_cast<Json::UInt64>(sent);
        row["dropped"] = static_cast<Json::UInt64>(dropped);
        row["failed"] = static_cast<Json::UInt64>(failed);
        row["framesPerSecond"] = perSecond;
        row["boundPerSecond"] = bound;
        // With no link bound the ratio is null in JSON while the text line prints 0.00; both avoid
        // dividing by zero.
        row["ratio"] = bound > 0 ? Json::Value(perSecond / bound) : Json::Value();
        devices.append(row);
        if (context.json)
            continue;
        // All three counts at zero means no frame went through the host path during the run.
        if (sent == 0 && dropped == 0 && failed == 0) {
            // The headset's frames are output reports of its own, not built yet.
            printOut("%s (%s): no frames (%s)\n", run.name.c_str(),
                     run.receiver ? "receiver" : "cable",
                     run.name == "headset" ? "its host frames are not streamed yet"
                                           : "its lighting runs on the device");
            continue;
        }
        printOut(
            "%s (%s): %llu frames of %zu bytes sent, %llu dropped, %llu failed in %.2f s: "
            "%.1f frames/s of %.1f the link allows (ratio %.2f)\n",
            run.name.c_str(), run.receiver ? "receiver" : "cable",
            static_cast<unsigned long long>(sent), frameBytes(*run.device),
            static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(failed),
            seconds, perSecond, bound, bound > 0 ? perSecond / bound : 0.0);
    }
    if (context.json) {
        Json::Value root;
        root["seconds"] = seconds;
        root["devices"] = devices;
        if (music != nullptr)
            root["music"] = music->json();
        printJson(root);
    } else if (music != nullptr) {
        music->print();
    }
}

}  // namespace

// Accepts exactly six hex digits in either case with an optional leading '#': "#ff8000" gives
// {255, 128, 0}. On false colour is left untouched; std::stoul cannot throw since every digit is
// checked first.
bool parseColour(const std::string& text, std::array<std::uint8_t, 3>& colour) {
    std::string hex = text;
    if (!hex.empty() && hex[0] == '#')
        hex.erase(0, 1);
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        colour[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
    return true;
}

// The stop is queued through the loop's post instead of calling stop here; without a published
// loop only the flag is set, and runLighting picks it up.
void requestLightingStop() {
    std::lock_guard lock(g_RunLock);
    g_StopRequested = true;
    if (g_RunLoop != nullptr) {
        LoopDispatcher* loop = g_RunLoop;
        loop->post([loop] { loop->stop(); });
    }
}

// Returns 2 when run inside the app, 1 on a failed scan, no attachable peripheral or a rejected
// option, and 0 after a full run.
int runLighting(Context& context, const LightingRunOptions& options, Clock& clock) {
    if (context.host != nullptr) {
        printError("lighting run does not run inside the app");
        return 2;
    }
    LoopDispatcher loop(clock);
    DeviceContext devices{*context.choice.backend, loop, clock, defaultDataFolder(),
                          productDataFolder()};
    DeviceSlots slots(context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(context, slots, problems))
        return 1;

    std::vector<Running> running;
    // Peripherals with no slot or that fail to attach are skipped; attach prints its own reason.
    for (const char* name : kPeripherals) {
        std::string error;
        const int index = findCommandSlot(slots, name, error);
        if (index < 0)
            continue;
        const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(index)];
        auto device = attach(context, devices, loop, name, slot);
        if (!device)
            continue;
        running.push_back({name, isReceiverKind(slot.Kind), std::move(device), {}});
    }
    if (running.empty()) {
        printError("no peripheral to light");
        return 1;
    }

    // Null when no keyboard attached, since a keyboard would be the first entry.
    auto* keyboard = dynamic_cast<CTessarinKeyboardDevice*>(running.front().device.get());
    // Without a keyboard the colour is ignored silently, unlike --mode, which fails.
    if (options.colour && keyboard != nullptr)
        keyboard->SetOutsideColour((*options.colour)[0], (*options.colour)[1],
                                   (*options.colour)[2]);
    if (options.mode) {
        if (keyboard == nullptr) {
            printError("--mode sets the keyboard's lighting mode, and no keyboard is attached");
            return 1;
        }
        const WorkTicket write = keyboard->SetSetting(KeyboardSetting::SelectItem, *options.mode);
        loop.runUntil([&] { return write.done(); });
        if (write.result() != kResultOk) {
            printError("the keyboard's lighting mode could not be set: " +
                       resultMessage("keyboard", write.result()));
            return 1;
        }
    }

    // Checked before any music setup, which dereferences keyboard.
    if ((options.musicStyle || !options.audio.empty()) && keyboard == nullptr) {
        printError("--audio and --music-style are for the keyboard, and no keyboard is attached");
        return 1;
    }
    if (options.musicStyle) {
        // For this run: the profile's music style, taken into the device as a profile load does.
        CBasicProfiledata& profile = keyboard->ProfileData();
        // Read, change, write keeps the profile's other audio light fields.
        AudioLightInfo info = profile.ReadAudioLightInfo();
        info.AudioMode = static_cast<std::uint8_t>(*options.musicStyle);
        profile.WriteAudioLightInfo(info);
        keyboard->ApplyProfile();
    }
    std::optional<MusicRun> music;
    if (!options.audio.empty())
        music.emplace(context, clock, loop, *keyboard, options.audio);

    // Declared after the devices: its thread stops before they go.
    SyncLighting sync(clock);
    // members includes the source itself.
    if (!options.sync.empty()) {
        CTessarinUSBDevice* source = nullptr;
        std::vector<CTessarinUSBDevice*> members;
        for (Running& run : running) {
            members.push_back(run.device.get());
            if (run.name == options.sync)
                source = run.device.get();
        }
        if (source == nullptr) {
            printError("--sync: no " + options.sync + " is attached");
            return 1;
        }
        if (!sync.synchronise(*source, members)) {
            printError("--sync: the " + options.sync +
                       "'s lighting mode has no synchronised effect (spectrum, breathing, "
                       "static, blink or off)");
            return 1;
        }
    }

    // Taken after all setup so frames sent while setting modes or sync are not counted.
    for (Running& run : running)
        run.atStart = run.device->Lighting().frameStats();
    const Clock::time_point start = clock.now();
    if (music && !music->start(start))
        return 1;
    // A negative value or more than 1e9 seconds means no deadline; 2.5 gives start plus 2.5 s
    // converted to the clock's duration.
    const Clock::time_point deadline =
        options.seconds < 0 || options.seconds > 1e9
            ? Clock::time_point::max()
            : start + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(options.seconds));
    {
        // Publishing the loop and testing the flag under one lock leaves no gap in which a stop
        // request would be lost.
        std::lock_guard lock(g_RunLock);
        g_RunLoop = &loop;
        if (g_StopRequested)
            loop.stop();
    }
    waitForEnd(clock, loop, deadline);
    {
        // Withdrawn before the loop goes out of scope, so a late request only sets the flag.
        std::lock_guard lock(g_RunLock);
        g_RunLoop = nullptr;
    }
    // The figures end here; the threads stop before the devices go.
    const Clock::duration elapsed = clock.now() - start;
    sync.stop();
    for (Running& run : running)
        run.device->StopLightThread();
    // After the frames: every frame the run sent while the music ran has its time in the trace.
    if (music)
        music->stop();
    // Runs after the light threads stopped, so the counters read are final; elapsed was taken
    // before stopping so teardown time is not counted.
    report(context, running, elapsed, music ? &*music : nullptr);
    for (Running& run : running)
        run.device->Detach();
    return 0;
}

// Registers lighting with its keyboard subcommands and run; lighting requires exactly one
// subcommand.
CLI::App* addLightingCommand(CLI::App& app, Command& chosen) {
    CLI::App* lighting =
        app.add_subcommand("lighting", "The peripherals' lighting: on-board and from the host");
    lighting->require_subcommand(1);
    addLightingKeyboardCommand(*lighting, chosen);
    CLI::App* run = lighting->add_subcommand(
        "run",
        "Attach the peripherals present, run their host lighting and frames in the foreground "
        "until the time is up or Ctrl-C, then print per device the frames sent and dropped, the "
        "frames a second and the rate the link allows");
    // Shared storage outlives this function, since the parser fills it and the callback reads it
    // after parsing.
    auto options = std::make_shared<LightingRunOptions>();
    auto colour = std::make_shared<std::string>();
    run->add_option("--seconds", options->seconds, "Stop after SECONDS (default: at Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    run->add_option("--mode", options->mode,
                    "First put the keyboard in lighting mode N (0-30), as its settings write "
                    "does; 29 and 30 are streamed from the host")
        ->check(CLI::Range(0, 30))
        ->transform(decimalNumber());
    // The check only validates the text; it is parsed into options->colour in the callback.
    run->add_option("--color", *colour, "The colour RRGGBB that mode 30 shows (e.g. ff8000)")
        ->check(
            [](const std::string& text) {
                std::array<std::uint8_t, 3> ignored{};
                return parseColour(text, ignored) ? std::string()
                                                  : "expected RRGGBB in hexadecimal";
            },
            "RRGGBB");
    run->add_option("--sync", options->sync,
                    "Make every peripheral follow the lighting effect of DEVICE")
        ->check(CLI::IsMember({"keyboard", "mouse", "mousepad", "headset"}));
    run->add_option("--audio", options->audio,
                    "With --mode 29: the keyboard follows SOURCE, a WAV file played in real time "
                    "or 'monitor' (the machine's sound), through quillmark-audio; prints the "
                    "latency from a burst's onset to its first frame")
        ->type_name("FILE.wav|monitor");
    run->add_option("--music-style", options->musicStyle,
                    "The keyboard's music style 0-6 for this run (mode 29)")
        ->check(CLI::Range(0, 6))
        ->transform(decimalNumber());
    // chosen is captured by reference and must outlive parsing; parseColour's result is ignored
    // because the check already accepted the text.
    run->callback([&chosen, options, colour] {
        if (!colour->empty()) {
            std::array<std::uint8_t, 3> rgb{};
            parseColour(*colour, rgb);
            options->colour = rgb;
        }
        chosen = [options](Context& context) {
            return runLighting(context, *options, systemClock());
        };
    });
    return run;
}

}  // namespace qm::cli
