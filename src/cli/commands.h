// The commands of quillmark-cli. Each add*Command registers a verb with its subcommands,
// arguments and help on the app; when the command line chooses one of them, its callback stores
// in chosen what runs it, to be run once the global options have set up the context.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "cli_context.h"

namespace qm::cli {

// The chosen command; returns the exit status.
using Command = std::function<int(Context&)>;

void addListCommand(CLI::App& app, Command& chosen);
void addInfoCommand(CLI::App& app, Command& chosen);
// Returns the watch subcommand, so that the caller takes SIGINT and SIGTERM over (to end the
// watch cleanly) before any thread starts.
CLI::App* addWatchCommand(CLI::App& app, Command& chosen);
void addProfileCommand(CLI::App& app, Command& chosen);
void addKeysCommand(CLI::App& app, Command& chosen);
void addMacroCommand(CLI::App& app, Command& chosen);
void addSettingsCommand(CLI::App& app, Command& chosen);
// headset show | eq | mic | monitor | voice.
void addHeadsetCommand(CLI::App& app, Command& chosen);
// lighting headset set: under the lighting command.
void addLightingHeadsetCommand(CLI::App& lighting, Command& chosen);
// lighting mouse|mousepad show|set: under the lighting command.
void addLightingMouseCommands(CLI::App& lighting, Command& chosen);
// settings mouse: the mouse's report rate, under "settings".
void addSettingsMouseCommand(CLI::App& settings, Command& chosen);
// dpi mouse: the mouse's sensitivity stages.
void addDpiCommand(CLI::App& app, Command& chosen);
// recoil mouse: the mouse's recoil patterns, their files and their write.
void addRecoilCommand(CLI::App& app, Command& chosen);
// lighting run; returns the run subcommand, so that the caller takes SIGINT and SIGTERM over
// before any thread starts (Ctrl-C ends the run with its figures).
CLI::App* addLightingCommand(CLI::App& app, Command& chosen);
// lighting keyboard: the keyboard's on-board lighting and custom colours, under "lighting".
void addLightingKeyboardCommand(CLI::App& lighting, Command& chosen);
// host-lighting, game-event, devices and language: the running app, through its control socket.
void addControlCommands(CLI::App& app, Command& chosen);

// update check, update download: the update service.
void addUpdateCommand(CLI::App& app, Command& chosen);
// autostart [on|off]: the desktop's autostart entry for the app.
void addAutostartCommand(CLI::App& app, Command& chosen);

// sdk-server; returns the subcommand, so that the caller takes SIGINT and SIGTERM over before
// any thread starts.
CLI::App* addSdkServerCommand(CLI::App& app, Command& chosen);

// Thread-safe: ends the watch in progress, or the next one at its start.
void requestWatchStop();
// Thread-safe: ends the SDK server in progress, or the next one at its start.
void requestSdkServerStop();

// A whole number written in decimal, for transform(): refuses every form but [-]digits and drops
// leading zeros, since CLI11 alone reads 010 as octal 8, 0x10 as 16 and refuses 09.
CLI::Validator decimalNumber();

}  // namespace qm::cli
