// What the tests of quillmark-cli share: where the program is, a private home folder for its
// runs, and readers of what it prints and of the reports it traces.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace qm::testing {

// quillmark-cli: named by the build, else where the build tree puts it beside the tests.
inline std::string cliPath() {
#ifdef QM_CLI_PATH
    return QM_CLI_PATH;
#else
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "src" /
            "cli" / "quillmark-cli")
        .string();
#endif
}

// JSON the program printed; a failure when it is not JSON.
inline Json::Value parse(const std::string& text) {
    Json::Value root;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr)) << text;
    return root;
}

// A file's bytes ("" when there is none).
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The reports of a --trace-reports file in order, each as (sent by the host, its bytes): a line
// "> 01 02 ..." the host sent, "< ..." it read; comment lines start with #.
inline std::vector<std::pair<bool, std::vector<std::uint8_t>>> tracedReports(
    const std::string& traceFile) {
    std::vector<std::pair<bool, std::vector<std::uint8_t>>> reports;
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string direction;
        fields >> direction;
        std::vector<std::uint8_t> bytes;
        for (std::string hex; fields >> hex;)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
        reports.emplace_back(direction == ">", bytes);
    }
    return reports;
}

// The reports the host sent, in order.
inline std::vector<std::vector<std::uint8_t>> sentReports(const std::string& traceFile) {
    std::vector<std::vector<std::uint8_t>> sent;
    for (auto& [bySender, bytes] : tracedReports(traceFile))
        if (bySender)
            sent.push_back(std::move(bytes));
    return sent;
}

// A test of the program's runs, each with its settings and data in a temporary home folder of
// the test's own and no virtual peripherals asked for from outside.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillmark-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Home = pattern;
        ASSERT_TRUE(std::filesystem::exists(cliPath())) << cliPath() << " is not built";
    }
    void TearDown() override { std::filesystem::remove_all(m_Home); }

    // The variables that keep a run's settings and data in the home folder.
    std::string homeVariables() const {
        return "XDG_STATE_HOME=" + m_Home + " XDG_DATA_HOME=" + m_Home +
               " XDG_CONFIG_HOME=" + m_Home;
    }

    // Runs the program with private folders and English captions.
    ProgramRun run(const std::string& args) {
        return runCommand("env -u QUILLMARK_VIRTUAL " + homeVariables() + " LC_ALL=en_US.UTF-8 " +
                              cliPath() + " " + args,
                          m_Home + "/err");
    }

    // Runs the program with private folders under the given locale variables ("" for none).
    ProgramRun runInLocale(const std::string& locale, const std::string& args) {
        return runCommand("env -u QUILLMARK_VIRTUAL -u LC_ALL -u LC_MESSAGES -u LANG " +
                              homeVariables() + " " + locale + " " + cliPath() + " " + args,
                          m_Home + "/err");
    }

    std::string m_Home;
};

}  // namespace qm::testing
