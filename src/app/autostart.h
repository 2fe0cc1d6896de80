// Starting the app with the desktop: the user's XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/quillmark.desktop, which starts it minimized into the tray.
#pragma once

#include <string>
#include <string_view>

namespace qm::app {

// $XDG_CONFIG_HOME/autostart/quillmark.desktop; empty when there is no home to be found.
std::string autostartPath();

// The app's program for the entry: "quillmark" beside the running program when it is there (the
// app itself, or an installed quillmark-cli), else the one of the build tree, else "quillmark"
// from PATH.
std::string appProgram();

// The entry's text, starting program with --minimized (quoted as the Exec key needs; "quillmark"
// from PATH for a program whose path holds a control character, which no entry can hold).
std::string autostartEntry(const std::string& program);

// Whether an entry's text has the desktop start the program: true unless a line switches it off.
bool autostartEnabled(std::string_view entry);

// Whether the desktop starts the app: the entry exists and is not switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false, as desktops' own settings write it).
bool isAutostartOn();

// Writes the entry (atomically, replacing one switched off) or removes it. False with why when
// that failed; turning off what is off succeeds.
bool setAutostart(bool on, std::string& why);

}  // namespace qm::app
