/*
 * Finds per-user folders from the environment, falling back to the home folder taken from HOME or
 * the password database, and creates folder chains. Only absolute environment values are used; a
 * relative one is treated as unset.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qm {
namespace {

std::string home() {
    if (const char* h = std::getenv("HOME"); h != nullptr && *h == '/')
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return {};
}

std::string xdg(const char* variable, const char* fallback) {
    // XDG asks that relative values be ignored.
    if (const char* v = std::getenv(variable); v != nullptr && *v == '/')
        return v;
    std::string h = home();
    return h.empty() ? std::string() : h + "/" + fallback;
}

}  // namespace

std::string stateHome() {
    return xdg("XDG_STATE_HOME", ".local/state");
}
std::string dataHome() {
    return xdg("XDG_DATA_HOME", ".local/share");
}
std::string configHome() {
    return xdg("XDG_CONFIG_HOME", ".config");
}

std::string runtimeDir() {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v != nullptr && *v == '/')
        return v;
    // Used when XDG_RUNTIME_DIR is unset or relative; this only names the path and does not create
    // it.
    return "/tmp/quillmark-" + std::to_string(getuid());
}

std::string executableFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // A length equal to the buffer size may mean a cut-off path, so it is treated as unreadable
    // too.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    // A slash at index 0, as in "/prog", would leave an empty folder, so empty is returned.
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool makeDirs(const std::string& path, unsigned mode) {
    if (path.empty())
        return false;
    // Each prefix that ends at a '/' or at the end is made in turn: for "/a/b" that is "/a", then
    // "/a/b". Starting at 1 skips the empty prefix before the root slash.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    // EEXIST is also returned when a file is in the way, so the final stat confirms that the path
    // is a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qm
