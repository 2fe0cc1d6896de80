/*
 * Runs a program with its standard streams on pipes, so the caller can feed its input and wait in
 * one poll on its output, its errors, its exit and an optional wake descriptor. start spawns it
 * with no signal blocked and makes the parent's pipe ends non-blocking. wait drains whichever pipe
 * is ready, closes a pipe at its end, and uses a pidfd, when the kernel gives one, to learn of the
 * exit. reap records the exit status. The destructor closes the program's input, sends SIGTERM,
 * waits about a second, then sends SIGKILL.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace qm {
namespace {

// Sets fd to -1 after closing, so later calls and the fd >= 0 checks treat it as gone.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Gives -1 when the syscall is missing at build time or fails at run time; wait then learns of the
// exit from the pipes ending.
int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Reads what is there now; false at the end of the stream.
bool drain(int fd, std::vector<std::uint8_t>* bytes, std::string* text) {
    std::uint8_t buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            if (bytes != nullptr)
                bytes->insert(bytes->end(), buffer, buffer + got);
            if (text != nullptr)
                text->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // True only when the non-blocking pipe is empty for now (EAGAIN). End of stream and other
        // errors give false, and wait then closes that pipe.
        return got < 0 && errno == EAGAIN;
    }
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  std::string& error) {
    if (argv.empty()) {
        error = "no program";
        return nullptr;
    }
    int in[2], out[2], err[2];
    // Every pipe is close-on-exec. The dup2 actions give the child copies on 0, 1 and 2 without
    // the flag, and all other pipe ends close at exec.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return nullptr;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        // Each failing step closes the pipes made before it.
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does not search PATH.
    const int spawned =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    // The parent then closes the child's ends, so the parent sees end of output once the child and
    // its copies are gone.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        error = argv[0] + ": " + std::strerror(spawned);
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return nullptr;
    }
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->m_Pid = pid;
    child->m_In = in[1];
    child->m_Out = out[0];
    child->m_Err = err[0];
    // Non-blocking ends let drain stop at EAGAIN and let writeInput fail instead of blocking.
    for (int fd : {child->m_In, child->m_Out, child->m_Err})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    child->m_PidFd = pidfdOpen(pid);
    return child;
}

ChildProcess::~ChildProcess() {
    closeFd(m_In);
    // Input is closed first, so a program that exits at end of input can finish before it is
    // signalled.
    if (!m_Exited && m_Pid > 0) {
        ::kill(m_Pid, SIGTERM);
        // Up to 100 tries 10 ms apart, about one second, before the SIGKILL.
        for (int i = 0; i < 100 && !m_Exited; ++i) {
            reap(false);
            if (!m_Exited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!m_Exited) {
            ::kill(m_Pid, SIGKILL);
            reap(true);
        }
    }
    closeFd(m_Out);
    closeFd(m_Err);
    closeFd(m_PidFd);
}

void ChildProcess::reap(bool block) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(m_Pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    // With WNOHANG a running child gives 0, and m_Exited stays false.
    if (got != m_Pid)
        return;
    m_Exited = true;
    // A death by signal is recorded as 128 plus the signal: SIGTERM (15) gives 143.
    m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::writeInput(std::span<const std::uint8_t> bytes) {
    if (m_In < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(m_In, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // On a full non-blocking pipe, write fails with EAGAIN and this returns false instead of
        // waiting; part of bytes may already have been sent.
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

ChildProcess::Event ChildProcess::wait(std::vector<std::uint8_t>& out, std::string& err,
                                       int wakeFd) {
    if (m_Exited)
        return Event::Exited;
    for (;;) {
        pollfd entries[4];
        nfds_t count = 0;
        // 99 marks a source not polled this round; indexes follow the order in which live
        // descriptors are added.
        const nfds_t outAt = m_Out >= 0 ? count : 99;
        if (m_Out >= 0)
            entries[count++] = {m_Out, POLLIN, 0};
        const nfds_t errAt = m_Err >= 0 ? count : 99;
        if (m_Err >= 0)
            entries[count++] = {m_Err, POLLIN, 0};
        const nfds_t pidAt = m_PidFd >= 0 ? count : 99;
        if (m_PidFd >= 0)
            entries[count++] = {m_PidFd, POLLIN, 0};
        const nfds_t wakeAt = wakeFd >= 0 ? count : 99;
        if (wakeFd >= 0)
            entries[count++] = {wakeFd, POLLIN, 0};
        // With no pipes left and no pidfd, nothing else can report the exit, so it blocks in reap.
        if (count == 0 || (m_Out < 0 && m_Err < 0 && m_PidFd < 0)) {
            // Both pipes ended and no pidfd: the program is ending.
            reap(true);
            return Event::Exited;
        }
        if (::poll(entries, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Event::Failed;
        }
        bool output = false;
        if (outAt != 99 && entries[outAt].revents != 0) {
            const std::size_t before = out.size();
            if (!drain(m_Out, &out, nullptr))
                closeFd(m_Out);
            // Output counts only if bytes arrived; a pipe that just reached its end is closed
            // without that.
            output |= out.size() > before;
        }
        if (errAt != 99 && entries[errAt].revents != 0) {
            const std::size_t before = err.size();
            if (!drain(m_Err, nullptr, &err))
                closeFd(m_Err);
            output |= err.size() > before;
        }
        // Output is returned before the exit and wake checks, so an exit in the same round is
        // reported by a later call.
        if (output)
            return Event::Output;
        if (pidAt != 99 && entries[pidAt].revents != 0) {
            // Exited: what it wrote before is still in the pipes.
            if (m_Out >= 0)
                drain(m_Out, &out, nullptr);
            if (m_Err >= 0)
                drain(m_Err, nullptr, &err);
            reap(true);
            // The pipes are drained once more after the exit; Output is returned when out or err
            // holds anything, and the next call returns Exited because m_Exited is now set.
            return out.empty() && err.empty() ? Event::Exited : Event::Output;
        }
        // Woken is returned only when no output or exit was found in this round.
        if (wakeAt != 99 && entries[wakeAt].revents != 0)
            return Event::Woken;
        // Reached when both pipes ended in this round and there is no pidfd: the exit is waited
        // for here.
        if (m_Out < 0 && m_Err < 0 && m_PidFd < 0) {
            reap(true);
            return Event::Exited;
        }
    }
}

}  // namespace qm
