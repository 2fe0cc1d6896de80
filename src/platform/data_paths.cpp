#include "platform/data_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/paths.h"

namespace qm {
namespace {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Whether path lies inside folder (both absolute, without "." or ".." parts).
bool isInside(const std::string& path, const std::string& folder) {
    const std::string prefix = withSlash(folder);
    return path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string shippedDataFolder() {
    if (const char* env = std::getenv("QUILLMARK_DATA_DIR"); env != nullptr && *env != '\0')
        return withSlash(env);
    std::error_code error;
    const std::string program = executableFolder();
#if defined(QM_BUILD_DIR) && defined(QM_SOURCE_DATA_DIR)
    // A program of the build tree uses the data of its source tree; an installed one never does,
    // even when that tree is still there.
    if (!program.empty() &&
        isInside(program, std::filesystem::weakly_canonical(QM_BUILD_DIR, error).string()) &&
        std::filesystem::is_directory(QM_SOURCE_DATA_DIR "/DefaultData", error))
        return withSlash(QM_SOURCE_DATA_DIR);
#endif
#ifdef QM_INSTALL_DATA_RELATIVE
    // Installed: the data beside the programs' bin/ folder, wherever the prefix was put.
    if (!program.empty()) {
        const std::filesystem::path beside =
            (std::filesystem::path(program) / QM_INSTALL_DATA_RELATIVE).lexically_normal();
        if (std::filesystem::is_directory(beside / "DefaultData", error))
            return withSlash(beside.string());
    }
#endif
#ifdef QM_INSTALL_DATA_DIR
    return withSlash(QM_INSTALL_DATA_DIR);
#else
    return "/usr/share/quillmark/";
#endif
}

std::string defaultDataFolder() {
    return shippedDataFolder() + "DefaultData/";
}

std::string productDataFolder() {
    return withSlash(dataHome()) + "Quillmark/";
}

}  // namespace qm
