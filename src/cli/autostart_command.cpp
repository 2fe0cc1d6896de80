// quillmark-cli autostart [on|off]: whether the desktop starts the app, minimized into the tray,
// when the user logs in.
#include <cstdio>
#include <memory>
#include <string>

#include "app/autostart.h"
#include "commands.h"

namespace qm::cli {
namespace {

// With --json the output is an object holding the boolean "autostart" and the file "path";
// otherwise one line such as "on (PATH)".
int showAutostart(const Context& context) {
    const bool on = app::isAutostartOn();
    if (context.json) {
        Json::Value out;
        out["autostart"] = on;
        out["path"] = app::autostartPath();
        printJson(out);
    } else {
        std::printf("%s (%s)\n", on ? "on" : "off", app::autostartPath().c_str());
    }
    return 0;
}

}  // namespace

void addAutostartCommand(CLI::App& app, Command& chosen) {
    CLI::App* autostart = app.add_subcommand(
        "autostart",
        "Start the app minimized with the desktop: on writes "
        "$XDG_CONFIG_HOME/autostart/quillmark.desktop, off removes it; alone: the state");
    // Shared so that the string the option fills during parsing stays alive for the command
    // lambda, which runs after this function has returned.
    auto state = std::make_shared<std::string>();
    autostart->add_option("state", *state, "on or off")->check(CLI::IsMember({"on", "off"}));
    autostart->callback([&chosen, state] {
        // The callback only records the command in chosen; the caller decides when it runs.
        chosen = [state](Context& context) {
            if (state->empty())
                return showAutostart(context);
            std::string why;
            // A failed change prints why and exits with 1; a successful one falls through to print
            // the new state, as a bare query would.
            if (!app::setAutostart(*state == "on", why)) {
                printError(why);
                return 1;
            }
            return showAutostart(context);
        };
    });
}

}  // namespace qm::cli
