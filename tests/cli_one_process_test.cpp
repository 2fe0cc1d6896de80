// One process talks to a peripheral at a time: quillmark-cli runs started together on one
// keyboard of a virtual bus take turns, and one that finds the keyboard held says by whom.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "emulator/bus_server.h"
#include "platform/clock.h"
#include "platform/peripheral_lock.h"
#include "protocol/command_report.h"

namespace {

namespace fs = std::filesystem;
using qm::testing::ProgramRun;

// Command bytes of one request and the answer that followed it.
struct Exchange {
    std::uint8_t sent = 0;      // the request's command byte
    std::uint8_t answered = 0;  // the answer's
};

// The exchanges of a --trace-reports file; false when a request is not followed by one answer.
bool exchangesOf(const std::string& file, std::vector<Exchange>& exchanges) {
    // True after a request until its answer. A second request in a row, or an answer first, makes
    // awaiting equal sent and fails, so exchanges.back() is never reached on an empty list.
    bool awaiting = false;
    for (const auto& [sent, bytes] : qm::testing::tracedReports(file)) {
        if (bytes.size() <= qm::report::kCommand || awaiting == sent)
            return false;
        if (sent)
            exchanges.push_back({bytes[qm::report::kCommand], 0});
        else
            exchanges.back().answered = bytes[qm::report::kCommand];
        awaiting = !awaiting;
    }
    // False when the trace ends on an unanswered request; an empty trace gives true with no
    // exchanges.
    return !awaiting;
}

class OneProcess : public qm::testing::CliTest {
protected:
    // Sets up a private runtime folder, where the lock test expects the lock folder, and a socket
    // bus server with one keyboard plugged. It serves on its own thread for the whole test.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CliTest::SetUp());
        fs::create_directories(m_Home + "/run");
        fs::permissions(m_Home + "/run", fs::perms::owner_all);
        qm::emu::BusServer::Options options;
        options.socketPath = m_Home + "/virtual-bus";
        // Both bus timing values are zero.
        options.bus.timing = {std::chrono::microseconds(0), std::chrono::microseconds(0)};
        m_Server = std::make_unique<qm::emu::BusServer>(std::move(options));
        std::string error;
        ASSERT_TRUE(m_Server->start(error)) << error;
        ASSERT_TRUE(m_Server->bus().plug("keyboard"));
        // TearDown calls stop before join, so run() can return and the join does not wait forever.
        m_Serving = std::thread([this] { EXPECT_TRUE(m_Server->run()); });
    }
    void TearDown() override {
        m_Server->stop();
        m_Serving.join();
        CliTest::TearDown();
    }

    // A run with private folders (no app serves its control socket) on the bus.
    ProgramRun run(const std::string& args, const std::string& errFile) {
        // Unsetting both variables leaves --virtual=socket: as the only device choice.
        // XDG_RUNTIME_DIR points every run at the same private folder, so concurrent runs share
        // one place for locks.
        return qm::testing::runCommand("env -u QUILLMARK_VIRTUAL -u QUILLMARK_CONTROL " +
                                           homeVariables() + " XDG_RUNTIME_DIR=" + m_Home +
                                           "/run " + QM_CLI_PATH + " --virtual=socket:" + m_Home +
                                           "/virtual-bus " + args,
                                       errFile);
    }

    std::unique_ptr<qm::emu::BusServer> m_Server;
    std::thread m_Serving;
};

TEST_F(OneProcess, CliRunsStartedTogetherTakeTurns) {
    const char* const keys[] = {"F1 B", "F2 C", "F3 D"};
    std::vector<ProgramRun> runs(std::size(keys));
    std::vector<std::thread> started;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // i is captured by value because the loop variable keeps changing; each thread writes only
        // its own runs slot.
        started.emplace_back([&, i] {
            const std::string n = std::to_string(i);
            runs[i] = run(std::string("keys keyboard set ") + keys[i] + " --trace-reports " +
                              m_Home + "/trace" + n,
                          m_Home + "/err" + n);
        });
    }
    for (std::thread& each : started)
        each.join();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].status, 0) << keys[i] << ": " << runs[i].err;
        std::vector<Exchange> exchanges;
        ASSERT_TRUE(exchangesOf(m_Home + "/trace" + std::to_string(i), exchanges)) << keys[i];
        // Whole sessions: every answer is its request's, and begin and end alternate.
        bool inSession = false;
        int sessions = 0;
        // Any interleaving from another process would show as a mismatched answer or a begin
        // inside an open session.
        for (const Exchange& e : exchanges) {
            EXPECT_EQ(e.answered, e.sent) << keys[i];
            if (e.sent == qm::report::kBeginConfig) {
                EXPECT_FALSE(inSession) << keys[i];
                inSession = true;
                ++sessions;
            } else if (e.sent == qm::report::kEndConfig) {
                EXPECT_TRUE(inSession) << keys[i];
                inSession = false;
            }
        }
        EXPECT_FALSE(inSession) << keys[i];
        // Each run opens more than one begin/end session.
        EXPECT_GT(sessions, 1) << keys[i];
    }
    const ProgramRun shown = run("keys keyboard show", m_Home + "/err");
    ASSERT_EQ(shown.status, 0) << shown.err;
    // All three remaps survive, so no run's write replaced another's.
    for (const char* change : {"F1 -> B", "F2 -> C", "F3 -> D"})
        EXPECT_NE(shown.out.find(change), std::string::npos) << shown.out;
}

// This test process holds the keyboard's lock, and a CLI run must fail with status 1 and name it.
TEST_F(OneProcess, ACliWaitsForTheHolderThenNamesIt) {
    qm::PeripheralLock held;
    // The key is built from the canonical socket path; the CLI must derive the same key for this
    // bus and keyboard to find the held lock.
    const std::string key =
        "bus-" + fs::weakly_canonical(m_Home + "/virtual-bus").string() + "-virtual:keyboard";
    // A zero wait tries once; 0 means this process now holds the lock.
    ASSERT_EQ(held.acquire(m_Home + "/run/quillmark/locks", qm::peripheralLockName(key),
                           qm::systemClock(), std::chrono::seconds(0)),
              0);
    const ProgramRun r = run("keys keyboard show", m_Home + "/err");
    EXPECT_EQ(r.status, 1);
    // The holder is named by this test program's name and its pid.
    EXPECT_NE(r.err.find("is in use by cli_one_process (pid " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << r.err;

    // Once released, the same command succeeds.
    held.release();
    const ProgramRun after = run("keys keyboard show", m_Home + "/err");
    EXPECT_EQ(after.status, 0) << after.err;
}

}  // namespace
