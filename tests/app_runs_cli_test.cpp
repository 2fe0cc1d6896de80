// A quillmark-cli device command given while the app runs on the same virtual bus is carried out
// by the app: the programs run as a user starts them (the bus, the app offscreen, the CLI), and
// the change shows on the app's keyboard and in the virtual keyboard's memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "control/control_client.h"
#include "device/hid/bus_client.h"
#include "device/hid/bus_protocol.h"
#include "emulator/bus_server.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "run_program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using qm::testing::ProgramRun;

// How often a program that is starting is asked whether it is up, and how long between two
// asks: at most a minute in all, for a loaded machine.
constexpr int kAttempts = 600;
constexpr auto kBetweenAttempts = std::chrono::milliseconds(100);

// What the app traces for each command it runs.
constexpr std::string_view kRunTrace = "control: run ";

// F1's code on the keyboard by default, and B's.
constexpr std::string_view kF1 = "20003a";
constexpr std::string_view kB = "200005";

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t countOf(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The private folders of one user's programs.
struct Home {
    std::string root;

    void create(const std::string& at) {
        root = at;
        for (const char* folder : {"state", "data", "config", "run"})
            fs::create_directories(root + "/" + folder);
        fs::permissions(root + "/run", fs::perms::owner_all);
    }
    std::vector<std::string> variables() const {
        return {"XDG_STATE_HOME=" + root + "/state",
                "XDG_DATA_HOME=" + root + "/data",
                "XDG_CONFIG_HOME=" + root + "/config",
                "XDG_RUNTIME_DIR=" + root + "/run",
                "LC_ALL=C.UTF-8",
                "QT_QPA_PLATFORM=offscreen"};
    }
    // For a shell command line.
    std::string prefix() const {
        std::string text =
            "env -u QUILLMARK_VIRTUAL -u QUILLMARK_CONTROL -u LANG -u LC_MESSAGES -u DISPLAY "
            "-u WAYLAND_DISPLAY";
        for (const std::string& variable : variables())
            text += " " + variable;
        return text + " ";
    }
};

// A program running beside the test, ended with SIGTERM.
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() { end(); }

    // Starts path with args, in the environment of home, writing stdout and stderr to files.
    bool start(const std::string& path, std::vector<std::string> args, const Home& home,
               const std::string& outFile, const std::string& errFile) {
        std::vector<std::string> variables;
        for (char** each = environ; *each != nullptr; ++each) {
            const std::string_view entry(*each);
            bool replaced = false;
            for (std::string_view name : {"XDG_", "QUILLMARK_", "LC_", "LANG=", "QT_QPA_PLATFORM=",
                                          "DISPLAY=", "WAYLAND_DISPLAY="})
                replaced = replaced || entry.starts_with(name);
            if (!replaced)
                variables.emplace_back(entry);
        }
        for (std::string& variable : home.variables())
            variables.push_back(std::move(variable));
        args.insert(args.begin(), path);
        std::vector<char*> argv, envp;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int spawned =
            posix_spawn(&m_Pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            m_Pid = -1;
        return m_Pid > 0;
    }

    // Whether it still runs (false once it ended by itself).
    bool running() {
        if (m_Pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_Pid, &status, WNOHANG) != m_Pid)
            return true;
        m_Pid = -1;
        return false;
    }

    // Sends SIGTERM and waits for it to end; the wait status, or -1 when it was not running.
    int end() {
        if (m_Pid <= 0)
            return -1;
        ::kill(m_Pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_Pid = -1;
        return status;
    }

private:
    pid_t m_Pid = -1;
};

// Asks until ready() holds, while program runs; false when it ended or never got ready.
template <typename Ready>
bool waitUntil(Program& program, Ready ready) {
    for (int attempt = 0; attempt < kAttempts && program.running(); ++attempt) {
        if (ready())
            return true;
        std::this_thread::sleep_for(kBetweenAttempts);
    }
    return false;
}

#ifdef QM_APP_PATH

class AppRunsCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(QM_APP_PATH)) << QM_APP_PATH << " is not built";
        char pattern[] = "/tmp/quillmark-app-runs-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        m_Home.create(m_Dir + "/user");
        m_Alone.create(m_Dir + "/alone");
        m_Bus = m_Dir + "/virtual-bus";
    }
    void TearDown() override {
        m_App.end();
        m_Serve.end();
        fs::remove_all(m_Dir);
    }

    // quillmark-cli with the user's folders.
    ProgramRun cli(const Home& home, const std::string& bus, const std::string& args) {
        return qm::testing::runCommand(
            home.prefix() + QM_CLI_PATH + " --virtual=socket:" + bus + " " + args,
            m_Dir + "/cli.err");
    }

    std::string m_Dir;
    Home m_Home;   // the bus's, the app's and the CLI's
    Home m_Alone;  // a CLI's on a bus of its own
    std::string m_Bus;
    Program m_Serve;
    Program m_App;
};

TEST_F(AppRunsCli, TheAppCarriesOutAKeyChangeAndTheCliPrintsWhatItPrintsAlone) {
    const std::string command = "keys keyboard set F1 B";

    // What the command prints when it runs alone, on a fresh bus of its own.
    ProgramRun alone;
    {
        qm::emu::BusServer::Options options;
        options.socketPath = m_Dir + "/alone-bus";
        options.bus.timing = {std::chrono::microseconds(0), std::chrono::microseconds(0)};
        qm::emu::BusServer server(std::move(options));
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        ASSERT_TRUE(server.bus().plug("keyboard"));
        std::thread serving([&server] { EXPECT_TRUE(server.run()); });
        alone = cli(m_Alone, m_Dir + "/alone-bus", command);
        server.stop();
        serving.join();
    }
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find("F1 -> B"), std::string::npos) << alone.out;

    // The bus, then the app on it with its traces.
    ASSERT_TRUE(m_Serve.start(
        QM_VIRTUAL_PATH, {"serve", "--socket", m_Bus, "--timing-us", "0", "--plugged", "keyboard"},
        m_Home, m_Dir + "/serve.out", m_Dir + "/serve.err"));
    ASSERT_TRUE(waitUntil(m_Serve,
                          [&] {
                              qm::bus::Client probe;
                              std::string why;
                              return probe.connect(m_Bus, qm::bus::kRoleControl, why) == 0;
                          }))
        << "quillmark-virtual serve did not come up: " << readFile(m_Dir + "/serve.err");

    const std::string appErr = m_Dir + "/app.err";
    ASSERT_TRUE(m_App.start(QM_APP_PATH, {"--virtual=socket:" + m_Bus, "-v"}, m_Home,
                            m_Dir + "/app.out", appErr));
    const std::string control = m_Home.root + "/run/quillmark/control";
    ASSERT_TRUE(waitUntil(m_App,
                          [&] {
                              qm::control::ControlClient client;
                              qm::control::LanguageState languages;
                              std::string why;
                              return client.connect(control) == 0 &&
                                     client.languages(languages, why);
                          }))
        << "the app's control socket did not answer: " << readFile(appErr);

    // The app serves its control socket before its devices exist, and until then a CLI runs its
    // commands itself; the app runs them once it has read its keyboard back.
    const auto appRuns = [&] { return countOf(readFile(appErr), kRunTrace); };
    ProgramRun shown;
    ASSERT_TRUE(waitUntil(m_App,
                          [&] {
                              shown = cli(m_Home, m_Bus, "keys keyboard show");
                              return shown.status == 0 && appRuns() > 0;
                          }))
        << "the app did not come to run commands on its keyboard: " << shown.err;
    EXPECT_EQ(shown.out.find("F1 -> "), std::string::npos) << shown.out;

    const std::size_t runsBefore = appRuns();
    const ProgramRun set = cli(m_Home, m_Bus, command);
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, alone.out);
    EXPECT_EQ(set.err, alone.err);
    EXPECT_EQ(appRuns(), runsBefore + 1) << "the app did not run the command: " << readFile(appErr);

    // The app's keyboard shows the change.
    const ProgramRun after = cli(m_Home, m_Bus, "keys keyboard show");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("F1 -> B"), std::string::npos) << after.out;
    EXPECT_EQ(appRuns(), runsBefore + 2);

    // SIGTERM ends the app as its tray's exit does: cleanly, its control socket gone.
    const int app = m_App.end();
    EXPECT_TRUE(WIFEXITED(app) && WEXITSTATUS(app) == 0) << readFile(appErr);
    EXPECT_FALSE(std::filesystem::exists(control));

    // The virtual keyboard holds B at F1's key: the bus saves its memory when it ends.
    const int served = m_Serve.end();
    ASSERT_TRUE(WIFEXITED(served) && WEXITSTATUS(served) == 0) << readFile(m_Dir + "/serve.err");
    Json::Value memory;
    std::istringstream saved(readFile(m_Home.root + "/state/Quillmark/virtual/keyboard.json"));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), saved, &memory, nullptr));
    std::vector<std::uint8_t> keyTable;
    ASSERT_TRUE(
        qm::bus::fromHex(memory[std::string(qm::emu::areaName(qm::emu::Area::KeyCodes))].asString(),
                         1 << 20, keyTable));
    const std::string factory =
        qm::bus::toHex(qm::emu::keyboardFirmware().factory[qm::emu::Area::KeyCodes]);
    const std::string now = qm::bus::toHex(keyTable);
    ASSERT_EQ(now.size(), factory.size());
    std::size_t f1Keys = 0;
    for (std::size_t at = 0; at + 6 <= factory.size(); at += 6) {
        if (std::string_view(factory).substr(at, 6) != kF1)
            continue;
        ++f1Keys;
        EXPECT_EQ(now.substr(at, 6), kB) << "the key at byte " << at / 2;
    }
    EXPECT_EQ(f1Keys, 1u);
}

#else

TEST(AppRunsCli, NeedsTheApp) {
    GTEST_SKIP() << "the desktop app is not built";
}

#endif

}  // namespace
