// quillmark-cli settings keyboard show | set NAME VALUE: the keyboard's system settings, changed
// as the page changes them (the device's copy, the profile, its file, then the settings block).
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "commands.h"
#include "device/transport/transport_result.h"
#include "device_session.h"

namespace qm::cli {
namespace {

// These are the six settings that set accepts and show lists; show prints them in this order.
constexpr KeyboardSetting kSystemSettings[] = {
    KeyboardSetting::WinFlag,     KeyboardSetting::WFlag,  KeyboardSetting::Key6Flag,
    KeyboardSetting::PollingRate, KeyboardSetting::Repeat, KeyboardSetting::RepeatDelay,
};
// RepeatDelay index d is (d + 1) x 250 ms.
constexpr int kRepeatDelayStepMs = 250;

// The value is the keyboard's current copy, read through GetSetting, while min, max and
// sentToDevice come from the settings table.
Json::Value settingJson(const CTessarinKeyboardDevice& keyboard, KeyboardSetting setting) {
    const KeyboardSettingInfo& info = keyboardSettingInfo(setting);
    Json::Value row;
    row["name"] = info.name;
    row["value"] = keyboard.GetSetting(setting);
    row["min"] = info.min;
    row["max"] = info.max;
    // false: kept in the profile only, no device command carries it.
    row["sentToDevice"] = info.sentToDevice;
    return row;
}

void printSetting(const CTessarinKeyboardDevice& keyboard, KeyboardSetting setting) {
    const KeyboardSettingInfo& info = keyboardSettingInfo(setting);
    const int value = keyboard.GetSetting(setting);
    // The range is always printed. For RepeatDelay, the value is also converted to milliseconds: a
    // value of 1 gives (1 + 1) × 250 = 500 ms.
    std::string note = std::to_string(info.min) + "-" + std::to_string(info.max);
    if (setting == KeyboardSetting::RepeatDelay)
        note += ", " + std::to_string((value + 1) * kRepeatDelayStepMs) + " ms";
    if (!info.sentToDevice)
        note += ", kept in the profile only";
    printOut("%-12s %3d  (%s)\n", info.name, value, note.c_str());
}

// This check is a linear scan over the six entries of kSystemSettings.
bool isSystemSetting(KeyboardSetting setting) {
    for (KeyboardSetting each : kSystemSettings)
        if (each == setting)
            return true;
    return false;
}

// What settings keyboard set parsed; the name is one of kSystemSettings.
struct SettingsRequest {
    std::string name;
    int value = 0;
};

// request: for set; none for show.
int runSettings(Context& context, const std::optional<SettingsRequest>& request) {
    // Without a request the command shows; with one it sets. The name and range are checked before
    // attaching, so a bad argument never opens a session with the keyboard.
    const bool show = !request;
    std::optional<KeyboardSetting> setting;
    if (!show) {
        setting = keyboardSettingByName(request->name);
        // This also refuses a name that keyboardSettingByName knows but that is not among the
        // system settings.
        if (!setting || !isSystemSetting(*setting)) {
            printError("unknown setting '" + request->name + "'");
            return 2;
        }
        const KeyboardSettingInfo& info = keyboardSettingInfo(*setting);
        if (request->value < info.min || request->value > info.max) {
            printError(std::string(info.name) + " takes " + std::to_string(info.min) + " to " +
                       std::to_string(info.max) + "; " + std::to_string(request->value) +
                       " is out of range");
            return 2;
        }
    }
    // The value is unused when showing.
    const int value = show ? 0 : request->value;

    KeyboardSession session(context);
    if (!session.attach())
        return 1;
    CTessarinKeyboardDevice& keyboard = session.keyboard();

    if (show) {
        if (context.json) {
            Json::Value out(Json::arrayValue);
            for (KeyboardSetting each : kSystemSettings)
                out.append(settingJson(keyboard, each));
            printJson(out);
        } else {
            for (KeyboardSetting each : kSystemSettings)
                printSetting(keyboard, each);
        }
        return 0;
    }

    const KeyboardSettingInfo& info = keyboardSettingInfo(*setting);
    const int result = session.wait(keyboard.SetSetting(*setting, value));
    // This result gets its own message: when the setting is sent to the device, the keyboard has
    // taken it; otherwise the profile file was the setting's only home, so nothing was kept.
    if (result == kResultProfileNotSaved) {
        printError(info.sentToDevice ? "the keyboard took " + std::string(info.name) +
                                           ", but the profile file could not be saved"
                                     : std::string(info.name) +
                                           " was not kept: the profile file could not be "
                                           "saved");
        return 1;
    }
    if (result != kResultOk) {
        // The profile took the value first, as on the page, when its file could be saved; the
        // next write carries it along.
        printError(std::string(info.name) +
                   " was not written to the keyboard: " + resultMessage("keyboard", result));
        return 1;
    }
    // Print the setting as read back after the change.
    if (context.json) {
        printJson(settingJson(keyboard, *setting));
    } else {
        printSetting(keyboard, *setting);
    }
    return 0;
}

}  // namespace

// settings has a mouse branch, added by addSettingsMouseCommand, and a keyboard branch; each level
// requires exactly one subcommand.
void addSettingsCommand(CLI::App& app, Command& chosen) {
    CLI::App* settings =
        app.add_subcommand("settings", "The keyboard's system settings, the mouse's report rate");
    settings->require_subcommand(1);
    addSettingsMouseCommand(*settings, chosen);
    CLI::App* keyboard = settings->add_subcommand("keyboard", "The keyboard's system settings");
    keyboard->require_subcommand(1);

    keyboard->add_subcommand("show", "Every system setting with its range")->callback([&chosen] {
        chosen = [](Context& context) { return runSettings(context, std::nullopt); };
    });

    CLI::App* set = keyboard->add_subcommand(
        "set", "Change a setting in the profile and, when the keyboard keeps it, on the keyboard");
    // The request is shared between the option bindings and the chosen closure, so it outlives
    // this function.
    auto request = std::make_shared<SettingsRequest>();
    std::vector<std::string> names;
    for (KeyboardSetting each : kSystemSettings)
        names.emplace_back(keyboardSettingInfo(each).name);
    // The names come from kSystemSettings, so CLI11 rejects any other name in any case before
    // runSettings runs.
    set->add_option("NAME", request->name, "The setting, in any case")
        ->required()
        ->transform(CLI::IsMember(names, CLI::ignore_case));
    set->add_option("VALUE", request->value, "A whole number in the setting's range")
        ->required()
        ->transform(decimalNumber());
    set->callback([&chosen, request] {
        chosen = [request](Context& context) { return runSettings(context, *request); };
    });
}

}  // namespace qm::cli
