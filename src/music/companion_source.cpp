/*
 * Runs the companion as a ChildProcess. Frames go to its input under a lock. next waits in
 * ChildProcess::wait on output, exit or a wake event, and keeps the companion's last non-empty
 * stderr line for End.message. CompanionStarter puts the program in front of its arguments, and
 * defaultProgram picks the first of three build or install paths that holds a regular file.
 */
#include <filesystem>
#include <mutex>

#include "music/level_source.h"
#include "platform/child_process.h"
#include "platform/local_socket.h"
#include "platform/paths.h"

namespace qm::music {
namespace {

class CompanionSource final : public LevelSource {
public:
    explicit CompanionSource(std::unique_ptr<ChildProcess> child) : m_Child(std::move(child)) {}

    bool send(std::span<const std::uint8_t> frame) override {
        // send may run on several threads at once; the lock keeps one frame's bytes from mixing
        // with another's.
        std::lock_guard lock(m_SendLock);
        return m_Child->writeInput(frame);
    }

    Next next(std::vector<std::uint8_t>& bytes, End& end) override {
        for (;;) {
            std::string err;
            const ChildProcess::Event event = m_Child->wait(bytes, err, m_Wake.fd());
            keepLastLine(err);
            switch (event) {
                case ChildProcess::Event::Output:
                    // An output event with no bytes is not reported; the loop waits again.
                    if (!bytes.empty())
                        return Next::Bytes;
                    continue;
                case ChildProcess::Event::Woken:
                    // Cleared so that the next call blocks again. A wake set before next is called
                    // still returns Woken.
                    m_Wake.clear();
                    return Next::Woken;
                case ChildProcess::Event::Exited:
                // A failed wait is reported as an end, with whatever exitStatus gives.
                case ChildProcess::Event::Failed:
                    end.status = m_Child->exitStatus();
                    end.message = m_LastLine;
                    return Next::Ended;
            }
        }
    }

    void wake() override { m_Wake.set(); }

private:
    // stderr comes in chunks, so a partial line stays in m_Pending until its newline. Chunks "err"
    // then "or\nx" keep "error" and leave "x"; empty lines do not replace the last line.
    void keepLastLine(const std::string& err) {
        m_Pending += err;
        for (std::size_t at; (at = m_Pending.find('\n')) != std::string::npos;) {
            if (at > 0)
                m_LastLine = m_Pending.substr(0, at);
            m_Pending.erase(0, at + 1);
        }
    }

    std::unique_ptr<ChildProcess> m_Child;
    std::mutex m_SendLock;
    net::WakeEvent m_Wake;
    std::string m_Pending;
    std::string m_LastLine;
};

}  // namespace

CompanionStarter::CompanionStarter(std::string program, std::vector<std::string> arguments)
    : m_Program(std::move(program)), m_Arguments(std::move(arguments)) {}

std::unique_ptr<LevelSource> CompanionStarter::start(std::string& error) {
    std::vector<std::string> argv{m_Program};
    argv.insert(argv.end(), m_Arguments.begin(), m_Arguments.end());
    auto child = ChildProcess::start(argv, error);
    if (!child)
        return nullptr;
    return std::make_unique<CompanionSource>(std::move(child));
}

std::string CompanionStarter::defaultProgram() {
    // Installed: beside the program. In the build tree: src/companion/ beside src/cli/ or
    // src/shell/, or below the build root for the tests and benchmarks.
    const std::filesystem::path self = executableFolder();
    for (const std::filesystem::path& candidate :
         {self / "quillmark-audio", self.parent_path() / "companion" / "quillmark-audio",
          self.parent_path() / "src" / "companion" / "quillmark-audio"}) {
        // With the error_code form, a path that cannot be checked counts as absent instead of
        // throwing.
        std::error_code failed;
        if (std::filesystem::is_regular_file(candidate, failed))
            return candidate.string();
    }
    // Returned without checking that it exists.
    return "/usr/bin/quillmark-audio";
}

}  // namespace qm::music
