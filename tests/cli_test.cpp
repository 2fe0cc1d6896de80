// quillmark-cli as a user runs it, on the virtual peripherals.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "protocol/command_report.h"

namespace {

namespace fs = std::filesystem;

using Outcome = qm::testing::ProgramRun;

// Fixture whose helpers drive the real program binary against virtual peripherals, in the private
// folders CliTest sets up.
class Cli : public qm::testing::CliTest {
protected:
    // Runs the program with private folders; stderr goes to m_Home/err.
    Outcome run(const std::string& args) {
        // QM_CLI_PATH sits between adjacent string literals, so it must expand to a string
        // literal. Unsetting QUILLMARK_VIRTUAL keeps the caller's environment out, so each case
        // depends only on the arguments it passes.
        return qm::testing::runCommand(
            "env -u QUILLMARK_VIRTUAL " + homeVariables() + " " QM_CLI_PATH " " + args,
            m_Home + "/err");
    }

    // Reads the file run sends stderr to, so call it after the run whose messages are wanted.
    std::string err() const { return qm::testing::slurp(m_Home + "/err"); }

    // Runs args, expects exit 0 and returns the "slot" field of each row of the JSON "slots"
    // array, in order. Output that is not an object holding that array gives an empty list, so the
    // comparing test fails with a visible difference instead of crashing.
    std::vector<int> claimedSlots(const std::string& args) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << err();
        const Json::Value root = qm::testing::parse(r.out);
        std::vector<int> slots;
        if (!root.isObject() || !root["slots"].isArray())
            return slots;
        for (const Json::Value& row : root["slots"])
            slots.push_back(row["slot"].asInt());
        return slots;
    }
};

TEST_F(Cli, ListClaimsTheSlotsOfEachVirtualPeripheral) {
    // The receivers' slots 2, 3, 6 and 7 are exactly the gaps that the full virtual set leaves in
    // 0 through 10, so the two claims never overlap.
    EXPECT_EQ(claimedSlots("--virtual list --json"), (std::vector<int>{0, 1, 4, 5, 8, 9, 10}));
    EXPECT_EQ(claimedSlots("--virtual=keyboard-receiver,mouse-receiver list --json"),
              (std::vector<int>{2, 3, 6, 7}));
}

TEST_F(Cli, InfoTracesBeginInfoAndEnd) {
    struct Case {
        const char* args;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> requests;  // command, length
    };
    // The direct keyboard reads its 34 info bytes in one request. Through the receiver the same 34
    // arrive as 24 then 10, so the trace shows the chunking.
    const Case cases[] = {
        {"--virtual info keyboard", {{0x01, 0}, {0x03, 34}, {0x02, 0}}},
        {"--virtual=keyboard-receiver info keyboard",
         {{0x01, 0}, {0x03, 24}, {0x03, 10}, {0x02, 0}}},
    };
    for (const Case& c : cases) {
        const std::string file = m_Home + "/t.txt";
        const Outcome r = run(std::string(c.args) + " --trace-reports " + file);
        ASSERT_EQ(r.status, 0) << c.args << ": " << err();
        EXPECT_NE(r.out.find("keys:"), std::string::npos) << r.out;
        const auto reports = qm::testing::tracedReports(file);
        // The trace holds each sent report followed by its answer, hence twice as many entries as
        // requests.
        ASSERT_EQ(reports.size(), c.requests.size() * 2) << c.args;
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            // Even entries are requests and odd entries their answers; the flag says which way
            // each report went.
            const auto& [sent, request] = reports[2 * i];
            const auto& [received, answer] = reports[2 * i + 1];
            ASSERT_TRUE(sent);
            ASSERT_FALSE(received);
            ASSERT_EQ(request.size(), qm::report::kSize);
            ASSERT_EQ(answer.size(), qm::report::kSize);
            // Both sizes were asserted equal to kSize just above, so this fixed-extent span over
            // the request's data stays in bounds.
            const std::span<const std::uint8_t, qm::report::kSize> bytes(request.data(),
                                                                         qm::report::kSize);
            EXPECT_TRUE(qm::report::checksumValid(bytes)) << c.args << " request " << i;
            EXPECT_EQ(request[qm::report::kCommand], c.requests[i].first);
            EXPECT_EQ(request[qm::report::kLength], c.requests[i].second);
            // An answer must echo its request's command byte; its length byte is not checked.
            EXPECT_EQ(answer[qm::report::kCommand], c.requests[i].first);
        }
    }
}

TEST_F(Cli, MouseInfoShowsItsStepScale) {
    const Outcome r = run("--virtual info mouse --json");
    ASSERT_EQ(r.status, 0) << err();
    Json::Value root;
    std::istringstream in(r.out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
    // A missing highestResolution reads as 0 through asUInt and cannot exceed the lowest, so it
    // fails the comparison.
    ASSERT_TRUE(root["stepScale"].isObject()) << r.out;
    EXPECT_GT(root["stepScale"]["highestResolution"].asUInt(),
              root["stepScale"]["lowestResolution"].asUInt());
}

TEST_F(Cli, FailuresSayWhatAndExitNonZero) {
    struct Case {
        const char* args;
        const char* message;
    };
    // Each message is only a substring of stderr. A mouse-only virtual set has no keyboard, an
    // unknown peripheral name is echoed back, and a bare number given as the device draws a
    // message about the event interface.
    const Case cases[] = {
        {"--virtual=mouse info keyboard", "no keyboard found"},
        {"--virtual=bogus list", "bogus"},
        {"--virtual info 1", "event interface"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(err().find(c.message), std::string::npos) << c.args << ": " << err();
    }
}

TEST_F(Cli, ProfilesLiveThroughEveryOperationAndEveryFileStillParses) {
    const std::string folder = m_Home + "/Quillmark/keyboard";
    const std::string exported = m_Home + "/exported.json";
    // Lists the profile names in order through list --json on every call. Unparsable output gives
    // an empty list, which fails the next comparison.
    auto names = [&] {
        std::vector<std::string> result;
        const Outcome r = run("--virtual profile keyboard list --json");
        Json::Value root;
        std::istringstream in(r.out);
        if (Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr))
            for (const Json::Value& p : root["profiles"])
                result.push_back(p["name"].asString());
        return result;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"profile1"}));

    struct Step {
        std::string args;
        std::vector<std::string> after;
    };
    // Each step acts on the selected profile and gives the full expected list after it. Copy
    // appends "profile1 copy", rename turns profile1 into Main, and export and select leave the
    // list alone. Import adds a profile named after the file's stem, delete removes the selected
    // profile2, and reset keeps every name.
    const Step steps[] = {
        {"add", {"profile1", "profile2"}},
        {"copy", {"profile1", "profile2", "profile1 copy"}},
        {"rename Main", {"Main", "profile2", "profile1 copy"}},
        {"export " + exported, {"Main", "profile2", "profile1 copy"}},
        {"select profile2", {"Main", "profile2", "profile1 copy"}},
        {"import " + exported, {"Main", "profile2", "profile1 copy", "exported"}},
        {"delete", {"Main", "profile1 copy", "exported"}},
        {"reset", {"Main", "profile1 copy", "exported"}},
    };
    for (const Step& step : steps) {
        const Outcome r = run("--virtual profile keyboard " + step.args);
        EXPECT_EQ(r.status, 0) << step.args << ": " << err();
        EXPECT_EQ(names(), step.after) << step.args;
        // Every file left in the folder must still parse as JSON after each step, not only the
        // profiles that list reports.
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path());
            Json::Value root;
            EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr))
                << entry.path() << " after " << step.args;
        }
    }
}

TEST_F(Cli, AGarbageProfileIsKeptAsideAndRefusedImportsChangeNothing) {
    ASSERT_EQ(run("profile keyboard list").status, 0) << err();
    const std::string folder = m_Home + "/Quillmark/keyboard";
    std::string profile;
    // The extension comparison is case-sensitive, so only a file ending exactly in .Json is
    // picked; the last one found wins.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".Json")
            profile = entry.path();
    ASSERT_FALSE(profile.empty());
    std::ofstream(profile, std::ios::trunc) << "garbage";

    // A profile that no longer parses is still shown with a KeyList, and its garbage is kept
    // beside it under the .bad suffix.
    const Outcome shown = run("profile keyboard show --json");
    EXPECT_EQ(shown.status, 0) << err();
    EXPECT_NE(shown.out.find("KeyList"), std::string::npos);
    EXPECT_TRUE(fs::exists(profile + ".bad"));

    const std::string bad = m_Home + "/bad.json";
    // A document holding only a profilename is refused with a message. The list afterwards still
    // holds profile1 alone, marked selected.
    std::ofstream(bad) << R"({"profilename": "x"})";
    const Outcome refused = run("profile keyboard import " + bad);
    EXPECT_NE(refused.status, 0);
    EXPECT_FALSE(err().empty());
    EXPECT_EQ(run("profile keyboard list").out, "* profile1\n");
}

}  // namespace
