// quillmark-cli on a disk that takes no more data: every verb that saves a data file says that
// it failed, exits non-zero and leaves the files as they were.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "cli_fixture.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using qm::testing::ProgramRun;

// Every regular file under root but the runs' error output, with its content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename() == "err")
            continue;
        std::string text;
        EXPECT_TRUE(qm::readFile(entry.path(), text)) << entry.path();
        files[entry.path().string()] = text;
    }
    return files;
}

class CliSaves : public qm::testing::CliTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CliTest::SetUp());
        fs::create_directories(m_Home + "/run");
        ::chmod((m_Home + "/run").c_str(), 0700);
    }
    // Runs the program with private folders; with full, no file can grow (RLIMIT_FSIZE 0, its
    // signal ignored so that a write fails with EFBIG), as on a full disk. stderr goes to out.
    ProgramRun run(const std::string& args, bool full = false) {
        const std::string program = "env -u QUILLMARK_VIRTUAL " + homeVariables() +
                                    " XDG_RUNTIME_DIR=" + m_Home + "/run LC_ALL=en_US.UTF-8 " +
                                    QM_CLI_PATH + " " + args + " 2>&1";
        const std::string limit = full ? "trap '' XFSZ; ulimit -f 0; " : "";
        return qm::testing::runCommand("sh -c \"" + limit + "exec " + program + "\"",
                                       m_Home + "/err");
    }
};

TEST_F(CliSaves, AVerbWhoseSaveFailsSaysSoAndChangesNoFile) {
    const char* const verbs[] = {
        "profile keyboard add",
        "profile keyboard copy",
        "profile keyboard select profile2",
        "profile keyboard rename Renamed",
        "profile keyboard delete",
        "profile keyboard reset",
        "language en_US",
        "--virtual=keyboard keys keyboard set 64 200005",
        "--virtual=keyboard keys keyboard reset all",
        "--virtual=keyboard settings keyboard set WinFlag 1",
    };
    // Two profiles, a stored language, the keyboard's memory and a remapped key.
    for (const char* args :
         {"profile keyboard add", "language zh_CN", "--virtual=keyboard keys keyboard set F1 B"})
        ASSERT_EQ(run(args).status, 0) << args << ": " << run(args).out;
    for (const char* args : verbs) {
        const auto before = snapshot(m_Home);
        const ProgramRun r = run(args, true);
        EXPECT_NE(r.status, 0) << args << ": reported as done: " << r.out;
        EXPECT_NE(r.out, "") << args << ": no message";
        EXPECT_EQ(snapshot(m_Home), before) << args << ": a file changed";
    }
    // With room again the same verbs go through.
    EXPECT_EQ(run("profile keyboard select profile2").status, 0);
    EXPECT_EQ(run("language en_US").status, 0);
}

}  // namespace
