// quillmark-cli lighting mouse|mousepad show | set [--mode ...] ...: the on-board lighting of the
// mouse and the mousepad, changed as their lighting page changes it (the device's copy, the
// profile, its file, then the settings block: 66 bytes for the mouse, 21 for the mousepad).
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/languages.h"
#include "app/light_changes.h"
#include "app/light_mode_choice.h"
#include "commands.h"
#include "device/transport/transport_result.h"
#include "lighting_run.h"
#include "mouse/mouse_settings.h"
#include "mouse_session.h"
#include "mousepad_session.h"

namespace qm::cli {
namespace {

// Reads and changes the on-board lighting of either the mouse or the mousepad through one shared
// code path. withMouse and withMousepad attach their own session and fill a LightTarget with
// lambdas that reach that device, then hand it to runShow or runSet. Both runners work only
// through the target: runSet folds each requested change through app::reduceLight, writes the
// result once and awaits it, and both end by printing the lighting. The target's lambdas hold the
// session and device by reference, so a target is valid only inside the body call. addPeripheral
// builds the same show and set subcommands for each device, and they differ only in the attach
// function and whether show reads the pad's block back.
constexpr int kLevelTop = 4;  // brightness and speed 0-4

struct SetRequest {
    std::string mode;
    std::optional<int> brightness;
    std::optional<int> speed;
    std::optional<int> direction;
    std::string colour;
    std::optional<int> multiColour;
};

// The attached mouse or mousepad, as the command sees either.
struct LightTarget {
    // Used in error messages and passed to resultMessage.
    std::string name;  // "mouse" or "mousepad"
    // Kept for JoinSyncLighting, and for runShow's dynamic_cast that tells the mousepad apart.
    CTessarinUSBDevice* device = nullptr;
    // Returns the lighting by value, so runSet can edit a copy before writing it.
    std::function<LightInfo()> info;
    std::function<const LightModeLists&()> lists;
    // The device code the settings block carries for the mode now.
    std::function<int()> modeCode;
    // For the mouse, the device's active slot; for the mousepad, the one its settings mirror
    // holds.
    std::function<int()> activeSlot;
    // Starts the write and returns its ticket; wait blocks on that ticket and returns a transport
    // result code.
    std::function<WorkTicket(const LightInfo&)> set;
    std::function<int(const WorkTicket&)> wait;
    // What the device's own block holds now, beyond the profile (the mousepad's mirror).
    std::function<void(Json::Value&)> extra;
};

std::string hexColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
}

app::TranslateText translator(const app::Languages& languages) {
    // The returned function refers to languages, so the Languages object must outlive it. print
    // and runSet keep it in a local that does.
    return [&languages](std::string_view key) { return languages.TranslateKey(key); };
}

app::Languages userLanguages() {
    app::Languages languages = app::Languages::Installed();
    languages.Start(app::SystemMessagesLocale());
    return languages;
}

Json::Value lightJson(const LightTarget& target, const app::TranslateText& names) {
    const LightInfo info = target.info();
    const std::vector<LightModeEntry>& modes = target.lists().modes;
    Json::Value out;
    out["mode"] = info.SelectItem;
    out["modeName"] =
        info.SelectItem < modes.size() ? app::lightModeName(modes[info.SelectItem], names) : "";
    // Taken from the target rather than derived here, because the mouse maps the selected index to
    // a code while the pad reads the code from its settings block.
    out["modeCode"] = target.modeCode();
    out["brightness"] = info.Light;
    out["speed"] = info.Speed;
    out["direction"] = info.Fx;
    out["multicolor"] = info.MultiColor;
    out["color"] = hexColour(info.Red, info.Green, info.Blue);
    out["activeSlot"] = target.activeSlot();
    if (target.extra)
        target.extra(out);
    return out;
}

void printLight(const Json::Value& light) {
    printOut("mode        %d  %s (device code %d)\n", light["mode"].asInt(),
             light["modeName"].asCString(), light["modeCode"].asInt());
    printOut("brightness  %d\nspeed       %d\ndirection   %d\nmulticolor  %d\ncolor       %s\n",
             light["brightness"].asInt(), light["speed"].asInt(), light["direction"].asInt(),
             light["multicolor"].asInt(), light["color"].asCString());
    printOut("activeSlot  %d\n", light["activeSlot"].asInt());
    // Only the mousepad's extra adds deviceMode, so the mouse's output ends at activeSlot.
    if (light.isMember("deviceMode"))
        printOut("on the pad  mode %d, speed %d\n", light["deviceMode"].asInt(),
                 light["deviceSpeed"].asInt());
}

void print(const Context& context, const LightTarget& target) {
    const app::Languages languages = userLanguages();
    const Json::Value light = lightJson(target, translator(languages));
    if (context.json)
        printJson(light);
    else
        printLight(light);
}

// Waits for a write and says what went wrong; true when it went through.
bool written(const LightTarget& target, const WorkTicket& ticket) {
    const int result = target.wait(ticket);
    if (result == kResultOk)
        return true;
    // Two kinds of failure: the device took the lighting but the profile file was not saved, or
    // the write itself failed. Either way the caller exits with 1.
    if (result == kResultProfileNotSaved)
        printError("the " + target.name +
                   " took the lighting, but the profile file could not be saved");
    else
        printError("the lighting was not written to the " + target.name + ": " +
                   resultMessage(target.name, result));
    return false;
}

int runShow(Context& context, const LightTarget& target, bool readBack) {
    if (readBack) {
        // The mousepad's block is read only when asked: what the pad runs now.
        if (auto* pad = dynamic_cast<CTessarinMousePadDevice*>(target.device)) {
            if (const int result = target.wait(pad->ReadSettingsBlock()); result != kResultOk) {
                printError("the mousepad's settings could not be read: " +
                           resultMessage("mousepad", result));
                return 1;
            }
        }
    }
    print(context, target);
    return 0;
}

int runSet(Context& context, const LightTarget& target, const SetRequest& request) {
    const app::Languages languages = userLanguages();
    const app::TranslateText names = translator(languages);
    using C = app::LightControl;
    std::vector<app::LightChange> changes;
    if (!request.mode.empty()) {
        const std::optional<int> mode =
            app::findLightMode(request.mode, target.lists().modes, names);
        // Unlike the keyboard, no mode limit is checked here; any mode the list yields is
        // accepted.
        if (!mode) {
            printError("no lighting mode \"" + request.mode + "\" on the " + target.name +
                       ": give its index or the name the mode list shows");
            return 2;
        }
        changes.emplace_back(C::Mode, *mode);
    }
    if (request.brightness)
        changes.emplace_back(C::Brightness, *request.brightness);
    if (request.speed)
        changes.emplace_back(C::Speed, *request.speed);
    if (request.direction)
        changes.emplace_back(*request.direction != 0 ? C::DirectionLeft : C::DirectionRight);
    if (!request.colour.empty()) {
        std::array<std::uint8_t, 3> colour{};
        // The result is not checked, because the --color option's check has already rejected text
        // that does not parse.
        parseColour(request.colour, colour);
        changes.push_back(
            app::LightChange::withColour(C::Palette, {colour[0], colour[1], colour[2]}));
    }
    if (request.multiColour)
        changes.emplace_back(C::MultiColour, *request.multiColour);
    if (changes.empty()) {
        printError(
            "set takes at least one of --mode, --brightness, --speed, --direction, --color and "
            "--multicolor");
        return 2;
    }
    // All changes reduce into one copy of the lighting, so a single set() write carries them all;
    // synced lighting is left first if any change asks for it.
    LightInfo info = target.info();
    bool endsSync = false;
    for (const app::LightChange& change : changes) {
        const app::LightChangeResult result = app::reduceLight(info, change);
        info = result.info;
        endsSync = endsSync || result.endsSync;
    }
    if (endsSync)
        target.device->JoinSyncLighting(false);
    if (!written(target, target.set(info)))
        return 1;
    // Printed after the write, so the output shows the device's copy rather than the request.
    print(context, target);
    return 0;
}

// Attaches the mouse and runs body on it; 1 when it cannot be attached.
int withMouse(Context& context, const std::function<int(const LightTarget&)>& body) {
    MouseSession session(context);
    if (!session.attach())
        return 1;
    CTessarinMouseDevice& mouse = session.mouse();
    // Host light control is turned off only when the context has no host.
    if (context.host == nullptr)
        mouse.SetHostLightControl(false);  // no frames of ours between the settings exchanges
    LightTarget target;
    target.name = "mouse";
    target.device = &mouse;
    target.info = [&mouse] { return mouse.GetLightInfo(); };
    target.lists = [&mouse]() -> const LightModeLists& { return mouse.ModeLists(); };
    target.modeCode = [&mouse] {
        return mouse::mouseModeCode(mouse.GetLightInfo().SelectItem, mouse.ModeLists().values());
    };
    target.activeSlot = [&mouse] { return mouse.ActiveSlot(); };
    target.set = [&mouse](const LightInfo& info) { return mouse.SetLightInfo(info); };
    target.wait = [&session](const WorkTicket& ticket) { return session.wait(ticket); };
    return body(target);
}

int withMousepad(Context& context, const std::function<int(const LightTarget&)>& body) {
    MousepadSession session(context);
    if (!session.attach())
        return 1;
    CTessarinMousePadDevice& pad = session.pad();
    LightTarget target;
    target.name = "mousepad";
    target.device = &pad;
    target.info = [&pad] { return pad.GetLightInfo(); };
    target.lists = [&pad]() -> const LightModeLists& { return pad.ModeLists(); };
    // The mousepad's mode code is read straight from the kMode byte of its settings block.
    target.modeCode = [&pad] { return pad.SettingsBlock()[MousepadBlock::kMode]; };
    target.activeSlot = [&pad] { return pad.SettingsMirror().activeSlot(); };
    target.set = [&pad](const LightInfo& info) { return pad.SetLightInfo(info); };
    target.wait = [&session](const WorkTicket& ticket) { return session.wait(ticket); };
    // Adds the mode and speed from the pad's settings mirror, which runShow refreshes when
    // readBack is set.
    target.extra = [&pad](Json::Value& out) {
        out["deviceMode"] = pad.SettingsMirror().mode();
        out["deviceSpeed"] = pad.SettingsMirror().speed();
    };
    return body(target);
}

using Attach = int (*)(Context&, const std::function<int(const LightTarget&)>&);

// attach picks the device; showReadsBack decides both whether show reads the pad's block and which
// help text show gets.
void addPeripheral(CLI::App& lighting, Command& chosen, const char* name, const char* help,
                   Attach attach, bool showReadsBack) {
    CLI::App* peripheral = lighting.add_subcommand(name, help);
    peripheral->require_subcommand(1);
    peripheral
        ->add_subcommand("show", showReadsBack ? "The lighting of the profile, and the mode and "
                                                 "speed the pad runs as it reads back"
                                               : "The lighting as it reads back")
        ->callback([&chosen, attach, showReadsBack] {
            chosen = [attach, showReadsBack](Context& context) {
                // The body lambda captures context and the stored flags by reference; this is
                // sound only because attach calls it before returning.
                return attach(context, [&](const LightTarget& target) {
                    return runShow(context, target, showReadsBack);
                });
            };
        });

    CLI::App* set = peripheral->add_subcommand(
        "set", "Change the lighting as the lighting page does: profile first, then the device");
    // Owned jointly by the options, which fill it during parsing, and by the stored command, which
    // reads it later.
    auto request = std::make_shared<SetRequest>();
    set->add_option("--mode", request->mode,
                    "The mode index, or its name as the mode list shows it (any case)");
    set->add_option("--brightness", request->brightness, "0-4")
        ->check(CLI::Range(0, kLevelTop))
        ->transform(decimalNumber());
    set->add_option("--speed", request->speed, "0-4")
        ->check(CLI::Range(0, kLevelTop))
        ->transform(decimalNumber());
    set->add_option("--direction", request->direction, "1 right to left (FXL), 0 left to right")
        ->check(CLI::Range(0, 1))
        ->transform(decimalNumber());
    set->add_option("--color", request->colour, "The colour RRGGBB (e.g. 0a141e)")
        ->check(
            [](const std::string& text) {
                std::array<std::uint8_t, 3> ignored{};
                return parseColour(text, ignored) ? std::string()
                                                  : "expected RRGGBB in hexadecimal";
            },
            "RRGGBB");
    set->add_option("--multicolor", request->multiColour, "1: the 7-colour choice, 0: the colour")
        ->check(CLI::Range(0, 1))
        ->transform(decimalNumber());
    set->callback([&chosen, attach, request] {
        chosen = [attach, request](Context& context) {
            return attach(context, [&](const LightTarget& target) {
                return runSet(context, target, *request);
            });
        };
    });
}

}  // namespace

void addLightingMouseCommands(CLI::App& lighting, Command& chosen) {
    addPeripheral(lighting, chosen, "mouse", "The mouse's on-board lighting", withMouse, false);
    addPeripheral(lighting, chosen, "mousepad", "The mousepad's on-board lighting", withMousepad,
                  true);
}

}  // namespace qm::cli
