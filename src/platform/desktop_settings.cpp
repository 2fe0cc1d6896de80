#include "platform/desktop_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qm {
namespace {

struct Candidate {
    const char* desktop;  // as XDG_CURRENT_DESKTOP names it, upper case
    const char* program;
    const char* keyboard;  // one argument, or none
    const char* mouse;
};

// The single-purpose programs serve only their own kind (an empty argument pair marks the kind
// they do not serve).
constexpr Candidate kCandidates[] = {
    {"GNOME", "gnome-control-center", "keyboard", "mouse"},
    {"KDE", "systemsettings", "kcm_keyboard", "kcm_mouse"},
    {"KDE", "systemsettings5", "kcm_keyboard", "kcm_mouse"},
    {"X-CINNAMON", "cinnamon-settings", "keyboard", "mouse"},
    {"MATE", "mate-keyboard-properties", "", nullptr},
    {"MATE", "mate-mouse-properties", nullptr, ""},
    {"XFCE", "xfce4-keyboard-settings", "", nullptr},
    {"XFCE", "xfce4-mouse-settings", nullptr, ""},
};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool namesDesktop(std::string_view desktops, const char* desktop) {
    const std::string all = upper(desktops);
    std::size_t at = 0;
    while (at <= all.size()) {
        const std::size_t end = std::min(all.find(':', at), all.size());
        if (all.compare(at, end - at, desktop) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

std::string onPath(std::string_view program, std::string_view searchPath) {
    std::size_t at = 0;
    while (at <= searchPath.size()) {
        const std::size_t end = std::min(searchPath.find(':', at), searchPath.size());
        const std::string_view folder = searchPath.substr(at, end - at);
        if (!folder.empty()) {
            std::string path = std::string(folder) + "/" + std::string(program);
            if (::access(path.c_str(), X_OK) == 0)
                return path;
        }
        at = end + 1;
    }
    return {};
}

}  // namespace

std::optional<DesktopSettingsProgram> findDesktopSettings(bool mouse, std::string_view desktops,
                                                          std::string_view searchPath) {
    // The session's own desktop first, then whatever else is installed.
    for (const bool own : {true, false}) {
        for (const Candidate& candidate : kCandidates) {
            if (namesDesktop(desktops, candidate.desktop) != own)
                continue;
            const char* argument = mouse ? candidate.mouse : candidate.keyboard;
            if (argument == nullptr)
                continue;
            std::string path = onPath(candidate.program, searchPath);
            if (path.empty())
                continue;
            DesktopSettingsProgram found{std::move(path), {}};
            if (*argument != '\0')
                found.arguments.emplace_back(argument);
            return found;
        }
    }
    return std::nullopt;
}

std::optional<DesktopSettingsProgram> findDesktopSettings(bool mouse) {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    const char* path = std::getenv("PATH");
    return findDesktopSettings(mouse, desktops != nullptr ? desktops : "",
                               path != nullptr ? path : "");
}

}  // namespace qm
