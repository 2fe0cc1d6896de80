/*
 * Keeps one process per peripheral by taking flock on a lock file per key. acquire() opens or
 * creates the file, then tries a non-blocking exclusive lock every kRetryStep until a deadline on
 * the given clock. On success it writes "<pid> <program>" into the file; a caller that gives up
 * reads that line back into a LockHolder. release() empties the file and closes the descriptor,
 * which drops the lock, and moves hand the descriptor over, leaving the source at -1.
 */
#include "platform/peripheral_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/paths.h"

namespace qm {
namespace {

// Between two tries of a held lock.
constexpr std::chrono::milliseconds kRetryStep{50};
// Longest file name kept as it is; longer keys are cut and given a hash.
constexpr std::size_t kMaxName = 160;

// A 64-bit hash over every byte of the key, so two long keys with the same tail still get
// different names.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string programName() {
    char name[64] = {};
    if (FILE* f = std::fopen("/proc/self/comm", "re")) {
        if (std::fgets(name, sizeof name, f) == nullptr)
            name[0] = '\0';
        std::fclose(f);
    }
    std::string program(name);
    // The kernel ends comm with a newline, which is stripped here.
    while (!program.empty() && (program.back() == '\n' || program.back() == '\r'))
        program.pop_back();
    return program;
}

LockHolder readHolder(int fd) {
    LockHolder holder;
    char text[128] = {};
    // Reads at most 127 bytes from the start, so the last zero stays and sscanf sees a terminated
    // string. An empty file gives pid 0.
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return holder;
    long pid = 0;
    char program[64] = {};
    // "1234 cli" fills both fields. "1234" alone gives pid 1234 with an empty program, and a zero,
    // negative or missing pid leaves the holder unknown.
    if (std::sscanf(text, "%ld %63s", &pid, program) >= 1 && pid > 0) {
        holder.pid = static_cast<pid_t>(pid);
        holder.program = program;
    }
    return holder;
}

void writeHolder(int fd) {
    const std::string text = std::to_string(::getpid()) + " " + programName() + "\n";
    // Truncating first stops a shorter line from leaving the tail of a longer one behind.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
        // Only the waiting side's message loses the holder's name.
    }
}

}  // namespace

std::string LockHolder::describe() const {
    if (pid <= 0)
        return "another program";
    return (program.empty() ? std::string("a program") : program) + " (pid " + std::to_string(pid) +
           ")";
}

std::string peripheralLockDir() {
    return runtimeDir() + "/quillmark/locks";
}

std::string peripheralLockName(std::string_view key) {
    std::string name;
    name.reserve(key.size() + 5);
    for (char c : key) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        name += safe ? c : '_';
    }
    // Leading dots become '_', so the name is never hidden, "." or "..".
    while (!name.empty() && name.front() == '.')
        name.front() = '_';
    // A 200-character name keeps its last 160 characters and gains "-" plus 16 hex digits, 177 in
    // all before ".lock".
    if (name.size() > kMaxName) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(fnv1a(key)));
        name = name.substr(name.size() - kMaxName) + hash;
    }
    return name + ".lock";
}

PeripheralLock::PeripheralLock(PeripheralLock&& other) noexcept
    : m_Fd(std::exchange(other.m_Fd, -1)) {}

PeripheralLock& PeripheralLock::operator=(PeripheralLock&& other) noexcept {
    if (this != &other) {
        release();
        m_Fd = std::exchange(other.m_Fd, -1);
    }
    return *this;
}

int PeripheralLock::acquire(const std::string& dir, const std::string& name, Clock& clock,
                            Clock::duration wait, LockHolder* holder) {
    // Releasing first means a failed acquire leaves this object holding nothing.
    release();
    makeDirs(dir);
    const std::string path = dir + "/" + name;
    // O_NOFOLLOW makes open fail on a symbolic link at the lock path.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    const Clock::time_point deadline = clock.now() + wait;
    for (;;) {
        // LOCK_NB returns at once when the lock is held, so the wait is timed by clock rather than
        // blocked in the kernel.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue;
        // The holder is read while fd is still open. EWOULDBLOCK at the deadline is reported as
        // EBUSY.
        if (error != EWOULDBLOCK || clock.now() >= deadline) {
            if (holder != nullptr)
                *holder = readHolder(fd);
            ::close(fd);
            return error == EWOULDBLOCK ? EBUSY : error;
        }
        clock.sleepFor(kRetryStep);
    }
    writeHolder(fd);
    m_Fd = fd;
    return 0;
}

void PeripheralLock::release() {
    if (m_Fd < 0)
        return;
    // The file stays: removing it would race with a process that opened it and waits on it.
    if (::ftruncate(m_Fd, 0) != 0) {
        // The next holder writes over it.
    }
    ::close(m_Fd);
    m_Fd = -1;
}

}  // namespace qm
