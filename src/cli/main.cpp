// quillmark-cli: the command line client of the Quillmark core.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "commands.h"
#include "platform/termination_signals.h"
#include "platform/trace.h"
#include "report_trace_file.h"

int main(int argc, char** argv) {
    CLI::App app{"Configure Quillmark keyboards, mice, mousepads and headsets."};
    app.require_subcommand(1);
    // Global options may also follow the command: "list --json", "keys keyboard show --json";
    // the subcommands inherit this.
    app.fallthrough();

    std::string virtualList;
    bool verbose = false;
    bool json = false;
    std::string traceReports;
    CLI::Option* virtualOption =
        app.add_flag("--virtual{__default__}", virtualList,
                     "Use the virtual peripherals: --virtual=LIST, a comma list of keyboard, "
                     "keyboard-receiver, mouse, mouse-receiver, mousepad, headset "
                     "(alone: keyboard,mouse,mousepad,headset), or --virtual=socket:PATH for "
                     "the bus of a running 'quillmark-virtual serve'");
    app.add_flag("--json", json, "Machine-readable output");
    app.add_flag("-v,--verbose", verbose, "Write debug traces to stderr");
    app.add_option("--trace-reports", traceReports,
                   "Write every report exchanged with a peripheral to FILE");
    std::string controlPath;
    app.add_option("--control", controlPath,
                   "The running app's control socket (default: $QUILLMARK_CONTROL, else "
                   "$XDG_RUNTIME_DIR/quillmark/control)");

    qm::cli::Command command;
    qm::cli::addListCommand(app, command);
    qm::cli::addInfoCommand(app, command);
    CLI::App* watch = qm::cli::addWatchCommand(app, command);
    qm::cli::addProfileCommand(app, command);
    qm::cli::addKeysCommand(app, command);
    qm::cli::addSettingsCommand(app, command);
    qm::cli::addControlCommands(app, command);

    CLI11_PARSE(app, argc, argv);

    // SIGINT and SIGTERM end a watch cleanly; taken over before any thread starts.
    std::optional<qm::TerminationSignals> stopSignals;
    if (*watch)
        stopSignals.emplace([](int) { qm::cli::requestWatchStop(); });

    if (verbose)
        qm::setTraceEnabled(true);
    std::optional<std::string> virtualChoice;
    if (virtualOption->count() > 0)
        virtualChoice = virtualList == "__default__" ? std::string() : virtualList;

    qm::cli::Context context;
    context.json = json;
    context.controlPath = controlPath;
    std::string error;
    if (!qm::cli::chooseBackend(virtualChoice, context.choice, error)) {
        qm::cli::printError(error);
        return 2;
    }
    qm::cli::ReportTraceFile traceFile;
    if (!traceReports.empty() && !traceFile.start(traceReports)) {
        qm::cli::printError("cannot create " + traceReports);
        return 2;
    }
    return command ? command(context) : 2;
}
