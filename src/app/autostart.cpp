/*
 * Builds, reads and writes the user's desktop autostart entry. autostartPath names the file under
 * the config home and appProgram picks the executable it starts. autostartEntry renders the entry,
 * quoting the Exec argument. isAutostartOn reads the file and checks it with autostartEnabled.
 * setAutostart removes the file, or creates its folder and writes the entry atomically, and gives
 * a reason on failure.
 */
#include "app/autostart.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace qm::app {
namespace {

bool isProgram(const std::string& path) {
    // Directories also pass X_OK, so they are ruled out separately.
    return access(path.c_str(), X_OK) == 0 && !std::filesystem::is_directory(path);
}

// An argument of a desktop entry's Exec key: quoted when it holds a reserved character.
std::string execArgument(const std::string& text) {
    // Text without a reserved character goes in bare: /usr/bin/quillmark stays as it is, while
    // /opt/my app/quillmark becomes "/opt/my app/quillmark".
    if (text.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Inside double quotes these four characters get a backslash, so a$b becomes "a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';  // a literal % is doubled
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string autostartPath() {
    const std::string config = configHome();
    return config.empty() ? std::string() : config + "/autostart/quillmark.desktop";
}

std::string appProgram() {
    const std::string folder = executableFolder();
    if (!folder.empty()) {
        for (const char* relative : {"/quillmark", "/../shell/quillmark"}) {
            const std::filesystem::path candidate =
                std::filesystem::path(folder + relative).lexically_normal();
            if (isProgram(candidate.string()))
                return candidate.string();
        }
    }
    // With no candidate found, the bare name is left to a PATH lookup when the desktop starts it.
    return "quillmark";
}

std::string autostartEntry(const std::string& program) {
    // A byte below 0x20 or DEL anywhere in the path makes the entry fall back to the bare name.
    const bool plain = std::none_of(program.begin(), program.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillmark\n"
           "Comment=Configure Quillmark gaming peripherals\n"
           "Exec=" +
           execArgument(plain && !program.empty() ? program : "quillmark") +
           " --minimized\n"
           "Icon=org.quillmark.Quillmark\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool autostartEnabled(std::string_view entry) {
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        std::string_view line = entry.substr(0, end);
        // With no newline left, the whole rest is the last line and the loop ends.
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
        // Dropping a trailing '\r' lets files with CRLF line ends compare equal.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

bool isAutostartOn() {
    const std::string path = autostartPath();
    std::string text;
    // A missing or unreadable file counts as off.
    return !path.empty() && readFile(path, text) && autostartEnabled(text);
}

bool setAutostart(bool on, std::string& why) {
    const std::string path = autostartPath();
    if (path.empty()) {
        why = "no home folder to find the autostart folder in";
        return false;
    }
    if (!on) {
        std::error_code error;
        // remove with an error_code returns false without an error for a missing file, so turning
        // off an absent entry succeeds.
        std::filesystem::remove(path, error);
        if (error) {
            why = "cannot remove " + path + ": " + error.message();
            return false;
        }
        return true;
    }
    // The path always ends in "/autostart/quillmark.desktop", so the cut leaves the autostart
    // folder.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!makeDirs(folder)) {
        why = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (!writeFileAtomic(path, autostartEntry(appProgram()))) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace qm::app
