// The desktop's own keyboard or mouse settings program: chosen from the desktop the session names
// (XDG_CURRENT_DESKTOP) first, then any known one installed, so that a page can hide its button
// where there is none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct DesktopSettingsProgram {
    std::string path;  // the program found on PATH
    std::vector<std::string> arguments;
};

// desktops: XDG_CURRENT_DESKTOP (colon-separated, e.g. "ubuntu:GNOME", "KDE"); searchPath: PATH.
// GNOME: gnome-control-center keyboard|mouse; KDE: systemsettings kcm_keyboard|kcm_mouse (then
// Cinnamon, MATE, Xfce). Nothing when no such program is installed.
std::optional<DesktopSettingsProgram> findDesktopSettings(bool mouse, std::string_view desktops,
                                                          std::string_view searchPath);
// The same for this session's environment.
std::optional<DesktopSettingsProgram> findDesktopSettings(bool mouse);

}  // namespace qm
