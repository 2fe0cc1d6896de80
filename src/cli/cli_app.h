// The command line of quillmark-cli: its global options and commands. quillmark-cli parses its
// own with it; the app parses with it the command lines that quillmark-cli hands it to run.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "control/control_protocol.h"
#include "device_session.h"

namespace qm::cli {

struct GlobalOptions {
    std::string virtualList;  // "__default__" for --virtual alone
    CLI::Option* virtualOption = nullptr;
    bool verbose = false;
    bool json = false;
    std::string traceReports;
    std::string controlPath;
    CLI::App* watch = nullptr;      // the watch subcommand
    CLI::App* lighting = nullptr;   // the lighting run subcommand
    CLI::App* sdkServer = nullptr;  // the sdk-server subcommand
};

// Registers the global options and every command on app.
void addCommandLine(CLI::App& app, Command& chosen, GlobalOptions& options);

// Whether the command app parsed talks to a peripheral (info, keys, settings, profile): such a
// command runs inside the app when one is running for the same peripherals.
bool isDeviceCommand(const CLI::App& app);

// Asks the app at the context's control socket to run the command line args (without the
// program name). True with status when the app ran it (its output printed here) or could not be
// asked for another reason than its absence; false when the command is to run here: no app
// serves, or it talks to other peripherals.
bool runInApp(const Context& context, const std::vector<std::string>& args, int& status);

// Runs a device command line in the app, against host's device objects: parses args as
// quillmark-cli does and returns what it printed and its exit status. Refuses other commands.
control::CommandResult runHosted(const std::vector<std::string>& args, bool json,
                                 const BackendChoice& backend, DeviceHost& host);

}  // namespace qm::cli
