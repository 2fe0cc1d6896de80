// quillmark-cli: the command line client of the Quillmark core.
#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli_app.h"
#include "commands.h"
#include "lighting_run.h"
#include "platform/termination_signals.h"
#include "platform/trace.h"
#include "report_trace_file.h"

int main(int argc, char** argv) {
    CLI::App app{"Configure Quillmark keyboards, mice, mousepads and headsets."};
    qm::cli::Command command;
    qm::cli::GlobalOptions options;
    qm::cli::addCommandLine(app, command, options);

    CLI11_PARSE(app, argc, argv);

    // SIGINT and SIGTERM end a watch or a lighting run cleanly; taken over before any thread
    // starts.
    std::optional<qm::TerminationSignals> stopSignals;
    if (*options.watch)
        stopSignals.emplace([](int) { qm::cli::requestWatchStop(); });
    else if (*options.lighting)
        stopSignals.emplace([](int) { qm::cli::requestLightingStop(); });
    else if (*options.sdkServer)
        stopSignals.emplace([](int) { qm::cli::requestSdkServerStop(); });

    if (options.verbose)
        qm::setTraceEnabled(true);
    std::optional<std::string> virtualChoice;
    if (options.virtualOption->count() > 0)
        virtualChoice = options.virtualList == "__default__" ? std::string() : options.virtualList;

    qm::cli::Context context;
    context.json = options.json;
    context.controlPath = options.controlPath;
    std::string error;
    if (!qm::cli::chooseBackend(virtualChoice, context.choice, error)) {
        qm::cli::printError(error);
        return 2;
    }
    // One process talks to a peripheral at a time: while the app runs, it runs the command.
    if (command && qm::cli::isDeviceCommand(app)) {
        int status = 0;
        if (qm::cli::runInApp(context, std::vector<std::string>(argv + 1, argv + argc), status))
            return status;
    }
    qm::cli::ReportTraceFile traceFile;
    if (!options.traceReports.empty() && !traceFile.start(options.traceReports)) {
        qm::cli::printError("cannot create " + options.traceReports);
        return 2;
    }
    if (!options.traceReports.empty())
        context.traceFile = &traceFile;
    return command ? command(context) : 2;
}
