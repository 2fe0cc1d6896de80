// quillmark-cli profile DEVICE ACTION [ARG]: the profiles of one peripheral.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "device/hid/hid_path.h"
#include "device/model/peripheral_devices.h"
#include "device/transport/transport_result.h"
#include "device_session.h"
#include "platform/data_paths.h"
#include "profile/json_file.h"

namespace qm::cli {
namespace {

// Maps a subcommand word to the device kind the tables and the host use.
struct DeviceName {
    const char* cli;
    std::uint16_t kind;
};
// One profile subcommand is made per entry, each offering every action of kActions.
constexpr DeviceName kDevices[] = {
    {"keyboard", DEVICE_KEYBOARD},
    {"mouse", DEVICE_MOUSE},
    {"mousepad", DEVICE_MOUSEPAD},
    {"headset", DEVICE_HEADSET},
};

// Opens the peripheral's command interface when it is present, so that a selected profile is
// written to it. True when the device is attached afterwards.
bool attachIfPresent(Context& context, CTessarinUSBDevice& device, const std::string& name) {
    // False on a failed scan or when there is no command slot of that name; absence is not an
    // error, and the profile is still selected.
    DeviceSlots slots(context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(context, slots, problems))
        return false;
    std::string absent;
    const int index = findCommandSlot(slots, name, absent);
    if (index < 0)
        return false;
    const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(index)];
    // Opens the command interface on the slot's path with its kind's connection mode; a failure
    // prints why and gives false, and runProfile still selects.
    const int error = device.Transport().OpenCommandInterface(slot.Path, connectionModeFor(slot.Kind));
    if (error != 0)
        printError(openFailure(slot.Path, error, device.Transport()));
    return error == 0;
}

// Turns a ProfileOutcome into an exit status: 0 for Done and Unchanged, 1 otherwise. A null
// doneText prints nothing on Done, so Select prints its own line.
int report(const ProfileOutcome& outcome, const char* doneText) {
    switch (outcome.result) {
        case ProfileResult::Done:
            if (doneText != nullptr)
                printOut("%s\n", doneText);
            return 0;
        // Unchanged counts as success; the detail, when there is one, follows a colon.
        case ProfileResult::Unchanged:
            printOut("nothing changed%s%s\n", outcome.detail.empty() ? "" : ": ",
                     outcome.detail.c_str());
            return 0;
        case ProfileResult::NameTaken:
            printError("another profile already has that name");
            return 1;
        case ProfileResult::BlankName:
            printError("a profile name cannot be blank");
            return 1;
        case ProfileResult::Refused:
        case ProfileResult::WriteFailed:
            printError(outcome.detail.empty() ? "the profile operation failed" : outcome.detail);
            return 1;
    }
    // Reached only for a result outside the listed cases.
    return 1;
}

// JSON gives the selected index and each profile's name, id and flag; text marks the selected
// profile with "*".
int listProfiles(Context& context, const ProfileList& list) {
    if (context.json) {
        Json::Value out;
        out["selected"] = list.GetSelectedIndex();
        Json::Value rows(Json::arrayValue);
        for (int i = 0; i < list.GetProfileCount(); ++i) {
            Json::Value row;
            row["name"] = list.Profiles()[static_cast<std::size_t>(i)].name;
            row["id"] = list.Profiles()[static_cast<std::size_t>(i)].id;
            row["selected"] = i == list.GetSelectedIndex();
            rows.append(row);
        }
        out["profiles"] = rows;
        printJson(out);
        return 0;
    }
    for (int i = 0; i < list.GetProfileCount(); ++i) {
        const ProfileEntry& entry = list.Profiles()[static_cast<std::size_t>(i)];
        printOut("%s %s\n", i == list.GetSelectedIndex() ? "*" : " ", entry.name.c_str());
    }
    return 0;
}

// The index of the profile named name, or -1.
int findProfile(const ProfileList& list, const std::string& name) {
    // Exact name match; with duplicates the first wins.
    for (int i = 0; i < list.GetProfileCount(); ++i)
        if (list.Profiles()[static_cast<std::size_t>(i)].name == name)
            return i;
    return -1;
}

// Reads the profile's JSON file; with --json the document is printed as read.
int showProfile(Context& context, const ProfileList& list, int index) {
    const std::string file = list.GetProfileFilePath(index);
    JsonFileState state = JsonFileState::Ok;
    const Json::Value document = LoadJsonDocument(file, &state);
    if (state != JsonFileState::Ok) {
        printError("cannot read " + file);
        return 1;
    }
    if (context.json) {
        printJson(document);
        return 0;
    }
    const ProfileEntry& entry = list.Profiles()[static_cast<std::size_t>(index)];
    printOut("name:      %s\nid:        %s\nfile:      %s\n", entry.name.c_str(), entry.id.c_str(),
             file.c_str());
    // The sections are the member names of the first element of the "Device" array; a document
    // without that shape prints no sections line.
    const Json::Value& device =
        document.isObject() && document["Device"].isArray() && document["Device"].size() > 0
            ? document["Device"][0]
            : Json::Value::nullSingleton();
    if (device.isObject()) {
        printOut("sections: ");
        for (const std::string& key : device.getMemberNames())
            printOut(" %s", key.c_str());
        printOut("\n");
    }
    return 0;
}

// Every action is offered for every device kind.
enum class ProfileAction { List, Show, Add, Copy, Rename, Delete, Select, Import, Export, Reset };

// A row of kActions: the subcommand word, its action, its help and its optional argument.
struct ActionName {
    const char* cli;
    ProfileAction action;
    const char* help;
    // The action's one argument: its name and help; none when null.
    const char* argument;
    const char* argumentHelp;
    bool argumentRequired;
};
// Show's NAME is optional (empty means the selected profile); rename, select, import and export
// require theirs.
constexpr ActionName kActions[] = {
    {"list", ProfileAction::List, "The profiles, the selected one marked with *", nullptr, nullptr,
     false},
    {"show", ProfileAction::Show, "A profile's name, id, file and sections (--json: its file)",
     "NAME", "The profile (default: the selected one)", false},
    {"add", ProfileAction::Add, "Add a profile with the factory settings", nullptr, nullptr, false},
    {"copy", ProfileAction::Copy, "Add a copy of the selected profile", nullptr, nullptr, false},
    {"rename", ProfileAction::Rename, "Rename the selected profile", "NEW", "Its new name", true},
    {"delete", ProfileAction::Delete, "Delete the selected profile", nullptr, nullptr, false},
    {"select", ProfileAction::Select,
     "Select a profile, and write it to the peripheral when it is present", "NAME", "The profile",
     true},
    {"import", ProfileAction::Import, "Add a profile from a profile file", "FILE",
     "The profile file", true},
    {"export", ProfileAction::Export, "Write the selected profile to a file", "FILE",
     "The file to write", true},
    {"reset", ProfileAction::Reset, "Give the selected profile the factory settings back", nullptr,
     nullptr, false},
};

// What the profile subcommands parsed.
struct ProfileRequest {
    // Points into the static kDevices table, so it stays valid.
    const char* device = "";
    std::uint16_t kind = 0;
    ProfileAction action = ProfileAction::List;
    std::string arg;  // the action's argument; empty when none
};

// Borrows or builds the device object, checks its profiles, then runs the action; only Select goes
// on to wait for a write to the peripheral.
int runProfile(Context& context, const ProfileRequest& request) {
    const std::string deviceName = request.device;
    const std::string& arg = request.arg;

    // Drives the work of an object made here, and is run below until a selection's write is done.
    LoopDispatcher dispatcher;
    DeviceContext deviceContext{*context.choice.backend, dispatcher, systemClock(),
                                defaultDataFolder(), productDataFolder()};
    // In the app, its device object: a selected profile goes to the peripheral it has open. One
    // of its own when the app has none of the kind (the peripheral was never there).
    CTessarinUSBDevice* hosted =
        context.host != nullptr ? context.host->device(request.kind) : nullptr;
    std::unique_ptr<CTessarinUSBDevice> own;
    // A null result from makeDevice is reported as missing device tables.
    if (hosted == nullptr)
        own = makeDevice(*context.choice.tables, request.kind, deviceContext);
    CTessarinUSBDevice* device = hosted != nullptr ? hosted : own.get();
    if (device == nullptr) {
        printError("no device tables for " + deviceName);
        return 1;
    }
    ProfileList& list = device->Profiles();
    // A negative selected index means the profiles could not be read or created; no action runs
    // then.
    if (list.GetSelectedIndex() < 0) {
        printError("cannot read or create the profiles in " + device->UserDataFolder());
        return 1;
    }
    switch (request.action) {
        case ProfileAction::List:
            return listProfiles(context, list);
        case ProfileAction::Show: {
            // No NAME means the selected profile; an unknown name gives status 1.
            const int index = arg.empty() ? list.GetSelectedIndex() : findProfile(list, arg);
            if (index < 0) {
                printError("no profile named '" + arg + "'");
                return 1;
            }
            return showProfile(context, list, index);
        }
        // These act through the profile list alone, and report turns their outcome into the
        // status.
        case ProfileAction::Add:
            return report(list.AddProfile(), "added");
        case ProfileAction::Copy:
            return report(list.CopyProfile(), "copied");
        case ProfileAction::Rename:
            return report(list.RenameProfile(arg), "renamed");
        case ProfileAction::Delete:
            return report(list.DeleteProfile(), "deleted");
        case ProfileAction::Import:
            return report(list.ImportProfile(arg), "imported");
        case ProfileAction::Export:
            return report(list.ExportProfile(arg), "exported");
        case ProfileAction::Reset:
            return report(list.ResetProfile(), "reset to factory settings");
        case ProfileAction::Select:
            break;
    }
    // Reached only by Select, whose NAME is required.
    const int index = findProfile(list, arg);
    if (index < 0) {
        printError("no profile named '" + arg + "'");
        return 1;
    }
    // A hosted device counts as attached when the app's transport is open. Otherwise the
    // peripheral is opened here only when there is no host, so with the app running a device it
    // lacks is never opened.
    const bool attached = hosted != nullptr ? device->Transport().IsOpen()
                                            : context.host == nullptr &&
                                                  attachIfPresent(context, *device, deviceName);
    // The profile is selected whether or not the device is attached.
    const ProfileOutcome selected = list.SelectProfile(index);
    // Done or Unchanged gives 0, and the write is then awaited.
    int status = report(selected, nullptr);
    if (status == 0) {
        // The write the selection started: waited on the host for a hosted device, else on this
        // dispatcher.
        const WorkTicket write = device->LastProfileWrite();
        int written = 0;
        if (hosted != nullptr) {
            written = context.host->wait(write);
        } else {
            dispatcher.runUntil([&] { return write.done(); });
            written = write.result();
        }
        // A write error counts only when attached; unattached, the selection stands and "selected"
        // is printed.
        if (attached && written < 0) {
            printError(resultMessage(deviceName, written));
            status = 1;
        } else {
            // Attached with written == kResultOk prints "selected and written to the device"; any
            // other non-error case prints just "selected".
            printOut("%s\n", attached && written == kResultOk ? "selected and written to the device"
                                                              : "selected");
        }
    }
    // Only the object made here is detached; the host's stays as the app has it.
    if (own)
        own->Detach();
    return status;
}

}  // namespace

// One shared ProfileRequest serves every device and action pair; each callback fills in device,
// kind and action and binds runProfile.
void addProfileCommand(CLI::App& app, Command& chosen) {
    CLI::App* profile = app.add_subcommand("profile", "The profiles of a peripheral");
    profile->require_subcommand(1);
    auto request = std::make_shared<ProfileRequest>();
    for (const DeviceName& device : kDevices) {
        CLI::App* deviceCommand =
            profile->add_subcommand(device.cli, std::string("The profiles of the ") + device.cli);
        deviceCommand->require_subcommand(1);
        // Each device gets all ten actions of kActions.
        for (const ActionName& action : kActions) {
            CLI::App* actionCommand = deviceCommand->add_subcommand(action.cli, action.help);
            // Every action with an argument binds it to the same request->arg.
            if (action.argument != nullptr) {
                CLI::Option* argument =
                    actionCommand->add_option(action.argument, request->arg, action.argumentHelp);
                if (action.argumentRequired)
                    argument->required();
            }
            // device and action are references to elements of the static tables, so they stay
            // valid when the callback runs after parsing.
            actionCommand->callback([&chosen, request, &device, &action] {
                request->device = device.cli;
                request->kind = device.kind;
                request->action = action.action;
                chosen = [request](Context& context) { return runProfile(context, *request); };
            });
        }
    }
}

}  // namespace qm::cli
