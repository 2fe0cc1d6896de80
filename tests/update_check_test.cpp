// The update check: the table and its query, the service's answers, the rows' and window's
// states, package downloads by name, and "updatetime.config".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "http_test_server.h"
#include "platform/atomic_file.h"
#include "update/sha256.h"
#include "update/update_check.h"
#include "update/update_time.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using testing::TestHttpServer;
using testing::TestReply;
using testing::TestRequest;

// One folder per process and name, removed and recreated, so each test starts empty.
fs::path scratch(const std::string& name) {
    const fs::path folder =
        fs::temp_directory_path() / ("qm-update-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A copy of the first device row with only its installed number changed.
UpdateRecord deviceRow(std::uint32_t installed) {
    UpdateRecord record = UpdateTable()[1];
    record.installed = installed;
    return record;
}

TEST(UpdateTableTest, VersionsInTheRowsRadix) {
    // Three dot-separated parts are packed two decimal digits each: 1.2.3 gives 1*10000 + 2*100 +
    // 3 = 10203.
    EXPECT_EQ(ProgramVersionNumber("1.2.3"), 10203u);
    EXPECT_EQ(ProgramVersionNumber("0.1.0"), 100u);
    // Wrong part counts, a part of 100, letters and a trailing space all yield 0.
    for (const char* bad : {"", "1.2", "1.2.3.4", "1.100.0", "a.b.c", "1.2.3 "})
        EXPECT_EQ(ProgramVersionNumber(bad), 0u) << bad;

    const std::vector<UpdateRecord> rows = UpdateTable();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].isProgram());
    EXPECT_EQ(rows[0].appKey, "ALL");
    // The program row's installed number is the packed form of the program's version text, and its
    // query sends that number in decimal.
    EXPECT_EQ(rows[0].installed, ProgramVersionNumber(ProgramVersionText()));
    EXPECT_EQ(InstalledVersionText(rows[0]), ProgramVersionText());
    EXPECT_EQ(UpdateQueryBody(rows[0]),
              "app_key=ALL&version=" + std::to_string(ProgramVersionNumber(ProgramVersionText())));

    // Device versions are written in hex: 0x0105 goes out as "105" and shows as "V0105", four
    // digits.
    const UpdateRecord device = deviceRow(0x0105);
    EXPECT_EQ(UpdateQueryBody(device), "app_key=" + device.appKey + "&version=105");
    EXPECT_EQ(InstalledVersionText(device), "V0105");

    // "APP" finds the program row and "mousepad" row 3; an unknown name gives -1.
    EXPECT_EQ(FindUpdateRow(rows, "APP"), 0);
    EXPECT_EQ(FindUpdateRow(rows, "mousepad"), 3);
    EXPECT_EQ(FindUpdateRow(rows, "nothing"), -1);
}

TEST(UpdateAnswerTest, OffersAreTypeCheckedAndNamesArePlain) {
    const std::string good =
        R"({"path":"https://cdn.example/p.deb","name":"p.deb","version_name":"2.0","version":"200","device_id":3})";
    UpdateOffer offer;
    std::string why;
    // With the decimal radix "200" is 200, and device_id is read as an integer.
    ASSERT_EQ(ParseUpdateAnswer(good, VersionRadix::Decimal, offer, why), AnswerKind::Offer) << why;
    EXPECT_EQ(offer.version, 200u);
    EXPECT_EQ(offer.versionName, "2.0");
    EXPECT_EQ(offer.deviceId, 3);
    // The hex radix reads "1a" as 0x1A; plain http is accepted for 127.0.0.1.
    ASSERT_EQ(ParseUpdateAnswer(R"({"path":"http://127.0.0.1:8/f","name":"f","version":"1a"})",
                                VersionRadix::Hex, offer, why),
              AnswerKind::Offer)
        << why;
    EXPECT_EQ(offer.version, 0x1Au);

    // Empty, blank, null and an empty object all count as nothing offered, not as failures.
    for (const char* nothing : {"", "  \n", "null", "{}"})
        EXPECT_EQ(ParseUpdateAnswer(nothing, VersionRadix::Decimal, offer, why),
                  AnswerKind::Nothing)
            << nothing;

    // Besides wrong types and a digest that is not one, names with separators, dot segments, empty
    // names, line breaks and a file: path are all refused.
    const char* invalid[] = {
        "not json",
        "[1,2]",
        R"({"name":"p","version":"2"})",                                         // no path
        R"({"path":"https://h/p","name":"p","version":2})",                      // version not text
        R"({"path":"https://h/p","name":7,"version":"2"})",                      // name not text
        R"({"path":["https://h/p"],"name":"p","version":"2"})",                  // path not text
        R"({"path":"https://h/p","name":"p","version":"2","device_id":"3"})",    // id not a number
        R"({"path":"https://h/p","name":"p","version":"2","version_name":{}})",  // name not text
        R"({"path":"https://h/p","name":"p","version":"2x"})",                   // not decimal
        R"({"path":"https://h/p","name":"p","version":"2","sha256":"abc"})",     // not a digest
        R"({"path":"https://h/p","name":"../../x","version":"2"})",
        R"({"path":"https://h/p","name":"a/b","version":"2"})",
        R"({"path":"https://h/p","name":"a\\b","version":"2"})",
        R"({"path":"https://h/p","name":"..","version":"2"})",
        R"({"path":"https://h/p","name":"","version":"2"})",
        R"({"path":"https://h/p","name":"a\nb","version":"2"})",
        R"({"path":"http://cdn.example/p","name":"p","version":"2"})",  // plain http outside
        R"({"path":"file:///etc/passwd","name":"p","version":"2"})",
    };
    // why is cleared first so a reason left from an earlier case cannot pass; each refusal must
    // set it and keep it to one line.
    for (const char* answer : invalid) {
        why.clear();
        EXPECT_EQ(ParseUpdateAnswer(answer, VersionRadix::Decimal, offer, why), AnswerKind::Invalid)
            << answer;
        EXPECT_FALSE(why.empty()) << answer;
        EXPECT_EQ(why.find('\n'), std::string::npos) << "one line: " << why;
    }
}

TEST(UpdateCheckTest, RowsAndWindowFollowTheAnswers) {
    // Changed between queries: the server's thread reads it under the lock.
    std::mutex lock;
    std::string offered = "105";
    const auto offer = [&](const std::string& version) {
        std::lock_guard<std::mutex> hold(lock);
        offered = version;
    };
    TestHttpServer server([&](const TestRequest&) {
        std::lock_guard<std::mutex> hold(lock);
        return TestReply{200, R"({"path":"https://h/p","name":"fw.bin","version_name":")" +
                                  offered + R"(","version":")" + offered + "\"}"};
    });
    const UpdateService service{server.url(), ""};
    // Hex "105" is 0x0105, equal to the installed number, so the row is up to date although an
    // offer came back, and the summary is kWindowLatest.
    RowCheck same = CheckRow(deviceRow(0x0105), service);
    EXPECT_EQ(same.answer, RowAnswer::Offer);
    EXPECT_EQ(same.status, kRowUpToDate);
    EXPECT_EQ(SummaryStatus({same}), kWindowLatest);

    offer("106");
    // "106" read as hex is above 0x0105, so the row can update, and one such row makes the summary
    // kWindowUpdates.
    RowCheck newer = CheckRow(deviceRow(0x0105), service);
    EXPECT_EQ(newer.status, kRowUpdatable);
    EXPECT_EQ(newer.offeredText(), "V106");
    EXPECT_EQ(SummaryStatus({same, newer}), kWindowUpdates);
    // The query carries the installed number in hex digits.
    EXPECT_EQ(server.requests().back().body, "app_key=" + deviceRow(0).appKey + "&version=105");

    const UpdateService nowhere{"http://127.0.0.1:" + std::to_string(testing::unusedPort()) + "/",
                                ""};
    // With no listener the answer is NoLink while the row's status stays up to date; only the
    // summary reports no answer.
    RowCheck unreached = CheckRow(deviceRow(1), nowhere);
    EXPECT_EQ(unreached.answer, RowAnswer::NoLink);
    EXPECT_EQ(unreached.status, kRowUpToDate);
    EXPECT_EQ(unreached.installedText(), "V0001");
    EXPECT_EQ(SummaryStatus({unreached}), kWindowNoAnswer);

    offer("zz");
    // "zz" is not a version, so the answer is Refused, which does not count as answered; with no
    // answered row the summary is kWindowNoAnswer.
    RowCheck invalid = CheckRow(deviceRow(1), service);
    EXPECT_EQ(invalid.answer, RowAnswer::Refused);
    EXPECT_FALSE(invalid.answered());
    EXPECT_EQ(SummaryStatus({unreached, invalid}), kWindowNoAnswer);
}

TEST(UpdateCheckTest, PackagesAreSavedUnderTheirNameOnlyWhenVerified) {
    const std::string bytes(3000, 'q');
    // The handler ignores the request path: any URL on this server gets these bytes.
    TestHttpServer server([&](const TestRequest&) { return TestReply{200, bytes}; });
    const fs::path root = scratch("packages");
    const std::string folder = (root / "UpdateData").string();
    RowCheck row;
    // The row is built directly, not through ParseUpdateAnswer, so the loop below tests
    // DownloadPackage's own name checks.
    row.record = UpdateTable()[0];
    row.answer = RowAnswer::Offer;
    row.offer.path = server.url("p");
    row.offer.name = "quillmark.deb";
    row.offer.sha256 = Sha256::ofText(bytes);

    // Each callback turns the total and received byte counts into a whole percent; the three
    // reports end at 100.
    std::vector<int> percents;
    const PackageDownload saved = DownloadPackage(
        row, {server.url(), ""}, folder,
        [&](double total, double done) { percents.push_back(ProgressPercent(total, done)); });
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.path, folder + "/quillmark.deb");
    EXPECT_TRUE(saved.checksumOffered);
    EXPECT_EQ(percents, (std::vector<int>{34, 68, 100}));

    // A name that leaves the folder never reaches the disk, even when the offer was not parsed.
    for (const char* name : {"../../x", "/etc/x", "..", ""}) {
        row.offer.name = name;
        EXPECT_FALSE(DownloadPackage(row, {server.url(), ""}, folder, {}).ok) << name;
    }
    row.offer.name = "bad.deb";
    // A digest that does not match the bytes makes the download fail.
    row.offer.sha256 = Sha256::ofText("not the package");
    const PackageDownload bad = DownloadPackage(row, {server.url(), ""}, folder, {});
    EXPECT_FALSE(bad.ok);
    // Only the verified package remains: no file from the bad digest or the refused names, and no
    // temporary file.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        left.push_back(entry.path().lexically_relative(root).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"UpdateData", "UpdateData/quillmark.deb"}));
    fs::remove_all(root);

    // A total of zero or less gives 0 instead of dividing by it.
    EXPECT_EQ(ProgressPercent(0, 500), 0);
    EXPECT_EQ(ProgressPercent(-1, 5), 0);
}

TEST(UpdateTimeTest, TheDateFileIsCreatedKeptAndNeverReplacedWhenUnreadable) {
    const fs::path folder = scratch("time");
    const std::string path = (folder / "updatetime.config").string();
    // Only year, month and day are set; tm_mon counts from 0, so 0 is the first month.
    std::tm today{};
    today.tm_year = 2026 - 1900;
    today.tm_mon = 0;
    today.tm_mday = 5;
    std::string date;
    // No file yet: one is created holding today under the key "updatelasttime", with month and day
    // written unpadded.
    EXPECT_EQ(LoadLastCheckDate(path, today, date), LastCheckState::Created);
    EXPECT_EQ(date, "2026-1-5");
    std::string text;
    ASSERT_TRUE(readFile(path, text));
    EXPECT_NE(text.find("\"updatelasttime\""), std::string::npos);

    today.tm_mday = 6;
    // A stored date is read back, not replaced by today; only StoreLastCheckDate moves it.
    EXPECT_EQ(LoadLastCheckDate(path, today, date), LastCheckState::Read);
    EXPECT_EQ(date, "2026-1-5") << "a stored date stays";
    EXPECT_TRUE(StoreLastCheckDate(path, today));
    EXPECT_EQ(LoadLastCheckDate(path, today, date), LastCheckState::Read);
    EXPECT_EQ(date, "2026-1-6");

    {
        // While this scope lasts, reads of this path fail: Load reports Unreadable, and Store
        // refuses to write rather than replace a file it could not read.
        ScopedReadFailure unreadable([&](const std::string& p) { return p == path; });
        EXPECT_EQ(LoadLastCheckDate(path, today, date), LastCheckState::Unreadable);
        today.tm_mday = 7;
        EXPECT_FALSE(StoreLastCheckDate(path, today));
    }
    ASSERT_TRUE(readFile(path, text));
    EXPECT_NE(text.find("2026-1-6"), std::string::npos) << "an unreadable file is left alone";

    // Unparsable content counts as missing: a new file with today's date is created and the old
    // text is moved to the path plus ".bad".
    std::ofstream(path) << "{ broken";
    EXPECT_EQ(LoadLastCheckDate(path, today, date), LastCheckState::Created);
    EXPECT_EQ(date, "2026-1-7");
    EXPECT_TRUE(fs::exists(path + ".bad")) << "an unparsable file is kept aside";
    fs::remove_all(folder);
}

}  // namespace
}  // namespace qm::update
