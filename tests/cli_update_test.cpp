// quillmark-cli update check | download against a service on 127.0.0.1, as a user would run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http_test_server.h"
#include "run_program.h"
#include "update/sha256.h"
#include "update/update_table.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using testing::TestHttpServer;
using testing::TestReply;
using testing::TestRequest;

// What the service offers for the program's row; device rows get "{}" (nothing).
struct Service {
    // Status of every POST query answer, whichever row it is for.
    int queryStatus = 200;
    // Status of every GET, which the handler treats as the package download.
    int downloadStatus = 200;
    std::string name = "quillmark-9.0.0.deb";
    std::string package = std::string(3000, 'p');
    // The default package and digest match, so a case breaks verification by changing either one.
    std::string sha256 = Sha256::ofText(std::string(3000, 'p'));
    // Picks the https scheme in the offered address; the server gets its certificates separately.
    bool tls = false;
};

// The package's address on the service that answers request (its Host header), so the handler
// needs nothing written after the server started.
std::string packageUrl(const Service& service, const TestRequest& request) {
    // The Host header carries the host and port the client dialled, so the offered address points
    // back at this same server.
    return (service.tls ? "https://" : "http://") + request.header("Host") + "/files/package";
}

// Captures service by reference, so the Service must outlive the server. A GET is answered with
// the package. A POST whose body does not start with app_key=ALL& is a device row and gets {}. The
// program's row gets the JSON offer built from packageUrl, name and sha256.
TestHttpServer::Handler serving(Service& service) {
    return [&service](const TestRequest& request) {
        if (request.method == "GET")
            return TestReply{service.downloadStatus, service.package};
        if (request.body.rfind("app_key=ALL&", 0) != 0)
            return TestReply{service.queryStatus, "{}"};
        return TestReply{
            service.queryStatus,
            R"({"path":")" + packageUrl(service, request) + R"(","name":")" + service.name +
                R"(","version_name":"9.0.0","version":"90000","device_id":0,"sha256":")" +
                service.sha256 + "\"}"};
    };
}

class CliUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and test name keep concurrent runs and tests apart, and leftovers from an
        // earlier run are removed first.
        m_Home = fs::temp_directory_path() /
                 ("qm-cli-update-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Home);
        fs::create_directories(m_Home / "data");
    }
    void TearDown() override { fs::remove_all(m_Home); }

    testing::ProgramRun run(const std::string& url, const std::string& arguments,
                            const std::string& ca = "") {
        // XDG_DATA_HOME sends every file the program saves under m_Home/data, and
        // QUILLMARK_UPDATE_URL points it at the test server.
        std::string command =
            "env XDG_DATA_HOME=" + (m_Home / "data").string() + " QUILLMARK_UPDATE_URL=" + url;
        if (!ca.empty())
            command += " QUILLMARK_UPDATE_CA=" + ca;
        return testing::runCommand(command + " " QM_CLI_PATH " update " + arguments,
                                   (m_Home / "err.txt").string());
    }
    fs::path updateData() const { return m_Home / "data/Quillmark/UpdateData"; }
    // Everything under the data home but the date file, relative to it.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        // The date file is left out so that comparisons see only downloaded files.
        for (const auto& entry : fs::recursive_directory_iterator(m_Home / "data")) {
            if (entry.is_regular_file() && entry.path().filename() != "updatetime.config")
                names.push_back(entry.path().lexically_relative(m_Home / "data").string());
        }
        return names;
    }

    fs::path m_Home;
};

// Counts newline characters, so one message ending in a newline counts 1 and a message without a
// final newline counts 0.
int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(CliUpdateTest, ANewerProgramIsOfferedAndSavedVerified) {
    Service service;
    TestHttpServer server(serving(service));

    const testing::ProgramRun check = run(server.url(), "check");
    EXPECT_EQ(check.status, 0) << check.err;
    // check prints the running program's version on its app row and the offered version marked
    // updatable.
    EXPECT_NE(check.out.find("app       " + std::string(ProgramVersionText())), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("V9.0.0     updatable"), std::string::npos) << check.out;
    const auto queries = server.requests();
    // There is one query per update-table row. The program's own row comes first, carrying
    // app_key=ALL and the numeric form of the running version.
    ASSERT_EQ(queries.size(), UpdateTable().size());
    EXPECT_EQ(queries[0].target, "/updates");
    EXPECT_EQ(queries[0].body,
              "app_key=ALL&version=" + std::to_string(ProgramVersionNumber(ProgramVersionText())));
    EXPECT_EQ(queries[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(queries[0].header("Accept"), "application/prs.Velto.v1+json");

    const testing::ProgramRun json = run(server.url(), "check --json");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"offered\" : \"V9.0.0\""), std::string::npos) << json.out;

    const testing::ProgramRun download = run(server.url(), "download");
    EXPECT_EQ(download.status, 0) << download.err;
    // download names the digest it compared and marks it verified; the saved bytes must equal the
    // package.
    EXPECT_NE(download.out.find("sha256 " + service.sha256 + " (verified)"), std::string::npos)
        << download.out;
    EXPECT_EQ(files(), std::vector<std::string>{"Quillmark/UpdateData/quillmark-9.0.0.deb"});
    std::ifstream in(updateData() / "quillmark-9.0.0.deb", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), service.package);
    EXPECT_TRUE(fs::exists(m_Home / "data/Quillmark/updatetime.config"));
    // The owner-execute bit must stay clear on the saved package.
    EXPECT_EQ(
        fs::status(updateData() / "quillmark-9.0.0.deb").permissions() & fs::perms::owner_exec,
        fs::perms::none)
        << "nothing downloaded is made executable";
}

// Each refusal: exit status 1, one line on stderr, nothing outside UpdateData/ and no partial
// file inside it.
TEST_F(CliUpdateTest, RefusalsAreOneLineAndLeaveNoFile) {
    struct Case {
        const char* what;
        const char* verb;
        // Captureless lambdas convert to this function pointer, so each case writes its change
        // inline.
        void (*change)(Service&);
        const char* says;
    };
    // A name with path parts is refused by check as well as by download. A 500 to the query stops
    // both verbs, while a 500 to the download only concerns download.
    const Case cases[] = {
        {"bytes that do not match", "download",
         [](Service& s) { s.sha256 = Sha256::ofText("another package"); }, "checksum"},
        {"a name leaving the folder", "check", [](Service& s) { s.name = "../../x"; },
         "not a plain file name"},
        {"a name leaving the folder", "download", [](Service& s) { s.name = "../../x"; },
         "not a plain file name"},
        {"500 to the query", "check", [](Service& s) { s.queryStatus = 500; }, "HTTP 500"},
        {"500 to the query", "download", [](Service& s) { s.queryStatus = 500; }, "HTTP 500"},
        {"500 to the download", "download", [](Service& s) { s.downloadStatus = 500; }, "HTTP 500"},
    };
    for (const Case& c : cases) {
        // A fresh Service and server for each case keep one case's change out of the next.
        Service service;
        c.change(service);
        TestHttpServer server(serving(service));
        const testing::ProgramRun result = run(server.url(), c.verb);
        const std::string what = std::string(c.what) + " (" + c.verb + ")";
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(lines(result.err), 1) << what << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << what << ": " << result.err;
        EXPECT_TRUE(files().empty()) << what;
        // files() already covers everything under data; this also looks in the test folder itself.
        EXPECT_FALSE(fs::exists(m_Home / "x")) << what;
    }
}

TEST_F(CliUpdateTest, NoServiceIsTheNoConnectionState) {
    // unusedPort gives a port nothing listens on. stdout still reports the no-connection state,
    // while stderr carries a single line.
    const testing::ProgramRun result =
        run("http://127.0.0.1:" + std::to_string(testing::unusedPort()) + "/", "check");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("could not be reached"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("no connection"), std::string::npos) << result.out;
}

TEST_F(CliUpdateTest, AnUnknownAuthorityIsRefusedUntilNamed) {
    const testing::TestCertificates certificates((m_Home / "tls").string());
    // The certificates come from the openssl command; without it the test stops here.
    ASSERT_TRUE(certificates.made) << "the openssl command could not make the test certificates";
    Service service;
    service.tls = true;
    TestHttpServer server(serving(service), &certificates);

    // Without QUILLMARK_UPDATE_CA the test authority is unknown, so the download is refused with a
    // certificate message and leaves no file.
    const testing::ProgramRun refused = run(server.url(), "download");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(lines(refused.err), 1) << refused.err;
    EXPECT_NE(refused.err.find("certificate"), std::string::npos) << refused.err;
    EXPECT_TRUE(files().empty());

    // Naming the authority's file through QUILLMARK_UPDATE_CA lets the same download through.
    const testing::ProgramRun accepted = run(server.url(), "download", certificates.caFile);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(files(), std::vector<std::string>{"Quillmark/UpdateData/quillmark-9.0.0.deb"});
}

}  // namespace
}  // namespace qm::update
