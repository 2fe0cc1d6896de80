#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/trace.h"

namespace qm {
namespace {

bool writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::mutex g_FailureLock;
std::function<bool(const std::string&)> g_ReadFailure;
std::function<bool(const std::string&)> g_WriteFailure;

bool injectedReadFailure(const std::string& path) {
    std::lock_guard lock(g_FailureLock);
    return g_ReadFailure && g_ReadFailure(path);
}

bool injectedWriteFailure(const std::string& path) {
    std::lock_guard lock(g_FailureLock);
    return g_WriteFailure && g_WriteFailure(path);
}

// Makes the rename itself durable: without it a power cut may bring back the old name.
void syncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    ::close(fd);
}

// Temporary files are "<name>.tmpXXXXXX" (mkstemp's six letters and digits).
constexpr std::string_view kTempInfix = ".tmp";
constexpr std::size_t kTempSuffixLength = 6;

bool isTemporaryOf(std::string_view entry, std::string_view base) {
    if (entry.size() != base.size() + kTempInfix.size() + kTempSuffixLength ||
        entry.substr(0, base.size()) != base ||
        entry.substr(base.size(), kTempInfix.size()) != kTempInfix)
        return false;
    for (char c : entry.substr(base.size() + kTempInfix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A writer holds an flock on its temporary file until the rename: one that nobody holds was left
// by a writer that died (a crash, a kill, a power cut) and is removed, so such files never pile
// up. A live writer's file is never touched.
void removeStaleTemporaries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(entry->d_name, base))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            tracef("file: removed %s/%s, left by a write that did not finish", folder.c_str(),
                   entry->d_name);
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file for path, locked. Its name is checked after the lock is taken: a cleaner
// that found it before the lock may have removed it, and then another is made.
int createTemporary(const std::string& path, std::string& temp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = path + std::string(kTempInfix) + "XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

ScopedReadFailure::ScopedReadFailure(std::function<bool(const std::string& path)> fails) {
    std::lock_guard lock(g_FailureLock);
    g_ReadFailure = std::move(fails);
}

ScopedReadFailure::~ScopedReadFailure() {
    std::lock_guard lock(g_FailureLock);
    g_ReadFailure = nullptr;
}

ScopedWriteFailure::ScopedWriteFailure(std::function<bool(const std::string& path)> fails) {
    std::lock_guard lock(g_FailureLock);
    g_WriteFailure = std::move(fails);
}

ScopedWriteFailure::~ScopedWriteFailure() {
    std::lock_guard lock(g_FailureLock);
    g_WriteFailure = nullptr;
}

bool writeFileAtomic(const std::string& path, std::string_view content) {
    if (injectedWriteFailure(path)) {
        tracef("file: write of %s failed (%s)", path.c_str(), std::strerror(ENOSPC));
        errno = ENOSPC;
        return false;
    }
    removeStaleTemporaries(path);
    std::string temp;
    const int fd = createTemporary(path, temp);
    if (fd < 0) {
        tracef("file: cannot create a temporary file for %s (%s)", path.c_str(),
               std::strerror(errno));
        return false;
    }
    fchmod(fd, 0644);
    bool ok = writeAll(fd, content) && fsync(fd) == 0;
    int savedErrno = errno;
    // Renamed while still locked, so that no cleaner takes it for a dead writer's file.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    ::close(fd);
    if (!ok) {
        tracef("file: write of %s failed (%s)", path.c_str(), std::strerror(savedErrno));
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool readFile(const std::string& path, std::string& content) {
    content.clear();
    if (injectedReadFailure(path)) {
        errno = EIO;
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

std::string keepAside(const std::string& path) {
    std::string target = path + ".bad";
    struct stat st {};
    for (int n = 1; ::stat(target.c_str(), &st) == 0; ++n)
        target = path + ".bad." + std::to_string(n);
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        tracef("file: cannot keep %s aside (%s)", path.c_str(), std::strerror(errno));
        return {};
    }
    trace("file: kept unreadable " + path + " as " + target);
    return target;
}

}  // namespace qm
