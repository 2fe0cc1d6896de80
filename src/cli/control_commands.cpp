// The commands that talk to the running app through its control socket.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/languages.h"
#include "commands.h"
#include "control/control_client.h"
#include "control/control_protocol.h"

namespace qm::cli {
namespace {

using control::ControlClient;

// An explicit controlPath in the context takes precedence; when it is empty, the path comes from
// socketPathFromEnvironment.
std::string socketPath(const Context& context) {
    return context.controlPath.empty() ? control::socketPathFromEnvironment() : context.controlPath;
}

// ENOENT (no socket file at the path) and ECONNREFUSED (a socket with no listener) both mean no
// app is running. Any other errno is a real failure and is reported with its strerror text.
bool noAppServes(int error) {
    return error == ENOENT || error == ECONNREFUSED;
}

// Connects to the app; prints why not and returns false when no app can be reached.
bool connectApp(const Context& context, ControlClient& client) {
    const std::string path = socketPath(context);
    // connect returns 0 on success, else an errno value that strerror can describe.
    const int error = client.connect(path);
    if (error == 0)
        return true;
    if (noAppServes(error))
        printError(control::kNoAppMessage);
    else
        printError("cannot reach the app at " + path + ": " + std::strerror(error));
    return false;
}

// The language that choice names: an index of names, else a name as matchLanguage finds it;
// -1 when none.
int resolveLanguage(const std::vector<std::string>& names, const std::string& choice) {
    // At most four digits keeps stoul far from overflow. "1" is read as an index, while "12345",
    // an empty choice or "en" go to matchLanguage as names.
    const bool digits = !choice.empty() && choice.size() <= 4 &&
                        choice.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        const std::size_t index = std::stoul(choice);
        // An index past the list does not fall back to a name: "5" with two names gives -1.
        return index < names.size() ? static_cast<int>(index) : -1;
    }
    return control::matchLanguage(names, choice);
}

// "unknown language "xx" (zh_CN, en_US or 0 to 1)", on one line whatever choice holds.
std::string unknownLanguage(const std::vector<std::string>& names, std::string choice) {
    // Control characters become '?' so the message stays on one line: "en\n" prints as "en?".
    for (char& c : choice) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    // This branch also keeps names.size() - 1 from wrapping around to a huge unsigned value in the
    // range text below.
    if (names.empty())
        return "unknown language \"" + choice + "\" (the app offers none)";
    std::string known;
    for (const std::string& name : names)
        known += (known.empty() ? "" : ", ") + name;
    return "unknown language \"" + choice + "\" (" + known + " or 0 to " +
           std::to_string(names.size() - 1) + ")";
}

// JSON output is the encoded state plus "running". Text output is one line per language with its
// index, and a '*' on the current one; a current of -1 stars none.
void printLanguages(const Context& context, const control::LanguageState& state, bool running) {
    if (context.json) {
        Json::Value out = control::encodeLanguageState(state);
        out["running"] = running;
        printJson(out);
        return;
    }
    for (std::size_t i = 0; i < state.names.size(); ++i)
        std::printf("%c %zu %s\n", static_cast<int>(i) == state.current ? '*' : ' ', i,
                    state.names[i].c_str());
}

void printSwitched(const Context& context, const control::LanguageState& state, bool running) {
    if (context.json) {
        printLanguages(context, state, running);
        return;
    }
    // A negative current means no language is selected, so "none" is printed instead of indexing
    // names.
    const std::string name =
        state.current >= 0 ? state.names[static_cast<std::size_t>(state.current)] : "none";
    if (running)
        std::printf("language: %s\n", name.c_str());
    else
        std::printf("language: %s (stored; the app starts with it next time)\n", name.c_str());
}

// No app runs: the installed languages and the stored choice in settings.json.
int runStoredLanguage(Context& context, const std::optional<std::string>& choice) {
    // Exit codes: 1 when nothing is installed or the write fails, 2 for an unknown choice, 0
    // otherwise. names is filled from list() in order, so a resolved index also indexes list()
    // below.
    app::Languages languages = app::Languages::Installed();
    control::LanguageState state;
    for (const app::LanguageEntry& entry : languages.list())
        state.names.push_back(entry.name);
    if (state.names.empty()) {
        printError("no interface language is installed");
        return 1;
    }
    // The stored index is read with the system messages locale, which ReadLanguageIndex takes as
    // its argument.
    state.current = languages.ReadLanguageIndex(app::SystemMessagesLocale());
    if (!choice) {
        printLanguages(context, state, false);
        return 0;
    }
    const int index = resolveLanguage(state.names, *choice);
    if (index < 0) {
        printError(unknownLanguage(state.names, *choice));
        return 2;
    }
    // A nonzero return from WriteLanguageId is treated as failure; state.current is updated only
    // after the write succeeds.
    if (languages.WriteLanguageId(languages.list()[static_cast<std::size_t>(index)].id) != 0) {
        printError("cannot store the language in the settings file");
        return 1;
    }
    state.current = index;
    printSwitched(context, state, false);
    return 0;
}

int runHostLighting(Context& context, const std::string& state) {
    // IsMember already limits STATE at parse time; this check gives exit 2 if the function is
    // reached with anything else.
    if (state != "on" && state != "off") {
        printError("host-lighting takes on or off, not \"" + state + "\"");
        return 2;
    }
    ControlClient client;
    if (!connectApp(context, client))
        return 1;
    bool now = false;
    std::string why;
    if (!client.setHostLighting(state == "on", now, why)) {
        printError("host lighting control not changed: " + why);
        return 1;
    }
    if (context.json) {
        Json::Value out(Json::objectValue);
        out["on"] = now;
        printJson(out);
    } else {
        // now is the state the app reports after the change, not necessarily the one asked for.
        std::printf("host lighting control: %s\n", now ? "on" : "off");
    }
    return 0;
}

int runGameEvent(Context& context, const std::string& which, std::uint32_t wparam,
                 std::uint32_t mode) {
    // Each word maps by position to kGameEventNames, so the two arrays must stay in the same
    // order: "kill" (index 2) sends kGameEventNames[2].
    static constexpr const char* kWords[] = {"start", "end", "kill", "death"};
    control::GameEvent event;
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        if (which == kWords[i])
            event.name = control::kGameEventNames[i];
    }
    // event.name stays empty only when no word matched, which gives exit 2 before any connection
    // is made.
    if (event.name.empty()) {
        printError("game-event takes start, end, kill or death, not \"" + which + "\"");
        return 2;
    }
    event.wparam = wparam;
    // The MODE argument travels as the event's lparam.
    event.lparam = mode;
    ControlClient client;
    if (!connectApp(context, client))
        return 1;
    std::string why;
    if (!client.sendGameEvent(event, why)) {
        printError(event.name + " not sent: " + why);
        return 1;
    }
    if (context.json) {
        Json::Value out(Json::objectValue);
        out["name"] = event.name;
        out["wparam"] = event.wparam;
        out["lparam"] = event.lparam;
        printJson(out);
    } else {
        std::printf("sent %s (wparam %u, mode %u)\n", event.name.c_str(), event.wparam,
                    event.lparam);
    }
    return 0;
}

int runDevices(Context& context) {
    ControlClient client;
    if (!connectApp(context, client))
        return 1;
    std::vector<control::DeviceReportRow> rows;
    std::string why;
    if (!client.deviceReport(rows, why)) {
        printError("no device report: " + why);
        return 1;
    }
    if (context.json) {
        printJson(control::encodeDeviceReport(rows));
        return 0;
    }
    const auto& h = control::kDeviceReportHeader;
    // The header line shows the four kDeviceReportHeader values and the row count. Each row then
    // shows vendor and product as four-digit hex, and the kind as a number with its peripheral
    // name.
    std::printf("device report %d %d %d %d, %zu rows\n", h[0], h[1], h[2], h[3], rows.size());
    std::printf("%-8s %-8s %s\n", "vendor", "product", "kind");
    for (const control::DeviceReportRow& row : rows) {
        std::printf("0x%04x   0x%04x   %d (%s)\n", static_cast<unsigned>(row.vendorId),
                    static_cast<unsigned>(row.productId), row.kind,
                    peripheralName(static_cast<std::uint16_t>(row.kind)));
    }
    return 0;
}

// Connects itself instead of using connectApp, so that a missing app falls back to the stored
// setting rather than ending with an error. Other connection errors still exit 1.
int runLanguage(Context& context, const std::optional<std::string>& choice) {
    ControlClient client;
    const std::string path = socketPath(context);
    const int error = client.connect(path);
    if (noAppServes(error))
        return runStoredLanguage(context, choice);
    if (error != 0) {
        printError("cannot reach the app at " + path + ": " + std::strerror(error));
        return 1;
    }
    control::LanguageState state;
    std::string why;
    if (!client.languages(state, why)) {
        printError("no language list: " + why);
        return 1;
    }
    if (!choice) {
        printLanguages(context, state, true);
        return 0;
    }
    const int index = resolveLanguage(state.names, *choice);
    if (index < 0) {
        printError(unknownLanguage(state.names, *choice));
        return 2;
    }
    control::LanguageChoice request;
    request.index = static_cast<std::uint32_t>(index);
    // setLanguage refills state with the app's answer, which the next check compares against the
    // request.
    if (!client.setLanguage(request, state, why)) {
        printError("language not switched: " + why);
        return 1;
    }
    // The app answers with its current language; if that is not the requested index, the switch
    // did not hold.
    if (state.current != index) {
        printError("language not switched: the app could not store the choice");
        return 1;
    }
    printSwitched(context, state, true);
    return 0;
}

// What the control commands parsed.
struct ControlRequest {
    std::string hostLighting;
    std::string gameEvent;
    std::uint32_t wparam = 0;
    std::uint32_t mode = 0;
    std::string language;
};

}  // namespace

void addControlCommands(CLI::App& app, Command& chosen) {
    // A shared_ptr keeps the parsed values alive after this function returns. Options fill it
    // during parsing, and the stored Command reads it when it runs. chosen is captured by
    // reference, so it must outlive the parse.
    auto request = std::make_shared<ControlRequest>();

    CLI::App* hostLighting =
        app.add_subcommand("host-lighting", "Switch the running app's host lighting control");
    hostLighting->add_option("STATE", request->hostLighting, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
    hostLighting->callback([&chosen, request] {
        chosen = [request](Context& context) {
            return runHostLighting(context, request->hostLighting);
        };
    });

    CLI::App* gameEvent =
        app.add_subcommand("game-event", "Send the running app a game lighting event");
    gameEvent->add_option("EVENT", request->gameEvent, "start, end, kill or death")
        ->required()
        ->check(CLI::IsMember({"start", "end", "kill", "death"}));
    // decimalNumber runs before Range, so "010" is checked and stored as 10, not as octal 8.
    gameEvent->add_option("WPARAM", request->wparam, "0 (return to the mode afterwards), 1 or 2")
        ->required()
        ->transform(decimalNumber())
        ->check(CLI::Range(0u, control::kMaxGameWparam));
    gameEvent->add_option("MODE", request->mode, "The lighting mode to show")
        ->required()
        ->transform(decimalNumber())
        ->check(CLI::Range(0u, control::kMaxGameMode));
    gameEvent->callback([&chosen, request] {
        chosen = [request](Context& context) {
            return runGameEvent(context, request->gameEvent, request->wparam, request->mode);
        };
    });

    // devices takes no arguments, so runDevices already has the Command signature and is stored
    // directly.
    app.add_subcommand("devices", "The running app's device report")->callback([&chosen] {
        chosen = runDevices;
    });

    CLI::App* language = app.add_subcommand(
        "language",
        "List the interface languages, or switch to one: at once in the running app, else from "
        "its next start");
    CLI::Option* languageOption =
        language->add_option("LANGUAGE", request->language, "A name (en_US, en) or an index");
    language->callback([&chosen, request, languageOption] {
        // count() is read during parsing and captured as a bool. Without LANGUAGE the command
        // lists the languages; with one, it switches.
        const bool given = languageOption->count() > 0;
        chosen = [request, given](Context& context) {
            return runLanguage(
                context, given ? std::optional<std::string>(request->language) : std::nullopt);
        };
    });
}

}  // namespace qm::cli
