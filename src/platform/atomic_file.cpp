#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::string temp = path + ".tmpXXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        tracef("file: cannot create a temporary file for %s (%s)", path.c_str(),
               std::strerror(errno));
        return false;
    }
    fchmod(fd, 0644);
    bool ok = writeAll(fd, content) && fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok) {
        tracef("file: write of %s failed (%s)", path.c_str(), std::strerror(savedErrno));
        ::unlink(temp.c_str());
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
