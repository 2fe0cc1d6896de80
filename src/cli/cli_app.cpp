/*
 * Builds the quillmark-cli command line and runs device commands in a running app when it serves
 * the same peripherals. runInApp is the client side: it sends the arguments over the control
 * socket and replays what the app printed. runHosted is the app side: it parses the same arguments
 * with the same addCommandLine, runs the command against the app's device objects and returns the
 * captured output. Both sides register identical options, so a command line means the same thing
 * in either process.
 */
#include "cli_app.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "control/control_client.h"

namespace qm::cli {

void addCommandLine(CLI::App& app, Command& chosen, GlobalOptions& options) {
    app.require_subcommand(1);
    // Global options may also follow the command: "list --json", "keys keyboard show --json";
    // the subcommands inherit this.
    app.fallthrough();
    // "{__default__}" is the value stored when --virtual is given without "=LIST"; virtualOption
    // lets the caller tell whether the flag appeared at all.
    options.virtualOption =
        app.add_flag("--virtual{__default__}", options.virtualList,
                     "Use the virtual peripherals: --virtual=LIST, a comma list of keyboard, "
                     "keyboard-receiver, mouse, mouse-receiver, mouse-linear, mousepad, headset "
                     "(alone: keyboard,mouse,mousepad,headset), or --virtual=socket:PATH for "
                     "the bus of a running 'quillmark-virtual serve'");
    app.add_flag("--json", options.json, "Machine-readable output");
    app.add_flag("-v,--verbose", options.verbose, "Write debug traces to stderr");
    app.add_option("--trace-reports", options.traceReports,
                   "Write every report exchanged with a peripheral to FILE");
    app.add_option("--control", options.controlPath,
                   "The running app's control socket (default: $QUILLMARK_CONTROL, else "
                   "$XDG_RUNTIME_DIR/quillmark/control)");

    addListCommand(app, chosen);
    addInfoCommand(app, chosen);
    // The watch, lighting and sdk-server subcommands are returned so the caller can check which
    // one was parsed.
    options.watch = addWatchCommand(app, chosen);
    addProfileCommand(app, chosen);
    addKeysCommand(app, chosen);
    addMacroCommand(app, chosen);
    addSettingsCommand(app, chosen);
    addDpiCommand(app, chosen);
    addRecoilCommand(app, chosen);
    options.lighting = addLightingCommand(app, chosen);
    // These add subcommands under lighting, so addLightingCommand must have registered it first.
    addLightingHeadsetCommand(*app.get_subcommand("lighting"), chosen);
    addLightingMouseCommands(*app.get_subcommand("lighting"), chosen);
    addHeadsetCommand(app, chosen);
    addControlCommands(app, chosen);
    addUpdateCommand(app, chosen);
    addAutostartCommand(app, chosen);
    options.sdkServer = addSdkServerCommand(app, chosen);
}

bool isDeviceCommand(const CLI::App& app) {
    // runHosted refuses any command outside this list, so only these can be forwarded to the app.
    constexpr const char* kDeviceCommands[] = {"info",  "keys",    "settings", "profile",
                                               "macro", "headset", "dpi",      "recoil"};
    for (const CLI::App* sub : app.get_subcommands()) {
        if (std::find(std::begin(kDeviceCommands), std::end(kDeviceCommands), sub->get_name()) !=
            std::end(kDeviceCommands))
            return true;
    }
    return false;
}

bool runInApp(const Context& context, const std::vector<std::string>& args, int& status) {
    // The in-process virtual peripherals are this process's own.
    if (context.choice.peripherals.empty())
        return false;
    const std::string path =
        context.controlPath.empty() ? control::socketPathFromEnvironment() : context.controlPath;
    control::ControlClient client;
    // ENOENT and ECONNREFUSED mean no app is listening and fall back silently; any other errno
    // prints a note and still falls back.
    if (const int error = client.connect(path); error != 0) {
        if (error != ENOENT && error != ECONNREFUSED)
            printError("cannot reach the app at " + path + " (errno " + std::to_string(error) +
                       "); running the command here");
        return false;
    }
    // The peripherals name is sent so that an app serving other peripherals can answer NotHere.
    control::CommandRequest request{args, context.json, context.choice.peripherals};
    control::CommandResult result;
    std::string why;
    switch (client.run(request, result, why)) {
        case control::ControlClient::RunOutcome::NotHere:
            return false;
        // Returns true with status 1 so that the command is not run a second time in this process.
        case control::ControlClient::RunOutcome::Failed:
            printError("the running app did not run the command: " + why);
            status = 1;
            return true;
        case control::ControlClient::RunOutcome::Done:
            break;
    }
    // The app's captured stdout and stderr are written to this process's own streams.
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    status = result.status;
    return true;
}

control::CommandResult runHosted(const std::vector<std::string>& args, bool json,
                                 const BackendChoice& backend, DeviceHost& host) {
    // Created before parsing so that parse errors and command output all end up in the result; its
    // destructor restores any earlier capture.
    OutputCapture capture;
    int status = 2;
    CLI::App app;
    Command command;
    GlobalOptions options;
    addCommandLine(app, command, options);
    // CLI11's vector form of parse consumes arguments from the back, so they are reversed first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        printError(e.what());
        return {capture.out, capture.err, 2};
    }
    if (!command || !isDeviceCommand(app)) {
        printError("the app runs only the commands that talk to a peripheral");
        return {capture.out, capture.err, 2};
    }
    Context context;
    // Only the raw pointers and the name are copied: BackendChoice cannot be copied, and the app
    // keeps ownership, so this context's empty audio pointer leaves the default audio backend
    // alone when the context is destroyed.
    context.choice.backend = backend.backend;
    context.choice.tables = backend.tables;
    context.choice.peripherals = backend.peripherals;
    // JSON output is used when either the request or the parsed --json asks for it.
    context.json = json || options.json;
    context.host = &host;
    status = command(context);
    return {capture.out, capture.err, status};
}

}  // namespace qm::cli
