// The update client's HTTP routines against a service on 127.0.0.1: the form request, the
// failures that must never pass as answers, downloads and their checks, certificates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "http_test_server.h"
#include "update/http_client.h"
#include "update/sha256.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using testing::TestHttpServer;
using testing::TestReply;
using testing::TestRequest;

// Every request gets the same reply whatever its method, target or body; the lambda captures the
// reply by value, so the handler does not depend on the argument's lifetime.
TestHttpServer::Handler replying(TestReply reply) {
    return [reply](const TestRequest&) { return reply; };
}

// Each byte depends on its position (i * 7 + 3, truncated to a char: 3, 10, 17, ...), so a copy
// that is shifted, repeated or cut short does not compare equal to the original.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the running test's name give each test, and each concurrent test
        // process, a folder of its own; removing it first clears anything an interrupted earlier
        // run left behind.
        m_Folder = fs::temp_directory_path() /
                   ("qm-download-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
    }
    void TearDown() override { fs::remove_all(m_Folder); }

    // The names in the folder: a refused download leaves none, not even a partial file.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Folder))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string target() const { return (m_Folder / "package.deb").string(); }

    fs::path m_Folder;
};

TEST(UpdateClientTest, PostSendsTheFormWithTheServiceHeaders) {
    TestHttpServer server(replying({200, "{\"a\":1}"}));
    ASSERT_TRUE(server.running());
    // The method is given in lower case here, yet the first recorded request below shows it went
    // out as POST.
    const HttpResult result =
        HttpRequest("post", server.url("updates"), "app_key=ALL&version=10203", {});
    EXPECT_EQ(result.outcome, HttpOutcome::Ok) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "{\"a\":1}");

    const HttpResult empty = HttpRequest("POST", server.url("updates"), "", {});
    EXPECT_EQ(empty.outcome, HttpOutcome::Ok) << empty.error;

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/updates");
    EXPECT_EQ(requests[0].body, "app_key=ALL&version=10203");
    // The length of the form body: "app_key=ALL" is 11, "&" is 1 and "version=10203" is 13, so 25
    // bytes.
    EXPECT_EQ(requests[0].header("Content-Length"), "25");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("Accept"), "application/prs.Velto.v1+json");
    // An empty body still announces its length, as 0, rather than leaving the header out.
    EXPECT_EQ(requests[1].header("Content-Length"), "0");
    EXPECT_EQ(requests[1].body, "");

    // PUT is refused as Error before any connection is made, which the unchanged count of recorded
    // requests confirms.
    EXPECT_EQ(HttpRequest("PUT", server.url("updates"), "", {}).outcome, HttpOutcome::Error);
    EXPECT_EQ(server.requests().size(), 2u) << "an unknown method sends nothing";
}

TEST(UpdateClientTest, NoServerIsNoLink) {
    // unusedPort supplies a loopback port with nothing listening, so the connection itself fails;
    // that is reported as NoLink, apart from the Error used for refused answers, and still has no
    // body but an error text.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(testing::unusedPort()) + "/updates";
    const HttpResult result = HttpRequest("POST", url, "x=1", {});
    EXPECT_EQ(result.outcome, HttpOutcome::NoLink);
    EXPECT_TRUE(result.body.empty());
    EXPECT_FALSE(result.error.empty());
}

// Answers that must never be taken: a status other than 2xx (even with a valid body), one that
// stops before its length, one over the cap.
TEST(UpdateClientTest, RefusedAnswers) {
    struct Case {
        const char* what;
        TestReply reply;
        HttpOutcome outcome;
    };
    const std::string valid = "{\"path\":\"https://x/y\",\"name\":\"n\",\"version\":\"9\"}";
    // After the status and body, a third field of false sends the body without a length and a
    // fourth closes the connection after that many bytes. The cap is 102400 bytes: 102400 passes,
    // 102401 fails, and 200000 bytes with no length fail too.
    const Case cases[] = {
        {"404 with a body", {404, valid}, HttpOutcome::Error},
        {"500 with a body", {500, valid}, HttpOutcome::Error},
        {"302", {302, ""}, HttpOutcome::Error},
        {"early close", {200, valid, true, 10}, HttpOutcome::Error},
        {"one byte over the cap", {200, std::string(102401, 'x')}, HttpOutcome::Error},
        {"over the cap without a length",
         {200, std::string(200000, 'x'), false},
         HttpOutcome::Error},
        {"exactly the cap", {200, std::string(102400, 'x')}, HttpOutcome::Ok},
        {"no length, to the end", {200, valid, false}, HttpOutcome::Ok},
    };
    for (const Case& c : cases) {
        TestHttpServer server(replying(c.reply));
        const HttpResult result = HttpRequest("POST", server.url("updates"), "a=b", {});
        EXPECT_EQ(result.outcome, c.outcome) << c.what << ": " << result.error;
        // A refused answer must carry no body at all, not even the part that arrived, and must
        // explain itself in error.
        if (c.outcome == HttpOutcome::Ok)
            EXPECT_EQ(result.body, c.reply.body) << c.what;
        else
            EXPECT_TRUE(result.body.empty() && !result.error.empty()) << c.what;
    }
}

TEST(UpdateClientTest, PlainHttpOnlyToThisMachineAndLoopbackBypassesTheProxy) {
    // Refused before anything is sent, so no network is needed.
    for (const char* url : {"http://192.0.2.1/updates", "http://example.invalid/updates",
                            "ftp://127.0.0.1/x", "file:///etc/passwd", "not a url"}) {
        // Only plain http to this machine passes; another host over plain http, a host name, other
        // schemes and text that is not a URL all come back as Error.
        const HttpResult result = HttpRequest("GET", url, "", {});
        EXPECT_EQ(result.outcome, HttpOutcome::Error) << url;
    }
    // A proxy that does not exist: loopback requests never go through it.
    TestHttpServer server(replying({200, "ok"}));
    const std::string unused = "http://127.0.0.1:" + std::to_string(testing::unusedPort());
    // Both the lower-case and upper-case proxy variables point at a port with nothing listening,
    // so a request sent through the proxy would end as NoLink instead of Ok.
    setenv("http_proxy", unused.c_str(), 1);
    setenv("HTTPS_PROXY", unused.c_str(), 1);
    const HttpResult result = HttpRequest("GET", server.url("x"), "", {});
    // Unset before the check, so a failed expectation cannot leave the proxy set for the tests
    // that follow.
    unsetenv("http_proxy");
    unsetenv("HTTPS_PROXY");
    EXPECT_EQ(result.outcome, HttpOutcome::Ok) << result.error;
}

TEST(UpdateClientTest, CertificatesAreVerified) {
    const testing::TestCertificates certificates(
        (fs::temp_directory_path() / ("qm-tls-" + std::to_string(getpid()))).string());
    ASSERT_TRUE(certificates.made) << "the openssl command could not make the test certificates";
    TestHttpServer server(replying({200, "{}"}), &certificates);
    ASSERT_TRUE(server.running());

    // The server's certificate comes from the test's own authority, which this call is not given,
    // so the handshake fails and the error names the certificate.
    const HttpResult unknown = HttpRequest("POST", server.url("updates"), "a=b", {});
    EXPECT_EQ(unknown.outcome, HttpOutcome::Error);
    EXPECT_NE(unknown.error.find("certificate"), std::string::npos) << unknown.error;

    HttpOptions trusted;
    trusted.caFile = certificates.caFile;
    const HttpResult known = HttpRequest("POST", server.url("updates"), "a=b", trusted);
    EXPECT_EQ(known.outcome, HttpOutcome::Ok) << known.error;
    EXPECT_EQ(known.body, "{}");
    // The failed handshake reached no request handler, so only the trusted call is recorded.
    ASSERT_EQ(server.requests().size(), 1u) << "only the trusted connection sent the query";
    fs::remove_all(certificates.folder);
}

TEST_F(UpdateDownloadTest, ProgressComesEvery1024Bytes) {
    const std::string bytes = patterned(3000);
    TestHttpServer server(replying({200, bytes}));
    std::vector<std::pair<double, double>> calls;
    // The arguments are the address, the file to write, the expected SHA-256, a progress callback
    // taking (total, received) and the options.
    const DownloadResult result = DownloadToFile(
        server.url("p"), target(), Sha256::ofText(bytes),
        [&](double total, double received) { calls.emplace_back(total, received); }, {});
    ASSERT_EQ(result.outcome, HttpOutcome::Ok) << result.error;
    // Progress comes after each full 1024 bytes and once more at the end: 3000 bytes give 1024,
    // 2048 and then 3000, each with the announced total of 3000.
    const std::vector<std::pair<double, double>> expected = {
        {3000, 1024}, {3000, 2048}, {3000, 3000}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(result.received, 3000u);
    EXPECT_EQ(result.sha256, Sha256::ofText(bytes));
    std::ifstream in(target(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // Only the package is in the folder, so no temporary file is left beside it.
    EXPECT_EQ(files(), std::vector<std::string>{"package.deb"});
}

TEST_F(UpdateDownloadTest, WithoutALengthRunsToTheEndAndIsStillChecked) {
    const std::string bytes = patterned(5000);
    TestHttpServer server(replying({200, bytes, false}));
    double lastTotal = -1;
    const DownloadResult ok = DownloadToFile(server.url("p"), target(), Sha256::ofText(bytes),
                                             [&](double total, double) { lastTotal = total; }, {});
    EXPECT_EQ(ok.outcome, HttpOutcome::Ok) << ok.error;
    EXPECT_EQ(ok.received, 5000u);
    // With no length sent the total is reported as 0, and the transfer runs until the connection
    // closes.
    EXPECT_EQ(lastTotal, 0);

    // Removing the first download makes the emptiness check below depend on the second call alone.
    fs::remove(target());
    const DownloadResult wrong =
        DownloadToFile(server.url("p"), target(), Sha256::ofText("other"), {}, {});
    EXPECT_EQ(wrong.outcome, HttpOutcome::Error);
    EXPECT_TRUE(files().empty());
}

// Each refused download leaves the folder as it was: no package, no partial file.
TEST_F(UpdateDownloadTest, RefusedDownloadsLeaveNothing) {
    const std::string bytes = patterned(3000);
    struct Case {
        const char* what;
        TestReply reply;
        std::string sha256;
    };
    // Each case fails on its status, its length or its empty body, except the last, which sends
    // the full body with a digest that cannot match.
    const Case cases[] = {
        {"500 with a body", {500, bytes}, ""},
        {"404", {404, "not here"}, ""},
        {"stops before its length", {200, bytes, true, 2000}, ""},
        {"zero bytes of its length", {200, bytes, true, 0}, ""},
        {"empty", {200, ""}, ""},
        {"wrong checksum", {200, bytes}, Sha256::ofText("something else")},
    };
    for (const Case& c : cases) {
        TestHttpServer server(replying(c.reply));
        double lastTotal = -1;
        const DownloadResult result =
            DownloadToFile(server.url("p"), target(), c.sha256,
                           [&](double total, double) { lastTotal = total; }, {});
        EXPECT_EQ(result.outcome, HttpOutcome::Error) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
        EXPECT_TRUE(files().empty()) << c.what;
        // cutAfter stays at npos for replies that are not cut, so only the two cut transfers check
        // the last total.
        if (c.reply.cutAfter != std::string::npos) {
            EXPECT_EQ(lastTotal, 0) << c.what << ": a short transfer reports total 0 last";
        }
    }
    // A failed download keeps the package already there.
    std::ofstream(target()) << "kept";
    // A file with known contents sits at the target before a download that fails on its status;
    // reading it back afterwards shows it was neither truncated nor replaced.
    TestHttpServer server(replying({500, bytes}));
    EXPECT_EQ(DownloadToFile(server.url("p"), target(), "", {}, {}).outcome, HttpOutcome::Error);
    std::ifstream in(target());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST_F(UpdateDownloadTest, CancelEndsTheTransfer) {
    const std::string bytes = patterned(300000);
    TestHttpServer server(replying({200, bytes}));
    std::atomic<bool> cancel{false};
    HttpOptions options;
    options.cancel = &cancel;
    // The limit is raised to 1 MiB (1 << 20 = 1048576 bytes), so the 300000-byte body is not
    // refused for its size and only the cancel can stop it.
    options.maxBody = 1 << 20;
    const DownloadResult result = DownloadToFile(
        server.url("p"), target(), "",
        [&](double, double received) {
            // The flag is set from inside the progress callback once 2048 bytes have arrived, well
            // before the 300000-byte body ends; the result must then report cancelled and leave no
            // file.
            if (received >= 2048)
                cancel = true;
        },
        options);
    EXPECT_EQ(result.outcome, HttpOutcome::Error);
    EXPECT_TRUE(result.cancelled) << result.error;
    EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace qm::update
