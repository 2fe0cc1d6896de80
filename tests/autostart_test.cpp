// quillmark-cli autostart: on writes the desktop's autostart entry for the app (started
// minimized), off removes it, alone it shows the state; always under $XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using qm::testing::ProgramRun;

// The config folder and the expected autostart entry both sit under the fixture's m_Home.
class Autostart : public qm::testing::CliTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CliTest::SetUp());
        m_Config = m_Home + "/config";
        m_Entry = m_Config + "/autostart/quillmark.desktop";
    }

    ProgramRun run(const std::string& args) {
        // HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR all point inside m_Home, so the program reads
        // and writes only there. QM_CLI_PATH is a string literal joined to its neighbours by
        // adjacency, and stderr goes to the err file.
        return qm::testing::runCommand("env HOME=" + m_Home + "/home XDG_CONFIG_HOME=" + m_Config +
                                           " XDG_RUNTIME_DIR=" + m_Home + " " QM_CLI_PATH " " +
                                           args,
                                       m_Home + "/err");
    }
    std::string entry() const { return qm::testing::slurp(m_Entry); }

    std::string m_Config, m_Entry;
};

TEST_F(Autostart, OnWritesTheEntryOffRemovesItAndTheStateFollows) {
    // Before anything has been written, the state reads off and names the entry path.
    EXPECT_EQ(run("autostart").out, "off (" + m_Entry + ")\n");

    ProgramRun on = run("autostart on");
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "on (" + m_Entry + ")\n");
    const std::string text = entry();
    // rfind with position 0 matches only at the start, so this checks that the entry begins with
    // the section header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" --minimized\n"), std::string::npos) << text;
    // Nothing under the home's own ~/.config: XDG_CONFIG_HOME rules.
    EXPECT_FALSE(fs::exists(m_Home + "/home/.config"));
    // No temporary file left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(m_Config + "/autostart"), fs::directory_iterator()),
        1);
    // Turning on a second time succeeds and leaves the entry byte for byte the same.
    EXPECT_EQ(run("autostart on").status, 0);  // again: the same entry
    EXPECT_EQ(entry(), text);

    ProgramRun off = run("--json autostart off");
    ASSERT_EQ(off.status, 0) << off.err;
    // With --json the state comes back as a JSON false rather than as the text line.
    EXPECT_NE(off.out.find("\"autostart\" : false"), std::string::npos) << off.out;
    EXPECT_FALSE(fs::exists(m_Entry));
    EXPECT_EQ(run("autostart off").status, 0);  // off when off is no failure
}

TEST_F(Autostart, AnEntrySwitchedOffByTheDesktopReadsOffAndOnReplacesIt) {
    fs::create_directories(m_Config + "/autostart");
    // An entry that exists but carries Hidden=true reads as off, and turning on rewrites it
    // without the Hidden key.
    std::ofstream(m_Entry) << "[Desktop Entry]\nType=Application\nExec=quillmark\nHidden=true\n";
    EXPECT_EQ(run("autostart").out, "off (" + m_Entry + ")\n");
    ASSERT_EQ(run("autostart on").status, 0);
    EXPECT_EQ(entry().find("Hidden"), std::string::npos);
    EXPECT_EQ(run("autostart").out, "on (" + m_Entry + ")\n");
}

TEST_F(Autostart, AFolderThatCannotBeMadeFailsAndSaysSo) {
    // A plain file at the config path makes the autostart folder impossible to create, so the
    // command exits 1 and names the failure.
    std::ofstream(m_Config) << "a file where the config folder should be\n";
    ProgramRun on = run("autostart on");
    EXPECT_EQ(on.status, 1);
    EXPECT_NE(on.err.find("quillmark-cli: cannot create"), std::string::npos) << on.err;
}

TEST_F(Autostart, AWrongStateIsRefused) {
    // An unknown state exits nonzero and writes no entry.
    ProgramRun wrong = run("autostart maybe");
    EXPECT_NE(wrong.status, 0);
    EXPECT_FALSE(fs::exists(m_Entry));
}

}  // namespace
