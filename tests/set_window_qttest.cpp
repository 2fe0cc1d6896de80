// The settings window against an update service on 127.0.0.1: the check runs off the UI thread
// and fills the rows, a confirmed download shows its progress and ends saved and offered, a
// refused one fails its row, an answered check with nothing newer clears the badge, and closing
// the window mid-download cancels it; the autostart choice writes the desktop's entry.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <memory>

#include "app/languages.h"
#include "http_test_server.h"
#include "qt_dispatcher.h"
#include "set_window.h"
#include "update/sha256.h"
#include "update/update_check.h"

namespace up = qm::update;
using qm::testing::TestHttpServer;
using qm::testing::TestReply;
using qm::testing::TestRequest;

namespace {

// The program's row offers version "offered"; device rows get nothing.
struct Service {
    // Compared with the program's installed version number: the first test needs an update
    // offered, while nothingNewerClearsTheBadge sets "1" to get kWindowLatest.
    std::string offered = "999999";
    // Status of every GET reply; refusedDownloadFailsItsRow sets 500 so the row's download fails.
    int downloadStatus = 200;
    // The package body; its SHA-256 goes into the offer, so only a download of exactly these bytes
    // verifies.
    std::string package = std::string(3000, 'z');
    std::shared_future<void> hold;  // when valid, downloads wait for it
};

// The handler holds the Service by reference, so the Service must outlive the server; each test
// declares it before the server, which is therefore destroyed first.
TestHttpServer::Handler serving(Service& service) {
    return [&service](const TestRequest& request) {
        // GET is the package download; any other request is a check query.
        if (request.method == "GET") {
            // Blocks the server's thread until the test fulfils the promise, so the download stays
            // open for as long as the test needs.
            if (service.hold.valid())
                service.hold.wait();
            return TestReply{service.downloadStatus, service.package};
        }
        // rfind from position 0 matches only at the start, so this is a prefix test. Only the
        // program row's query starts with app_key=ALL; device queries get "{}", which the check
        // takes as nothing offered, so their rows end up disabled.
        if (request.body.rfind("app_key=ALL&", 0) != 0)
            return TestReply{200, "{}"};
        // The path is built from the request's Host header, so the download comes back to this
        // same server on 127.0.0.1.
        return TestReply{200, R"({"path":"http://)" + request.header("Host") + "/pkg" +
                                  R"(","name":"quillmark.deb","version_name":"9.9.9","version":")" +
                                  service.offered + R"(","sha256":")" +
                                  up::Sha256::ofText(service.package) + "\"}"};
    };
}

// Searches descendants at any depth by object name and yields null when none matches, so a renamed
// widget makes the caller dereference null.
template <typename T>
T* named(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Rows are found by object name and their "row" property, not by child order; null comes back when
// no row has that index.
QWidget* row(QWidget* window, int index) {
    for (QWidget* item : window->findChildren<QWidget*>(QStringLiteral("update_list_item"))) {
        if (item->property("row").toInt() == index)
            return item;
    }
    return nullptr;
}

}  // namespace

class SetWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_Home;
    std::unique_ptr<qm::app::Languages> m_Languages;
    std::unique_ptr<qm::shell::QtDispatcher> m_Ui;

    // The address goes into the environment before the window is built, and each test starts its
    // server first, so the check the window starts reaches that server. The hook counts each call
    // in *badgeCleared, which must outlive the window.
    std::unique_ptr<qm::shell::CSetWnd> open(const std::string& url, int* badgeCleared) {
        qputenv("QUILLMARK_UPDATE_URL", QByteArray::fromStdString(url));
        qm::shell::CSetWnd::Hooks hooks;
        hooks.clearUpdateBadge = [badgeCleared] { ++*badgeCleared; };
        return std::make_unique<qm::shell::CSetWnd>(nullptr, *m_Languages, *m_Ui, hooks);
    }

private slots:
    // Runs once before the tests: the XDG variables point into the temporary home so downloads and
    // the autostart entry land under m_Home, and en_US is chosen so that the label texts compared
    // below are English.
    void initTestCase() {
        QVERIFY(m_Home.isValid());
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
        m_Languages = std::make_unique<qm::app::Languages>(qm::app::Languages::Installed());
        for (std::size_t i = 0; i < m_Languages->list().size(); ++i) {
            if (m_Languages->list()[i].name == "en_US")
                QVERIFY(m_Languages->SetLanguage(static_cast<int>(i)));
        }
        m_Ui = std::make_unique<qm::shell::QtDispatcher>();
    }

    void checkThenDownloadOffersThePackage() {
        Service service;
        TestHttpServer server(serving(service));
        int badge = 0;
        auto window = open(server.url(), &badge);
        // The check has not finished when the constructor returns, which shows it runs off the UI
        // thread.
        QCOMPARE(window->WindowStatus(), int(up::kWindowAsking));
        // QTRY polls while processing events, for up to ten seconds, so results queued from the
        // check's thread reach the window.
        QTRY_VERIFY_WITH_TIMEOUT(window->CheckFinished(), 10000);
        QCOMPARE(window->WindowStatus(), int(up::kWindowUpdates));
        QCOMPARE(window->RowStatus(0), int(up::kRowUpdatable));
        QCOMPARE(named<QLabel>(row(window.get(), 0), "update_offered")->text(), QString("V9.9.9"));
        QVERIFY(named<QCheckBox>(row(window.get(), 0), "check_name_select")->isChecked());
        // The device rows got no offer, so their selection boxes are disabled.
        QVERIFY(!named<QCheckBox>(row(window.get(), 1), "check_name_select")->isEnabled());
        // Updates were found, so the badge is not cleared.
        QCOMPARE(badge, 0);

        // The first click shows the confirmation page; OK returns to page 0 and starts the
        // download of the selected row.
        named<QAbstractButton>(window.get(), "update_fw_and_ap")->click();
        QCOMPARE(named<QStackedWidget>(window.get(), "get_update_tab_layout")->currentIndex(), 1);
        named<QAbstractButton>(window.get(), "update_OK_btn")->click();
        QCOMPARE(named<QStackedWidget>(window.get(), "get_update_tab_layout")->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(window->RowStatus(0), int(up::kRowDownloaded), 10000);
        QCOMPARE(named<QLabel>(row(window.get(), 0), "update_progress_value")->text(),
                 QString("100%"));
        // The saved file takes the offer's "name" and lies under the redirected data folder.
        const std::string saved = window->SavedPackage(0);
        QCOMPARE(QString::fromStdString(saved),
                 m_Home.filePath("XDG_DATA_HOME/Quillmark/UpdateData/quillmark.deb"));
        QVERIFY(QFile::exists(QString::fromStdString(saved)));
        QVERIFY(!named<QWidget>(row(window.get(), 0), "update_open_folder")->isHidden());
        QVERIFY(!named<QWidget>(row(window.get(), 0), "update_open_package")->isHidden());
        window->close();
    }

    void refusedDownloadFailsItsRow() {
        Service service;
        service.downloadStatus = 500;
        TestHttpServer server(serving(service));
        // Clears the package the previous test saved, so the emptiness check below sees only this
        // test's result.
        QDir(m_Home.filePath("XDG_DATA_HOME/Quillmark/UpdateData")).removeRecursively();
        int badge = 0;
        auto window = open(server.url(), &badge);
        QTRY_VERIFY_WITH_TIMEOUT(window->CheckFinished(), 10000);
        named<QAbstractButton>(window.get(), "update_fw_and_ap")->click();
        named<QAbstractButton>(window.get(), "update_OK_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->RowStatus(0), int(up::kRowFailed), 10000);
        // A failed download keeps no path, hides the open buttons, leaves no file behind, and lets
        // the row be selected again.
        QVERIFY(window->SavedPackage(0).empty());
        QVERIFY(named<QWidget>(row(window.get(), 0), "update_open_folder")->isHidden());
        QVERIFY(QDir(m_Home.filePath("XDG_DATA_HOME/Quillmark/UpdateData")).isEmpty());
        QVERIFY(named<QCheckBox>(row(window.get(), 0), "check_name_select")->isEnabled());
    }

    void nothingNewerClearsTheBadge() {
        Service service;
        service.offered = "1";
        TestHttpServer server(serving(service));
        int badge = 0;
        auto window = open(server.url(), &badge);
        QTRY_VERIFY_WITH_TIMEOUT(window->CheckFinished(), 10000);
        // "1" is not newer than the installed version, so the window reports the latest and clears
        // the badge exactly once.
        QCOMPARE(window->WindowStatus(), int(up::kWindowLatest));
        QCOMPARE(badge, 1);
        QVERIFY(named<QLabel>(window.get(), "Update_Status_text")->text().startsWith("Everything"));
        QVERIFY(named<QWidget>(window.get(), "update_fw_and_ap")->isHidden());
    }

    void noServiceIsTheNoConnectionState() {
        int badge = 0;
        // unusedPort gives a local port with nothing listening, so the connection fails and the
        // check ends with no answer; the badge is not cleared.
        auto window =
            open("http://127.0.0.1:" + std::to_string(qm::testing::unusedPort()) + "/", &badge);
        QTRY_VERIFY_WITH_TIMEOUT(window->CheckFinished(), 10000);
        QCOMPARE(window->WindowStatus(), int(up::kWindowNoAnswer));
        QCOMPARE(named<QLabel>(row(window.get(), 0), "update_state_text")->text(),
                 QString("No valid answer"));
        QCOMPARE(badge, 0);
    }

    // "Start with the desktop" shows the entry's state and writes or removes the entry.
    void autostartChoiceWritesTheEntry() {
        // Removed first so the window starts with the box unchecked.
        const QString entry = m_Home.filePath("XDG_CONFIG_HOME/autostart/quillmark.desktop");
        QFile::remove(entry);
        int badge = 0;
        auto window =
            open("http://127.0.0.1:" + std::to_string(qm::testing::unusedPort()) + "/", &badge);
        auto* choice = named<QCheckBox>(window.get(), "autostart_check");
        QVERIFY(!choice->isChecked());
        // The click writes the entry at once, before the window closes.
        choice->click();
        QVERIFY(choice->isChecked());
        QVERIFY(QFile::exists(entry));
        window->close();
        // Assigning destroys the first window; the new one reads the entry's state, so its box
        // starts checked.
        window =
            open("http://127.0.0.1:" + std::to_string(qm::testing::unusedPort()) + "/", &badge);
        choice = named<QCheckBox>(window.get(), "autostart_check");
        QVERIFY(choice->isChecked());
        choice->click();
        QVERIFY(!QFile::exists(entry));
        // Waits for this window's check before closing it.
        QTRY_VERIFY_WITH_TIMEOUT(window->CheckFinished(), 10000);
        window->close();
    }

    void closingMidDownloadCancels() {
        Service service;
        // The promise gates every download reply through service.hold.
        std::promise<void> release;
        service.hold = release.get_future().share();
        TestHttpServer server(serving(service));
        QDir(m_Home.filePath("XDG_DATA_HOME/Quillmark/UpdateData")).removeRecursively();
        int badge = 0;
        auto window = open(server.url(), &badge);
        QTRY_VERIFY_WITH_TIMEOUT(window->CheckFinished(), 10000);
        named<QAbstractButton>(window.get(), "update_fw_and_ap")->click();
        named<QAbstractButton>(window.get(), "update_OK_btn")->click();
        // Downloading means the request is now waiting inside the handler.
        QTRY_COMPARE_WITH_TIMEOUT(window->RowStatus(0), int(up::kRowDownloading), 10000);
        window->close();  // the service still holds the package: only the cancel ends it
        // Destroys the window while the reply is still held.
        window.reset();
        // Released only after the window is gone, so a file could come only from a download that
        // outlived its window; the empty folder shows nothing was saved.
        release.set_value();
        QVERIFY(QDir(m_Home.filePath("XDG_DATA_HOME/Quillmark/UpdateData")).isEmpty());
    }
};

// QTEST_MAIN builds the application object and runs the private slots in declaration order,
// initTestCase first.
QTEST_MAIN(SetWindowTest)
#include "set_window_qttest.moc"
