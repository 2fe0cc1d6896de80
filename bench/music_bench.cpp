// Music-reactive lighting's figures beside their goals: the audio companion's CPU share while it
// plays the test beat (goal: at most 1 % of one core), and the latency from a burst's onset to
// its first frame through quillmark-cli lighting run on the virtual keyboard (goal: 30 ms median).
#include <sys/resource.h>

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "music/level_source.h"
#include "platform/child_process.h"
#include "protocol/audio_packets.h"

namespace {

namespace ap = qm::audio_packets;

// Adds user and system time, whole seconds and microseconds apart; for example 1 s 400000 us user
// plus 0 s 700000 us system gives 1 + 1.1 = 2.1 s.
double cpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the command through the shell and returns everything it wrote to stdout, or an empty string
// if popen fails; the exit status from pclose is dropped, so a failed run surfaces only as output
// that does not parse.
std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    // fread returns 0 at end of output or on error, which ends the loop.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

}  // namespace

int main() {
    const std::string companion = qm::music::CompanionStarter::defaultProgram();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qm-music-bench";
    std::filesystem::create_directories(folder);
    const std::string beat = (folder / "beat.wav").string();
    // The beat file feeds both measurements below, so nothing is measured without it.
    if (std::system((companion + " --make-beat " + beat).c_str()) != 0) {
        std::fprintf(stderr, "music_bench: %s could not make the beat\n", companion.c_str());
        return 1;
    }

    // The companion on the whole beat (5.5 s of sound), its packets read and dropped.
    std::string error;
    // RUSAGE_CHILDREN counts only children already waited for; the companion run by std::system
    // above is in this reading too, so subtracting it leaves only the playing companion.
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    {
        auto child = qm::ChildProcess::start({companion, "--wav", beat}, error);
        if (!child) {
            std::fprintf(stderr, "music_bench: %s\n", error.c_str());
            return 1;
        }
        // The three control packets go out in this order before any output is read.
        for (std::int32_t command : {ap::kRegister, ap::kRegistered, ap::kStart})
            child->writeInput(ap::encodeControl({command, 0}));
        std::vector<std::uint8_t> out;
        std::string err;
        // Packets are read and thrown away until wait reports something other than output;
        // clearing the buffer keeps it from growing over the whole beat.
        while (child->wait(out, err, -1) == qm::ChildProcess::Event::Output)
            out.clear();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    // For example, 0.055 s of child CPU over 5.5 s of wall time gives 1 % of one core.
    const double share = 100 * (cpuSeconds(after) - cpuSeconds(before)) / wall;
    std::printf(
        "companion CPU while playing a WAV: %.2f %% of one core over %.1f s "
        "(goal <= 1 %%)\n",
        share, wall);

    // The latency, as lighting run measures it.
    const std::string cli =
        (std::filesystem::path(companion).parent_path().parent_path() / "cli" / "quillmark-cli")
            .string();
    const std::string home = (folder / "home").string();
    // The shell applies the three XDG variables to the CLI alone, pointing its state, data and
    // settings at the temporary folder; 5.5 s matches the length of the beat.
    const std::string json = capture("XDG_STATE_HOME=" + home + " XDG_DATA_HOME=" + home +
                                     " XDG_CONFIG_HOME=" + home + " " + cli +
                                     " --json --virtual=keyboard lighting run --seconds 5.5 "
                                     "--mode 29 --music-style 0 --audio " +
                                     beat);
    Json::Value root;
    std::istringstream in(json);
    if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr) ||
        !root["music"]["latencyMedianMs"].isDouble()) {
        std::fprintf(stderr, "music_bench: no latency from %s\n", cli.c_str());
        return 1;
    }
    const Json::Value& music = root["music"];
    std::printf(
        "onset to first frame over %u bursts: median %.1f ms (goal <= 30 ms), worst %.1f "
        "ms\n",
        music["onsetsMeasured"].asUInt(), music["latencyMedianMs"].asDouble(),
        music["latencyWorstMs"].asDouble());
    std::filesystem::remove_all(folder);
    return 0;
}
