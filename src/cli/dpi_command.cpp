// quillmark-cli dpi mouse show | set STAGE CPI | active STAGE | enable STAGE on|off |
// color STAGE RRGGBB, and settings mouse show | set PollingRate N: the mouse's sensitivity
// stages and report rate, changed as the page changes them (the device's copy, the profile, its
// file, then the settings block on the mouse).
#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "device/transport/transport_result.h"
#include "lighting_run.h"
#include "mouse_session.h"

namespace qm::cli {
namespace {

// Colour is the action of the "color" subcommand.
enum class DpiAction { Show, Set, Active, Enable, Colour };

// What dpi mouse parsed.
struct DpiRequest {
    DpiAction action = DpiAction::Show;
    int stage = 0;
    std::uint32_t cpi = 0;
    // enable and color share this field, since only one subcommand runs per command line.
    std::string value;  // enable: on|off; color: RRGGBB
};

std::string hexColour(const DpiStageRecord& record) {
    // Seven bytes hold six lower-case hex digits plus the terminator: red 255, green 0, blue 16
    // gives "ff0010".
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", record.red, record.green, record.blue);
    return text;
}

Json::Value stageJson(const CTessarinMouseDevice& mouse, int n) {
    const DpiStageRecord record = mouse.Stages().stage(n);
    Json::Value row;
    row["stage"] = n;
    row["enabled"] = record.enabled != 0;
    row["active"] = mouse.Stages().active() == n;
    // "step" is the raw dpiX value stored on the stage; "cpi" is that step converted through the
    // mouse's step scale.
    row["step"] = record.dpiX();
    row["cpi"] = mouse.Scale().cpiOf(record.dpiX());
    row["color"] = hexColour(record);
    return row;
}

void printStage(const CTessarinMouseDevice& mouse, int n) {
    const DpiStageRecord record = mouse.Stages().stage(n);
    // One line per stage: '*' for the active one, on or off for cycle membership, then resolution,
    // raw step and colour.
    printOut("%c %d  %-3s  %5u cpi  (step %3u)  %s\n", mouse.Stages().active() == n ? '*' : ' ', n,
             record.enabled != 0 ? "on" : "off", mouse.Scale().cpiOf(record.dpiX()),
             unsigned{record.dpiX()}, hexColour(record).c_str());
}

void showStages(Context& context, const CTessarinMouseDevice& mouse) {
    const mouse::StepScale scale = mouse.Scale();
    if (context.json) {
        Json::Value root;
        root["activeStage"] = mouse.Stages().active();
        root["lowestCpi"] = scale.lowestResolution();
        root["highestCpi"] = scale.highestResolution();
        Json::Value stages(Json::arrayValue);
        // JSON lists all kMouseStageCount stages under "stages", along with the active stage and
        // the scale's lowest and highest resolutions.
        for (int n = 0; n < static_cast<int>(kMouseStageCount); ++n)
            stages.append(stageJson(mouse, n));
        root["stages"] = stages;
        printJson(root);
        return;
    }
    for (int n = 0; n < static_cast<int>(kMouseStageCount); ++n)
        printStage(mouse, n);
    printOut("resolutions %u to %u cpi; * marks the active stage\n",
             unsigned{scale.lowestResolution()}, scale.highestResolution());
}

// The change's write: 0 when it went through, else 1 with one line.
int finishChange(MouseSession& session, const MouseChange& change, const std::string& what) {
    // A result other than Done means the device refused the change, so no write is awaited. Only
    // after Done does the write ticket run to its end.
    if (change.result != mouse::StageResult::Done) {
        printError(what + ": " + mouse::stageResultText(change.result));
        return 1;
    }
    const int result = session.wait(change.write);
    // kResultProfileNotSaved is told apart from other failures: the mouse took the change, but the
    // profile file was not saved.
    if (result == kResultProfileNotSaved) {
        printError("the mouse took " + what + ", but the profile file could not be saved");
        return 1;
    }
    if (result != kResultOk) {
        // The profile took the change first, as on the page; the next write carries it along.
        printError(what + " was not written to the mouse: " + resultMessage("mouse", result));
        return 1;
    }
    return 0;
}

int runDpi(Context& context, const DpiRequest& request) {
    std::array<std::uint8_t, 3> colour{};
    // The colour is parsed before the mouse is attached, so a bad RRGGBB exits 2 without opening
    // the device. Device and write failures exit 1.
    if (request.action == DpiAction::Colour && !parseColour(request.value, colour)) {
        printError("color takes RRGGBB in hexadecimal, not \"" + request.value + "\"");
        return 2;
    }
    MouseSession session(context);
    if (!session.attach())
        return 1;
    CTessarinMouseDevice& mouse = session.mouse();
    if (request.action == DpiAction::Show) {
        showStages(context, mouse);
        return 0;
    }

    const std::string stage = "stage " + std::to_string(request.stage);
    MouseChange change;
    std::string what;
    switch (request.action) {
        case DpiAction::Set: {
            const mouse::StepScale scale = mouse.Scale();
            what = stage + " at " + std::to_string(request.cpi) + " cpi";
            // A resolution the sensor does not reach is refused rather than moved to its edge.
            if (scale.known() && (request.cpi < scale.lowestResolution() ||
                                  request.cpi > scale.highestResolution())) {
                printError(what + ": the mouse takes " + std::to_string(scale.lowestResolution()) +
                           " to " + std::to_string(scale.highestResolution()) + " cpi");
                return 1;
            }
            change = mouse.SetStageResolution(request.stage, request.cpi);
            break;
        }
        case DpiAction::Active:
            what = stage + " as the active stage";
            change = mouse.SetActiveStage(request.stage);
            break;
        case DpiAction::Enable:
            what = stage + (request.value == "on" ? " in the cycle" : " out of the cycle");
            change = mouse.SetStageEnabled(request.stage, request.value == "on");
            break;
        case DpiAction::Colour:
            what = stage + "'s colour";
            change = mouse.SetStageColour(request.stage, colour[0], colour[1], colour[2]);
            break;
        // Show has already returned above; this case only covers the enum in the switch.
        case DpiAction::Show:
            break;
    }
    if (const int failed = finishChange(session, change, what); failed != 0)
        return failed;
    // After a successful change, only the changed stage is printed, read back from the device's
    // copy.
    if (context.json)
        printJson(stageJson(mouse, request.stage));
    else
        printStage(mouse, request.stage);
    return 0;
}

// settings mouse: request empty for show.
int runMouseSettings(Context& context, const std::optional<int>& reportRate) {
    // The rate is validated before attaching, against 0 to kReportRateCount - 1, and an
    // out-of-range value exits 2.
    if (reportRate && !mouse::validReportRate(*reportRate)) {
        printError("PollingRate takes 0 to " + std::to_string(mouse::kReportRateCount - 1) + "; " +
                   std::to_string(*reportRate) + " is out of range");
        return 2;
    }
    MouseSession session(context);
    if (!session.attach())
        return 1;
    CTessarinMouseDevice& mouse = session.mouse();
    if (reportRate) {
        const MouseChange change = mouse.SetReportRate(*reportRate);
        if (const int failed = finishChange(session, change, "PollingRate"); failed != 0)
            return failed;
    }
    if (context.json) {
        Json::Value row;
        row["name"] = "PollingRate";
        // The printed value is read back from the device after any change. JSON output is an array
        // holding one row with name, value, min and max.
        row["value"] = mouse.ReportRate();
        row["min"] = 0;
        row["max"] = mouse::kReportRateCount - 1;
        Json::Value out(Json::arrayValue);
        out.append(row);
        printJson(out);
    } else {
        printOut("%-12s %3d  (0-%d)\n", "PollingRate", mouse.ReportRate(),
                 mouse::kReportRateCount - 1);
    }
    return 0;
}

// Adds the required STAGE positional, read as decimal, and returns the same command so callers can
// add options or a callback to it.
CLI::App* stageArgument(CLI::App* command, DpiRequest& request) {
    command->add_option("STAGE", request.stage, "The stage, 0-4")
        ->required()
        ->transform(decimalNumber());
    return command;
}

}  // namespace

void addDpiCommand(CLI::App& app, Command& chosen) {
    CLI::App* dpi = app.add_subcommand("dpi", "The mouse's sensitivity stages");
    dpi->require_subcommand(1);
    CLI::App* mouse = dpi->add_subcommand("mouse", "The mouse's five sensitivity stages");
    mouse->require_subcommand(1);

    // Every dpi mouse subcommand writes into this one DpiRequest. choose builds a parse callback
    // that records the action and stores a Command that runs runDpi on the shared request.
    auto request = std::make_shared<DpiRequest>();
    const auto choose = [&chosen, request](DpiAction action) {
        return [&chosen, request, action] {
            request->action = action;
            chosen = [request](Context& context) { return runDpi(context, *request); };
        };
    };
    mouse->add_subcommand("show", "Each stage's resolution, colour and cycle membership")
        ->callback(choose(DpiAction::Show));

    CLI::App* set =
        stageArgument(mouse->add_subcommand("set",
                                            "Set a stage's resolution (stored as the nearest step "
                                            "at or below it)"),
                      *request);
    set->add_option("CPI", request->cpi, "Counts per inch")->required()->transform(decimalNumber());
    set->callback(choose(DpiAction::Set));

    stageArgument(mouse->add_subcommand("active", "Make a stage in the cycle the active one"),
                  *request)
        ->callback(choose(DpiAction::Active));

    CLI::App* enable = stageArgument(
        mouse->add_subcommand("enable", "Put a stage in the cycle or take it out"), *request);
    enable->add_option("STATE", request->value, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
    enable->callback(choose(DpiAction::Enable));

    CLI::App* colour =
        stageArgument(mouse->add_subcommand("color", "Set a stage's indicator colour"), *request);
    colour->add_option("RRGGBB", request->value, "The colour in hexadecimal")->required();
    colour->callback(choose(DpiAction::Colour));
}

void addSettingsMouseCommand(CLI::App& settings, Command& chosen) {
    CLI::App* mouse = settings.add_subcommand("mouse", "The mouse's report rate");
    mouse->require_subcommand(1);
    mouse->add_subcommand("show", "The report-rate stage")->callback([&chosen] {
        chosen = [](Context& context) { return runMouseSettings(context, std::nullopt); };
    });
    CLI::App* set = mouse->add_subcommand("set",
                                          "Change the report-rate stage in the profile "
                                          "and on the mouse");
    // Shared so that the Command stored by the callback can still read VALUE after this function
    // returns.
    auto value = std::make_shared<int>(0);
    // The name is only checked: the report rate is the one setting of the mouse here.
    set->add_option("NAME", "The setting: PollingRate")
        ->required()
        ->check(CLI::IsMember({"PollingRate"}, CLI::ignore_case));
    set->add_option("VALUE", *value, "The report-rate stage, 0-4")
        ->required()
        ->transform(decimalNumber());
    set->callback([&chosen, value] {
        // show passes nullopt, while set always passes the parsed stage as the optional's value.
        chosen = [value](Context& context) { return runMouseSettings(context, *value); };
    });
}

}  // namespace qm::cli
