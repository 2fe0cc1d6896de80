// One process talks to a peripheral at a time: a hidraw node hands every input report to every
// process that has it open, so two programs exchanging commands with one peripheral would read
// each other's answers. Whoever opens a peripheral's command interface holds an advisory lock
// (flock) on a file named after it under $XDG_RUNTIME_DIR/quillmark/locks/; the file says who
// holds it. The kernel drops the lock with the last descriptor, so a crashed holder leaves none.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qm {

// How long an open waits for a peripheral another process holds.
inline constexpr std::chrono::milliseconds kPeripheralLockWait{3000};

// Who holds a lock, as its holder wrote it; pid 0 when it could not be read.
struct LockHolder {
    pid_t pid = 0;
    std::string program;
    // "quillmark-cli (pid 1234)", or "another program" when unknown.
    std::string describe() const;
};

// The folder of the lock files.
std::string peripheralLockDir();
// A lock file name for key (a node path, a bus and path): the characters that are not safe in a
// file name become '_'; a key too long for a file name is shortened with a hash of it.
std::string peripheralLockName(std::string_view key);

class PeripheralLock {
public:
    PeripheralLock() = default;
    ~PeripheralLock() { release(); }
    PeripheralLock(PeripheralLock&& other) noexcept;
    PeripheralLock& operator=(PeripheralLock&& other) noexcept;
    PeripheralLock(const PeripheralLock&) = delete;
    PeripheralLock& operator=(const PeripheralLock&) = delete;

    // Takes the lock named name in dir (created when missing), trying again on clock until wait
    // has passed. Returns 0, EBUSY with holder filled when another holds it all along, or the
    // errno value of a file that cannot be made. A held lock is released first.
    int acquire(const std::string& dir, const std::string& name, Clock& clock, Clock::duration wait,
                LockHolder* holder = nullptr);
    void release();
    bool held() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

}  // namespace qm
