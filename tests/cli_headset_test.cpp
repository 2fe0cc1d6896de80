// quillmark-cli headset and lighting headset as a new user runs them, one process each, on the
// virtual headset.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace {

namespace fs = std::filesystem;

class CliHeadset : public qm::testing::CliTest {
protected:
    // Replaces the fixture's run. It also unsets QUILLMARK_ALSA_CARD, points XDG_RUNTIME_DIR at
    // the private home and always passes --virtual=headset. QM_CLI_PATH is joined here as a string
    // literal, so this class needs the build to define it. No locale variable is set. Standard
    // error goes to m_Home/err, which err() reads back.
    qm::testing::ProgramRun run(const std::string& args) {
        return qm::testing::runCommand("env -u QUILLMARK_VIRTUAL -u QUILLMARK_ALSA_CARD " +
                                           homeVariables() + " XDG_RUNTIME_DIR=" + m_Home +
                                           " " QM_CLI_PATH " --virtual=headset " + args,
                                       m_Home + "/err");
    }
    // Reads the error file that runs write into, for failure messages and the one-line checks.
    std::string err() const { return qm::testing::slurp(m_Home + "/err"); }
    // Reads the state from a separate process, as a new user would see it. Failures are EXPECTs,
    // so a broken run yields an empty root and the test goes on to report the mismatches.
    Json::Value show() {
        const qm::testing::ProgramRun r = run("--json headset show");
        EXPECT_EQ(r.status, 0) << err();
        Json::Value root;
        std::istringstream in(r.out);
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr)) << r.out;
        return root;
    }
    // "EqType" as the headset's profile file holds it.
    int eqTypeInFile() {
        // Walks the whole HD folder and takes the first ".Json" file, in iteration order, that
        // parses as JSON. The extension is compared case-sensitively.
        for (const auto& entry : fs::recursive_directory_iterator(m_Home + "/Quillmark/HD")) {
            if (entry.path().extension() != ".Json")
                continue;
            std::ifstream in(entry.path());
            Json::Value root;
            if (Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr))
                return root["Device"][0]["SystemSetStages"]["EqType"].asInt();
        }
        // -1 when no such file parses, which no real EqType equals.
        return -1;
    }
    // A band that is not an integer becomes 999, so a wrong type fails the comparison instead of
    // passing as 0.
    std::vector<int> bands(const Json::Value& root) {
        std::vector<int> values;
        for (const Json::Value& band : root["equaliser"]["bands"])
            values.push_back(band.isInt() ? band.asInt() : 999);
        return values;
    }
};

// The preset fills all ten bands and sets EqType 3. A single band change then alters only index 4
// (-4 to 5), while the profile file keeps EqType 3.
TEST_F(CliHeadset, APresetThenOneBandReachTheStoreAndOnlyThePresetTheProfile) {
    ASSERT_EQ(run("headset eq preset 3").status, 0) << err();
    Json::Value root = show();
    EXPECT_EQ(root["equaliser"]["Enable_EQ_GFX"].asInt(), 1);
    EXPECT_EQ(bands(root), (std::vector<int>{10, 4, 0, -3, -4, -3, -2, -1, 0, 0}));
    EXPECT_EQ(root["equaliser"]["EqType"].asInt(), 3);

    ASSERT_EQ(run("headset eq band 4 5").status, 0) << err();
    root = show();
    EXPECT_EQ(bands(root), (std::vector<int>{10, 4, 0, -3, 5, -3, -2, -1, 0, 0}));
    EXPECT_EQ(eqTypeInFile(), 3);

    ASSERT_EQ(run("headset eq save Mine").status, 0) << err();
    // "MINE" differs from the saved "Mine" only by case and is refused with status 1, so saved
    // names collide regardless of case.
    EXPECT_EQ(run("headset eq save MINE").status, 1);
    EXPECT_EQ(show()["equaliser"]["curves"][0].asString(), "Mine");
}

TEST_F(CliHeadset, LevelsAndTheVoiceChangerAreStoredAndRefusalsAreOneLine) {
    ASSERT_EQ(run("headset mic level 53").status, 0) << err();
    ASSERT_EQ(run("headset voice on").status, 0) << err();
    ASSERT_EQ(run("headset voice effect 2").status, 0) << err();
    Json::Value root = show();
    EXPECT_EQ(root["microphone"]["level"].asInt(), 53);
    EXPECT_EQ(root["profile"]["MagicEnable"].asInt(), 1);
    EXPECT_EQ(root["profile"]["MagicType"].asInt(), 2);
    EXPECT_EQ(root["voice"]["MagicVoice_Selection"].asInt(), 1);

    // Each of these commands must exit 1 and write exactly one line to the error file. Afterwards
    // MagicType must still be the 2 set above, so no refusal changed the store.
    for (const char* refused :
         {"headset voice effect 7", "headset mic level 101", "headset monitor mute maybe",
          "headset eq band 10 0", "headset eq custom Nothing"}) {
        const qm::testing::ProgramRun r = run(refused);
        EXPECT_EQ(r.status, 1) << refused;
        const std::string message = err();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1)
            << refused << ": " << message;
    }
    EXPECT_EQ(show()["profile"]["MagicType"].asInt(), 2);
}

// Sets a static orange (ff8000) at brightness 4 and mode 3, then runs the lighting loop for half a
// second with its reports traced.
TEST_F(CliHeadset, LightingRunStreamsTheStaticColourAsTwelveOutputReports) {
    ASSERT_EQ(run("lighting headset set --mode 3 --brightness 4 --color ff8000").status, 0)
        << err();
    const std::string trace = m_Home + "/t.txt";
    ASSERT_EQ(run("lighting run --seconds 0.5 --trace-reports " + trace).status, 0) << err();
    std::ifstream in(trace);
    std::string line;
    std::vector<std::vector<int>> reports;
    while (std::getline(in, line)) {
        // Only lines starting "o " are output reports. The hex bytes follow that prefix, which is
        // cut off before parsing.
        if (line.rfind("o ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(2));
        std::vector<int> bytes;
        std::string hex;
        while (fields >> hex)
            bytes.push_back(std::stoi(hex, nullptr, 16));
        reports.push_back(bytes);
    }
    // At least two frames were sent, and only whole frames of 12 reports each.
    ASSERT_GE(reports.size(), 24u);
    ASSERT_EQ(reports.size() % 12, 0u);
    // The first two bytes of each report within a frame, in the order the frame sends them. The
    // cycle repeats every 12 reports.
    const int order[12][2] = {{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},
                              {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},
                              {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        ASSERT_EQ(reports[i].size(), 17u);
        EXPECT_EQ(reports[i][0], 0xFF);
        EXPECT_EQ(reports[i][1], order[i % 12][0]);
        EXPECT_EQ(reports[i][2], order[i % 12][1]);
        // Every byte after the leading 0xFF, header bytes included, stays at most 247.
        for (std::size_t b = 1; b < reports[i].size(); ++b) {
            EXPECT_LE(reports[i][b], 247);
        }
    }
    // The last frame: red 247, green about half, no blue.
    const std::size_t last = reports.size() - 12;
    // The first report of the last frame carries red in byte 4; reports 4 and 8 of that frame
    // carry green and blue.
    EXPECT_EQ(reports[last][4], 247);
    EXPECT_EQ(reports[last + 4][4], 127);
    EXPECT_EQ(reports[last + 8][4], 0);
    EXPECT_EQ(reports[last + 1][10], reports[last][10]);  // LED 6's value stays in byte 10
}

}  // namespace
