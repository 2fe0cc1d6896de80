// quillmark-cli lighting keyboard show | set [--mode ...] ... | keys GROUP set|fill|clear|show:
// the keyboard's on-board lighting and its custom colours, changed as the lighting page changes
// them (the device's copy, the profile, its file, then the settings block and the colour page).
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/languages.h"
#include "app/light_changes.h"
#include "app/light_mode_choice.h"
#include "commands.h"
#include "device/transport/transport_result.h"
#include "device_session.h"
#include "lighting_run.h"
#include "protocol/keyboard_settings_block.h"

namespace qm::cli {
namespace {

// Reads and changes the keyboard's on-board lighting and the colours of its custom key groups from
// the command line. Each subcommand's parse callback only stores a Command in chosen, and that
// command later attaches a KeyboardSession, does its work and prints plain text or JSON. Lighting
// edits are folded one by one through app::reduceLight into a copy of the current LightInfo, then
// written once and awaited through written(). The keys verbs first put the keyboard in custom mode
// showing the requested group when it is not there already, and then write the colour page. Usage
// errors exit with 2, device failures with 1, and success with 0.
constexpr int kLevelTop = 4;  // brightness and speed 0-4

// The options of lighting keyboard set; an empty string or an empty optional means the option was
// not given and adds no change.
struct SetRequest {
    std::string mode;
    std::optional<int> brightness;
    std::optional<int> speed;
    std::optional<int> direction;
    std::string colour;
    std::optional<int> multiColour;
};

// The parsed keys subcommand; action is set by the verb's callback, and arguments holds the verb's
// positional words with the colour always last.
struct KeysRequest {
    enum class Action { Set, Fill, Clear, Show } action = Action::Show;
    int group = 0;
    std::vector<std::string> arguments;  // set: POSITION... RRGGBB; fill: RRGGBB
};

// The installed languages, started with the system's message locale; lightJson and findLightMode
// translate mode names through them, so a name given on the command line is matched in the same
// language it is shown in.
app::Languages userLanguages() {
    app::Languages languages = app::Languages::Installed();
    languages.Start(app::SystemMessagesLocale());
    return languages;
}

// Seven bytes hold six hex digits and the terminator, so every component prints as exactly two
// lowercase digits, e.g. 10,20,30 gives "0a141e".
std::string hexColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
}

Json::Value lightJson(const CTessarinKeyboardDevice& keyboard, const app::TranslateText& names) {
    const LightInfo& info = keyboard.GetLightInfo();
    const std::vector<LightModeEntry>& modes = keyboard.ModeLists().modes;
    Json::Value out;
    out["mode"] = info.SelectItem;
    out["modeName"] =
        info.SelectItem < modes.size() ? app::lightModeName(modes[info.SelectItem], names) : "";
    out["modeCode"] = keyboardModeCode(info.SelectItem, keyboard.ModeLists().values());
    out["brightness"] = info.Light;
    out["speed"] = info.Speed;
    out["direction"] = info.Fx;
    out["multicolor"] = info.MultiColor;
    out["color"] = hexColour(info.Red, info.Green, info.Blue);
    out["zzcc"] = info.ZZCCLedMode;
    out["customGroup"] = info.CustomGroup;
    out["activeSlot"] = keyboard.ActiveSlot();
    return out;
}

void printLight(const Json::Value& light) {
    printOut("mode        %d  %s (device code %d)\n", light["mode"].asInt(),
             light["modeName"].asCString(), light["modeCode"].asInt());
    printOut("brightness  %d\nspeed       %d\ndirection   %d\nmulticolor  %d\ncolor       %s\n",
             light["brightness"].asInt(), light["speed"].asInt(), light["direction"].asInt(),
             light["multicolor"].asInt(), light["color"].asCString());
    printOut("zzcc        %d\ncustomGroup %d\n", light["zzcc"].asInt(),
             light["customGroup"].asInt());
}

// Waits for a write and says what went wrong; true when it went through.
bool written(KeyboardSession& session, const WorkTicket& ticket, const std::string& what) {
    // Three outcomes: success; kResultProfileNotSaved, where the keyboard took the data but the
    // profile file was not written; and any other failure. Both failures return false, so callers
    // exit with 1 whichever one occurred.
    const int result = session.wait(ticket);
    if (result == kResultOk)
        return true;
    if (result == kResultProfileNotSaved)
        printError("the keyboard took the " + what + ", but the profile file could not be saved");
    else
        printError("the " + what +
                   " was not written to the keyboard: " + resultMessage("keyboard", result));
    return false;
}

// The changes of the controls in order, through the page's reducer; stored and written once.
bool applyChanges(KeyboardSession& session, const std::vector<app::LightChange>& changes) {
    // Works on a copy of the current lighting, so nothing reaches the keyboard until every change
    // has been reduced. For example, --mode 3 --brightness 2 becomes two changes but only one
    // SetLightInfo write.
    CTessarinKeyboardDevice& keyboard = session.keyboard();
    LightInfo info = keyboard.GetLightInfo();
    bool endsSync = false;
    for (const app::LightChange& change : changes) {
        const app::LightChangeResult result = app::reduceLight(info, change);
        info = result.info;
        // endsSync stays true once any change sets it, and synced lighting is then left once,
        // before the write.
        endsSync = endsSync || result.endsSync;
    }
    if (endsSync)
        keyboard.JoinSyncLighting(false);
    return written(session, keyboard.SetLightInfo(info), "lighting");
}

int runShow(Context& context) {
    KeyboardSession session(context);
    if (!session.attach())
        return 1;
    const app::Languages languages = userLanguages();
    // The lambda keeps languages by reference, so languages must outlive names; both are locals of
    // this function.
    const app::TranslateText names = [&](std::string_view key) {
        return languages.TranslateKey(key);
    };
    const Json::Value light = lightJson(session.keyboard(), names);
    if (context.json)
        printJson(light);
    else
        printLight(light);
    return 0;
}

int runSet(Context& context, const SetRequest& request) {
    std::array<std::uint8_t, 3> colour{};
    // The colour is checked before attaching, so bad text exits with 2 without the keyboard being
    // opened.
    if (!request.colour.empty() && !parseColour(request.colour, colour)) {
        printError("--color takes RRGGBB in hexadecimal, not \"" + request.colour + "\"");
        return 2;
    }
    KeyboardSession session(context);
    if (!session.attach())
        return 1;
    CTessarinKeyboardDevice& keyboard = session.keyboard();
    const app::Languages languages = userLanguages();
    const app::TranslateText names = [&](std::string_view key) {
        return languages.TranslateKey(key);
    };
    using C = app::LightControl;
    std::vector<app::LightChange> changes;
    if (!request.mode.empty()) {
        const std::optional<int> mode =
            app::findLightMode(request.mode, keyboard.ModeLists().modes, names);
        // A mode found in the list is still refused when it is at or above kKeyboardModeLimit.
        if (!mode || *mode >= kKeyboardModeLimit) {
            printError("no lighting mode \"" + request.mode +
                       "\": give its index or the name the mode list shows");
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
    if (!request.colour.empty())
        changes.push_back(
            app::LightChange::withColour(C::Palette, {colour[0], colour[1], colour[2]}));
    if (request.multiColour)
        changes.emplace_back(C::MultiColour, *request.multiColour);
    // Every option is optional, so an empty change list means none was given; it is reported as a
    // usage error rather than written as an empty change.
    if (changes.empty()) {
        printError(
            "set takes at least one of --mode, --brightness, --speed, --direction, "
            "--color and --multicolor");
        return 2;
    }
    if (!applyChanges(session, changes))
        return 1;
    // The lighting is read back after the write, so the output shows what the keyboard holds
    // rather than what was asked for.
    const Json::Value light = lightJson(keyboard, names);
    if (context.json)
        printJson(light);
    else
        printLight(light);
    return 0;
}

Json::Value groupJson(const CTessarinKeyboardDevice& keyboard, int group,
                      const std::vector<RgbaColor>& colours) {
    Json::Value out;
    out["group"] = group;
    // shown is true only when the keyboard is in custom mode and displaying this very group.
    out["shown"] = keyboard.GetLightInfo().SelectItem == kKeyboardCustomMode &&
                   keyboard.GetLightInfo().CustomGroup == group;
    Json::Value keys(Json::arrayValue);
    for (std::size_t p = 0; p < colours.size(); ++p) {
        Json::Value row;
        row["position"] = static_cast<Json::UInt>(p);
        row["color"] = hexColour(colours[p].red, colours[p].green, colours[p].blue);
        // LedPositionMap is indexed by the same position as the colour list, so each row pairs a
        // layout position with its LED.
        row["led"] = keyboard.LedPositionMap()[p];
        keys.append(row);
    }
    out["keys"] = keys;
    return out;
}

int runKeys(Context& context, const KeysRequest& request) {
    using A = KeysRequest::Action;
    std::array<std::uint8_t, 3> colour{};
    std::vector<int> positions;
    if (request.action == A::Set || request.action == A::Fill) {
        // Fill needs exactly one argument, the colour; set needs at least one position plus the
        // colour. For example, "keys 2 set 10 11 ff0000" gives positions 10 and 11 and the colour
        // ff0000.
        const std::size_t want = request.action == A::Fill ? 1 : 2;
        if (request.arguments.size() < want ||
            (request.action == A::Fill && request.arguments.size() != 1)) {
            printError(request.action == A::Fill ? "fill takes one colour RRGGBB"
                                                 : "set takes POSITION... RRGGBB");
            return 2;
        }
        if (!parseColour(request.arguments.back(), colour)) {
            printError("expected a colour RRGGBB in hexadecimal, not \"" +
                       request.arguments.back() + "\"");
            return 2;
        }
        // Every argument except the last is a position; the colour was already taken from back().
        for (std::size_t i = 0; i + 1 < request.arguments.size(); ++i) {
            const std::string& text = request.arguments[i];
            // Only up to three decimal digits are accepted, so stoi never sees a sign or a number
            // too large for int; anything else becomes -1 and is rejected by the range check
            // below.
            const bool digits = !text.empty() && text.size() <= 3 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            const int position = digits ? std::stoi(text) : -1;
            if (position < 0 || position >= static_cast<int>(kLayoutPositions)) {
                printError("a position is 0 to 169, not \"" + text + "\"");
                return 2;
            }
            positions.push_back(position);
        }
    }
    KeyboardSession session(context);
    if (!session.attach())
        return 1;
    CTessarinKeyboardDevice& keyboard = session.keyboard();

    // As on the page: custom mode with the group first, when the keyboard is not there yet.
    const LightInfo& info = keyboard.GetLightInfo();
    // Show never changes the mode. For the writing verbs, the mode and the group go through
    // applyChanges as one write, so the keyboard displays the group before its colours are
    // written.
    if (request.action != A::Show &&
        (info.SelectItem != kKeyboardCustomMode || info.CustomGroup != request.group)) {
        if (!applyChanges(session, {{app::LightControl::Mode, kKeyboardCustomMode},
                                    {app::LightControl::CustomGroup, request.group}}))
            return 1;
    }
    // The alpha is fully opaque; the three components are all zero when the verb is show or clear,
    // since parsing was skipped for those.
    const RgbaColor chosen{colour[0], colour[1], colour[2], 0xFF};
    switch (request.action) {
        case A::Set:
            if (!written(session, keyboard.SetCustomColours(positions, chosen), "colour page"))
                return 1;
            break;
        case A::Fill:
            if (!written(session, keyboard.FillCustomColours(chosen), "colour page"))
                return 1;
            break;
        case A::Clear:
            // A value-initialised RgbaColor fills every key, which the clear verb's help describes
            // as black.
            if (!written(session, keyboard.FillCustomColours({}), "colour page"))
                return 1;
            break;
        case A::Show:
            break;
    }
    // Show reads the group from the profile, whichever the keyboard shows.
    const std::vector<RgbaColor> colours =
        request.action == A::Show
            ? static_cast<CKeyboardProfiledata&>(keyboard.ProfileData())
                  .ReadCustomLightColors(request.group, static_cast<int>(kLayoutPositions))
            : keyboard.CustomColours();
    if (context.json) {
        printJson(groupJson(keyboard, request.group, colours));
        return 0;
    }
    // In text mode the writing verbs print a single confirmation line, and only show lists the
    // colours.
    if (request.action != A::Show) {
        printOut("custom group %d written\n", request.group);
        return 0;
    }
    for (std::size_t p = 0; p < colours.size(); ++p) {
        // Positions the LED map marks as kNoPosition have no key, so they are left out of the text
        // listing, though the JSON output keeps them.
        if (keyboard.LedPositionMap()[p] == kNoPosition)
            continue;
        printOut("%3zu  %s\n", p,
                 hexColour(colours[p].red, colours[p].green, colours[p].blue).c_str());
    }
    return 0;
}

}  // namespace

void addLightingKeyboardCommand(CLI::App& lighting, Command& chosen) {
    CLI::App* keyboard = lighting.add_subcommand(
        "keyboard", "The keyboard's on-board lighting and its custom key colours");
    // Exactly one of show, set or keys must follow the keyboard subcommand.
    keyboard->require_subcommand(1);
    keyboard->add_subcommand("show", "The keyboard's lighting as it reads back")
        ->callback([&chosen] { chosen = [](Context& context) { return runShow(context); }; });

    CLI::App* set = keyboard->add_subcommand(
        "set", "Change the lighting as the lighting page does: profile first, then the keyboard");
    // Shared ownership keeps the option targets alive after this function returns: CLI11 writes
    // into them while parsing, and the stored command reads them when it runs.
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
    set->add_option("--color", request->colour, "The colour RRGGBB (e.g. 0a141e)");
    set->add_option("--multicolor", request->multiColour, "1: the 7-colour choice, 0: the colour")
        ->check(CLI::Range(0, 1))
        ->transform(decimalNumber());
    set->callback([&chosen, request] {
        chosen = [request](Context& context) { return runSet(context, *request); };
    });

    CLI::App* keys = keyboard->add_subcommand(
        "keys", "Key colours of a custom group (custom mode 19 with that group, as on the page)");
    // Exactly one verb must follow GROUP.
    keys->require_subcommand(1);
    auto keysRequest = std::make_shared<KeysRequest>();
    keys->add_option("GROUP", keysRequest->group,
                     "The custom group, 0-" + std::to_string(kKeyboardCustomGroups - 1))
        ->required()
        ->check(CLI::Range(0, kKeyboardCustomGroups - 1))
        ->transform(decimalNumber());
    using A = KeysRequest::Action;
    // One row per keys verb. arguments is the help text of its required ARGS option, or null when
    // the verb takes no arguments.
    const struct {
        const char* name;
        const char* help;
        A action;
        const char* arguments;
    } verbs[] = {
        {"set", "POSITION... RRGGBB: these keys take the colour (as a click on the picture)",
         A::Set, "POSITION... RRGGBB"},
        {"fill", "RRGGBB: every key takes the colour", A::Fill, "RRGGBB"},
        {"clear", "Every key black", A::Clear, nullptr},
        {"show", "The group's colours by position", A::Show, nullptr},
    };
    for (const auto& verb : verbs) {
        CLI::App* sub = keys->add_subcommand(verb.name, verb.help);
        if (verb.arguments != nullptr)
            sub->add_option("ARGS", keysRequest->arguments, verb.arguments)->required();
        // The action is copied into the callback, because verb is a loop variable.
        const A action = verb.action;
        sub->callback([&chosen, keysRequest, action] {
            keysRequest->action = action;
            chosen = [keysRequest](Context& context) { return runKeys(context, *keysRequest); };
        });
    }
}

}  // namespace qm::cli
