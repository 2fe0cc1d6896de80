// Music from a WAV file as a user runs it: the companion makes the test beat, lighting run plays
// it to the virtual keyboard in mode 29 and prints the music figures and the trace comments; the
// companion without a sound server says so once and exits with its own status.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixture.h"
#include "protocol/command_report.h"

namespace {

namespace fs = std::filesystem;
using qm::testing::ProgramRun;

class CliMusic : public qm::testing::CliTest {
protected:
    ProgramRun run(const std::string& program, const std::string& args) {
        return qm::testing::runCommand("env -u QUILLMARK_VIRTUAL " + homeVariables() +
                                           " PULSE_SERVER=unix:" + m_Home + "/no-server " +
                                           program + " " + args,
                                       m_Home + "/err");
    }
};

TEST_F(CliMusic, ABeatFileDrivesModeTwentyNineWithItsFiguresAndTrace) {
    const std::string beat = m_Home + "/beat.wav";
    ASSERT_EQ(run(QM_AUDIO_PATH, "--make-beat " + beat).status, 0);
    const std::string trace = m_Home + "/t.txt";
    const ProgramRun lit = run(QM_CLI_PATH,
                               "--json --virtual=keyboard lighting run --seconds 3 --mode 29 "
                               "--music-style 0 --audio " +
                                   beat + " --trace-reports " + trace);
    ASSERT_EQ(lit.status, 0) << lit.err;
    Json::Value root;
    std::istringstream in(lit.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr)) << lit.out;
    const Json::Value& music = root["music"];
    EXPECT_EQ(music["source"].asString(), beat);
    EXPECT_GE(music["companionStarts"].asInt(), 1);
    EXPECT_GT(music["bandUpdates"].asUInt64(), 0u);
    // Bursts every 0.4 s from 1.5 s on: four of them start within 3 s.
    EXPECT_GE(music["onsets"].asUInt64(), 3u);
    EXPECT_GE(music["onsetsMeasured"].asUInt64(), 3u);
    EXPECT_TRUE(music["latencyMedianMs"].isDouble());
    EXPECT_TRUE(music["latencyWorstMs"].isDouble());
    EXPECT_EQ(music["latencyGoalMs"].asDouble(), 30);

    // One audio-start comment, and one time comment before each frame's first report from the
    // first on (the frames of the mode's write, before the music started, have none).
    std::ifstream lines(trace);
    int starts = 0, stamps = 0, frames = 0;
    bool stamped = false;
    bool counting = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# t=", 0) == 0 && line.find("audio-start") != std::string::npos) {
            ++starts;
        } else if (line.rfind("# t=", 0) == 0) {
            ++stamps;
            stamped = true;
            counting = true;
        } else if (line.rfind("> 04 ", 0) == 0 && line.substr(11, 2) == "12") {
            // command 0x12 at byte 3, offset 0 at bytes 5-6: a frame's first chunk
            if (counting && line.substr(17, 5) == "00 00") {
                ++frames;
                EXPECT_TRUE(stamped) << line;
                stamped = false;
            }
        }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(stamps, frames);
}

// The frames a run sent, each with the time comment before it (ms since the run started), and
// the time the first sample entered the pipeline.
struct SentFrames {
    double audioStart = -1;
    std::vector<std::pair<double, std::vector<std::uint8_t>>> frames;
};

SentFrames readFrames(const std::string& trace) {
    SentFrames sent;
    std::ifstream lines(trace);
    double stamp = -1;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# t=", 0) == 0) {
            const double t = std::stod(line.substr(4));
            (line.find("audio-start") != std::string::npos ? sent.audioStart : stamp) = t;
            continue;
        }
        if (line.rfind("> ", 0) != 0)
            continue;
        std::vector<std::uint8_t> report;
        std::istringstream hex(line.substr(2));
        for (std::string byte; hex >> byte;)
            report.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
        if (report.size() != qm::report::kSize)
            continue;
        const qm::report::Header header =
            qm::report::decodeHeader(std::span(report).first<qm::report::kSize>());
        if (header.command != qm::report::kSendLightFrame)
            continue;
        if (header.offset == 0)
            sent.frames.push_back({stamp, {}});
        if (sent.frames.empty())
            continue;
        auto& frame = sent.frames.back().second;
        frame.resize(std::max<std::size_t>(frame.size(), header.offset + header.length));
        std::copy_n(report.begin() + qm::report::kData, header.length,
                    frame.begin() + header.offset);
    }
    return sent;
}

std::size_t litLeds(const std::vector<std::uint8_t>& frame) {
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 2 < frame.size(); i += 3)
        lit += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    return lit;
}

class CliMusicStyles : public CliMusic, public ::testing::WithParamInterface<int> {};

// The test beat is 1.5 s of silence, then bursts. In silence each style shows its background
// (the factory profile's is black: the keyboard stays dark but for a style's edge keys); in the
// bursts many keys light and the picture moves with them.
TEST_P(CliMusicStyles, KeysStayDarkInSilenceAndLightWithTheBursts) {
    const std::string beat = m_Home + "/beat.wav";
    ASSERT_EQ(run(QM_AUDIO_PATH, "--make-beat " + beat).status, 0);
    const std::string trace = m_Home + "/t.txt";
    const ProgramRun lit =
        run(QM_CLI_PATH,
            "--virtual=keyboard lighting run --seconds 3 --mode 29 "
            "--music-style " +
                std::to_string(GetParam()) + " --audio " + beat + " --trace-reports " + trace);
    ASSERT_EQ(lit.status, 0) << lit.err;
    const SentFrames sent = readFrames(trace);
    ASSERT_GE(sent.audioStart, 0);
    std::size_t silent = 0, loud = 0, mostLit = 0;
    std::set<std::vector<std::uint8_t>> pictures;
    for (const auto& [t, frame] : sent.frames) {
        if (t > sent.audioStart + 300 && t < sent.audioStart + 1400) {
            ++silent;
            EXPECT_LE(litLeds(frame), 3u) << "at " << t << " ms";
        } else if (t > sent.audioStart + 1600) {
            ++loud;
            mostLit = std::max(mostLit, litLeds(frame));
            pictures.insert(frame);
        }
    }
    EXPECT_GT(silent, 10u);
    EXPECT_GT(loud, 10u);
    EXPECT_GE(mostLit, 40u);
    EXPECT_GE(pictures.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Each, CliMusicStyles, ::testing::Range(0, 7));

TEST_F(CliMusic, WithoutASoundServerTheCompanionSaysSoOnceWithItsOwnStatus) {
    const ProgramRun capture = run(QM_AUDIO_PATH, "</dev/null");
    EXPECT_EQ(capture.status, 3);
    EXPECT_NE(capture.err.find("no sound server"), std::string::npos) << capture.err;
    EXPECT_EQ(std::count(capture.err.begin(), capture.err.end(), '\n'), 1) << capture.err;

    const ProgramRun missing = run(QM_CLI_PATH,
                                   "--virtual=keyboard lighting run --seconds 1 "
                                   "--mode 29 --audio " +
                                       m_Home + "/none.wav");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.wav"), std::string::npos) << missing.err;
}

}  // namespace
