// The settings window's update workers: the check and the downloads reach the UI thread in
// order, and closing the window cancels a transfer in progress and joins the threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "http_test_server.h"
#include "update/sha256.h"
#include "update/update_workers.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using testing::TestHttpServer;
using testing::TestReply;
using testing::TestRequest;

// Records each listener call; calls counts all of them so a test can show that none arrives after
// Stop, and checks has four slots, one per table row, with at() throwing for any other row.
struct Recorder : UpdateListener {
    std::vector<RowCheck> checks = std::vector<RowCheck>(4);
    int windowStatus = -1;
    std::vector<std::pair<int, int>> statuses;
    std::vector<int> percents;
    std::vector<PackageDownload> downloads;
    int downloadsDone = 0;
    int calls = 0;

    void OnRowChecked(int row, const RowCheck& check) override {
        ++calls;
        checks.at(static_cast<std::size_t>(row)) = check;
    }
    void OnCheckDone(int status) override {
        ++calls;
        windowStatus = status;
    }
    void OnRowStatus(int row, int status) override {
        ++calls;
        statuses.emplace_back(row, status);
    }
    void OnRowProgress(int, int percent, double) override {
        ++calls;
        percents.push_back(percent);
    }
    void OnRowDownloaded(int, const PackageDownload& download) override {
        ++calls;
        downloads.push_back(download);
    }
    void OnDownloadsDone() override {
        ++calls;
        ++downloadsDone;
    }
};

fs::path scratch(const char* name) {
    const fs::path folder =
        fs::temp_directory_path() / ("qm-workers-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(UpdateWorkersTest, CheckThenDownloadOnTheUiThread) {
    const std::string package(3000, 'k');
    // GET requests fetch the package; a POST whose body starts with "app_key=ALL&" gets an offer
    // pointing back at this server through its Host header, with version 999999 and the package's
    // SHA-256; any other query gets {} and so no offer.
    TestHttpServer server([&](const TestRequest& request) {
        if (request.method == "GET")
            return TestReply{200, package};
        if (request.body.rfind("app_key=ALL&", 0) != 0)
            return TestReply{200, "{}"};
        return TestReply{200, R"({"path":"http://)" + request.header("Host") + "/pkg" +
                                  R"(","name":"q.deb","version":"999999","sha256":")" +
                                  Sha256::ofText(package) + "\"}"};
    });
    const fs::path folder = scratch("check");
    LoopDispatcher ui;
    Recorder recorder;
    UpdateWorkers workers(ui, recorder, {server.url(), ""}, (folder / "UpdateData").string(),
                          (folder / "updatetime.config").string());
    workers.StartCheck(UpdateTable());
    // Listener calls reach the recorder only through tasks posted to ui, so the test thread runs
    // them until the check has reported a window status.
    ASSERT_TRUE(ui.runUntil([&] { return recorder.windowStatus >= 0; }));
    EXPECT_EQ(recorder.windowStatus, kWindowUpdates);
    // Only row 0 was offered a package; the other rows were answered {} and count as up to date.
    EXPECT_EQ(recorder.checks[0].status, kRowUpdatable);
    for (int row = 1; row < 4; ++row)
        EXPECT_EQ(recorder.checks[static_cast<std::size_t>(row)].status, kRowUpToDate);

    workers.Download({{0, recorder.checks[0]}});
    ASSERT_TRUE(ui.runUntil([&] { return recorder.downloadsDone > 0; }));
    EXPECT_EQ(recorder.statuses, (std::vector<std::pair<int, int>>{{0, kRowDownloading}}));
    // Each percent is of 3000 bytes: 1024 is 34.1 percent, 2048 is 68.3 and 3000 is 100.
    EXPECT_EQ(recorder.percents, (std::vector<int>{34, 68, 100}));
    ASSERT_EQ(recorder.downloads.size(), 1u);
    EXPECT_TRUE(recorder.downloads[0].ok) << recorder.downloads[0].error;
    EXPECT_TRUE(fs::exists(folder / "UpdateData/q.deb"));
    // A finished download also writes the time file named in the constructor.
    EXPECT_TRUE(fs::exists(folder / "updatetime.config"));
    fs::remove_all(folder);
}

TEST(UpdateWorkersTest, StopCancelsTheTransferInProgressAndJoins) {
    std::promise<void> release;
    // A shared future lets the handler, running on the server's thread, block until the test
    // releases it.
    std::shared_future<void> released = release.get_future().share();
    // The service holds its answer until the test is done.
    TestHttpServer server([&](const TestRequest&) {
        released.wait();
        return TestReply{200, std::string(4096, 'x')};
    });
    const fs::path folder = scratch("stop");
    LoopDispatcher ui;
    Recorder recorder;
    {
        UpdateWorkers workers(ui, recorder, {server.url(), ""}, (folder / "UpdateData").string(),
                              (folder / "updatetime.config").string());
        RowCheck row;
        row.record = UpdateTable()[0];
        row.answer = RowAnswer::Offer;
        row.offer.path = server.url("pkg");
        row.offer.name = "q.deb";
        workers.Download({{0, row}});
        // Waiting for the downloading status means the transfer has started and is blocked in the
        // server's handler.
        ASSERT_TRUE(ui.runUntil([&] { return !recorder.statuses.empty(); }));
        workers.Stop();  // the server still holds the answer: only the cancel ends the transfer
    }
    // Taken after the workers were destroyed at the end of the scope above.
    const int callsAtStop = recorder.calls;
    // Releasing the server only now lets its thread finish; runDue then runs whatever tasks are
    // still queued on ui, and none of them may reach the recorder.
    release.set_value();
    ui.runDue();
    EXPECT_EQ(recorder.calls, callsAtStop) << "no listener call after Stop";
    EXPECT_TRUE(fs::is_empty(folder / "UpdateData")) << "no partial file is left";
    fs::remove_all(folder);
}

}  // namespace
}  // namespace qm::update
