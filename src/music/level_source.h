// Where level packets come from, as the watchdog sees it: a running audio companion (or a test's
// double), started anew after each end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm::music {

// The companion's exit status when there is no sound server to capture from.
inline constexpr int kExitNoSoundServer = 3;

class LevelSource {
public:
    virtual ~LevelSource() = default;

    // Thread-safe: one frame to the source; false when it could not take it.
    virtual bool send(std::span<const std::uint8_t> frame) = 0;

    enum class Next { Bytes, Ended, Woken };
    struct End {
        int status = 0;       // the exit status
        std::string message;  // what it said last (its stderr), if anything
    };
    // On the watchdog's thread: waits for bytes (appended to bytes), the source's end, or wake.
    virtual Next next(std::vector<std::uint8_t>& bytes, End& end) = 0;
    // Thread-safe: next returns Woken now or at its next call.
    virtual void wake() = 0;
};

class LevelSourceStarter {
public:
    virtual ~LevelSourceStarter() = default;
    // A running source; null with the reason in error.
    virtual std::unique_ptr<LevelSource> start(std::string& error) = 0;
};

// quillmark-audio run as a child process, speaking over its stdin and stdout.
class CompanionStarter final : public LevelSourceStarter {
public:
    // program: the companion's path; arguments: what follows it (e.g. "--wav", FILE).
    CompanionStarter(std::string program, std::vector<std::string> arguments);
    std::unique_ptr<LevelSource> start(std::string& error) override;

    // quillmark-audio beside the running program, else on the PATH's usual place.
    static std::string defaultProgram();

private:
    std::string m_Program;
    std::vector<std::string> m_Arguments;
};

}  // namespace qm::music
