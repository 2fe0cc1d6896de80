// A program started with its standard input, output and error as pipes, and its exit seen as it
// happens (a pidfd in the same poll as the pipes; without one, the end of both output pipes).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm {

class ChildProcess {
public:
    // Starts argv[0] (a path) with argv; null with the reason in error.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               std::string& error);
    // Ends a program still running (SIGTERM, SIGKILL after a second) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Thread-safe with wait: writes bytes to its stdin without blocking; false when the pipe is
    // full or closed (nothing of bytes is kept then, or the rest is dropped).
    bool writeInput(std::span<const std::uint8_t> bytes);

    enum class Event { Output, Exited, Woken, Failed };
    // Waits for stdout bytes (appended to out), stderr text (appended to err), the program's
    // exit, or wakeFd (an eventfd, or -1) becoming readable.
    Event wait(std::vector<std::uint8_t>& out, std::string& err, int wakeFd);
    // After Exited: the exit status, or 128 + the signal that ended it.
    int exitStatus() const { return m_Status; }
    pid_t pid() const { return m_Pid; }

private:
    ChildProcess() = default;
    void reap(bool block);

    pid_t m_Pid = -1;
    int m_In = -1;
    int m_Out = -1;
    int m_Err = -1;
    int m_PidFd = -1;
    bool m_Exited = false;
    int m_Status = -1;
};

}  // namespace qm
