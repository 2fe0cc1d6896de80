// The recoil page hosted in a bare widget, with the in-process virtual mouse, driven as a user
// would: the defaults fill a first run's files, a shot is edited, a direction change and an edit
// still being typed reach the mouse with the next write, an import takes only a whole pattern
// and replaces only the one on show, an export is the file; the page built without a shot shown
// reloads nothing. No modal window opens: file choices and messages are the test's.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/languages.h"
#include "device/model/mouse_device.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"
#include "recoil_page.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, so
// comparing two missing files passes.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes the first supported interface that is a mouse command interface, and falls back to the
// first entry in the table if no entry matches.
const qm::UsbInterfaceRecord& mouseSlot() {
    for (const qm::UsbInterfaceRecord& record : qm::g_SupportedInterfaces)
        if (record.Kind == qm::DEVICE_MOUSE && record.Role == qm::ROLE_COMMAND)
            return record;
    return qm::g_SupportedInterfaces[0];
}

}  // namespace

// The fixture keeps the language setup from initTestCase for every test, while init() builds a
// fresh data folder, virtual bus, device context and attached mouse before each test.
class RecoilPageTest : public QObject {
    Q_OBJECT

private:
    // Holds the XDG folders that initTestCase points the environment at, so data paths resolve
    // here for the whole run.
    QTemporaryDir m_Home;
    // A new folder per test, used as the mouse's user data folder, so each test starts from a
    // first run.
    std::unique_ptr<QTemporaryDir> m_Data;
    std::unique_ptr<qm::app::Languages> m_Languages;
    qm::FakeClock m_Clock;
    // All timers and queued device work run on this loop under the fake clock, and only when the
    // test calls runDue or runUntil.
    qm::LoopDispatcher m_Loop{m_Clock};
    std::unique_ptr<qm::emu::VirtualBus> m_Bus;
    std::unique_ptr<qm::DeviceContext> m_Context;
    std::unique_ptr<qm::CTessarinMouseDevice> m_Mouse;
    std::unique_ptr<QWidget> m_Host;
    std::unique_ptr<qm::ui::RecoilPage> m_Page;
    // Every text passed to ask, in order; tests compare it to the keys they expect to be shown.
    std::vector<std::string> m_Asked;
    QString m_Picked;  // the file the next file choice gives

    // Dereferenced without a check, so it is valid only after init() has plugged "mouse".
    qm::emu::Peripheral& firmware() { return *m_Bus->firmware("mouse"); }
    qm::ui::PageServices services() {
        qm::ui::PageServices services;
        services.translate = [this](const std::string& k) { return m_Languages->TranslateKey(k); };
        // Records the message and always answers 1, so no dialog opens.
        services.ask = [this](const std::string& text, int) {
            m_Asked.push_back(text);
            return 1;
        };
        services.timers = &m_Loop;
        return services;
    }
    // Looks up a control by object name under the host; a miss only warns and returns null, so the
    // caller's next access fails.
    template <typename T = QWidget>
    T* named(const QString& name) {
        T* found = m_Host->findChild<T*>(name);
        if (found == nullptr)
            qWarning("no control %s", qPrintable(name));
        return found;
    }
    void click(const QString& name) {
        named<QAbstractButton>(name)->click();
        // Runs the work the click queued that is already due, so its results show before the next
        // check.
        m_Loop.runDue();
    }
    void type(const char* edit, const QString& text) {
        auto* line = named<QLineEdit>(QString::fromLatin1(edit));
        line->setFocus();
        // Selecting all first makes the typed text replace the edit's value instead of being added
        // to it.
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    QString shown(const char* edit) { return named<QLineEdit>(QString::fromLatin1(edit))->text(); }
    qm::Shot sentShot(std::size_t pattern, std::size_t b) {
        const std::vector<std::uint8_t> memory = firmware().area(qm::emu::Area::ShootData);
        // The first 2920 bytes of the shoot area are the four-pattern block; a block that fails to
        // decode gives a neutral Shot.
        const auto records = qm::decodeMacroBlock(std::span(memory).first(2920));
        if (!records)
            return {};
        // Shot b starts at event b times kEventsPerShot, so shot 29 of a pattern with six events
        // per shot starts at event 174.
        return qm::decodeShot(std::span<const qm::MacroBlockEvent, qm::kEventsPerShot>(
            (*records)[pattern].data() + b * qm::kEventsPerShot, qm::kEventsPerShot));
    }
    // The next write, waited for on the mouse.
    void writeToMouse() {
        // Counts shoot block writes, so the check below proves this save sent exactly one block.
        const std::uint64_t before = firmware().counters().shootBlocks;
        click(QStringLiteral("shootdate_save_btn"));
        // Waits for the save button to be enabled again, which marks the end of the write.
        m_Loop.runUntil([&] { return named(QStringLiteral("shootdate_save_btn"))->isEnabled(); });
        QCOMPARE(firmware().counters().shootBlocks, before + 1);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_Home.isValid());
        // Each XDG variable points to a subfolder of the temporary home that is named after the
        // variable.
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
        m_Languages = std::make_unique<qm::app::Languages>(qm::app::Languages::Installed());
        // Switches to en_US if it is installed; if it is not, the language stays unchanged.
        for (std::size_t i = 0; i < m_Languages->list().size(); ++i) {
            if (m_Languages->list()[i].name == "en_US")
                QVERIFY(m_Languages->SetLanguage(static_cast<int>(i)));
        }
    }

    void init() {
        m_Data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_Data->isValid());
        m_Asked.clear();
        // The bus runs on the fixture's fake clock with a zero microsecond delay.
        m_Bus = std::make_unique<qm::emu::VirtualBus>(
            qm::emu::VirtualBus::Options{{}, {{}, std::chrono::microseconds(0)}, &m_Clock});
        QVERIFY(m_Bus->plug("mouse"));
        // The user folder needs the trailing slash. Work runs inline, and its completion is driven
        // by m_Loop.
        m_Context = std::make_unique<qm::DeviceContext>(
            qm::DeviceContext{*m_Bus, m_Loop, m_Clock, qm::defaultDataFolder(),
                              m_Data->path().toStdString() + "/", qm::DeviceWorkMode::Inline});
        m_Mouse = std::make_unique<qm::CTessarinMouseDevice>(*m_Context);
        m_Mouse->SetLedCount(15);
        m_Mouse->SetDeviceName("mouse");
        m_Mouse->BindSlot(mouseSlot());
        m_Mouse->SetDeviceTypeIndex(1);
        m_Mouse->SetLightConfigName("velto_light");
        m_Mouse->SetHostLightControl(false);
        m_Mouse->InitPage();
        // Zero means the command interface opened.
        QCOMPARE(m_Mouse->Transport().OpenCommandInterface(
                     qm::emu::VirtualBus::commandPath("mouse"), qm::kModeCable),
                 0);
        const qm::WorkTicket attached = m_Mouse->OnAttached();
        // Attaching is finished only once the loop has run its work, so the result is read after
        // runUntil.
        m_Loop.runUntil([&] { return attached.done(); });
        QCOMPARE(attached.result(), qm::kResultOk);
        m_Host = std::make_unique<QWidget>();
        m_Host->resize(900, 520);
    }
    void cleanup() {
        // Order matters: the page goes before the host it is built in, and the mouse goes before
        // the bus that its context refers to.
        m_Page.reset();
        m_Host.reset();
        m_Mouse.reset();
        m_Bus.reset();
    }

    // Before a shot is shown there is nothing to load again: a first run builds the page, fills
    // the files from the defaults, and shows no shot until one is chosen.
    void noShotIsLoadedBeforeOneIsShown() {
        // Built directly with a file choice that gives an empty name, so nothing is imported or
        // exported.
        qm::ui::CShootControlUI page(m_Host.get(), *m_Mouse, services(),
                                     [](bool) { return QString(); });
        QVERIFY(page.root() != nullptr);
        page.InitShootPage();
        page.Refresh();
        // No shot is selected after init and refresh, so the editor is empty and disabled, and
        // saving refuses.
        QCOMPARE(page.Cursor().shot(), std::nullopt);
        QVERIFY(shown("bullet_x_eidt").isEmpty());
        QVERIFY(!named(QStringLiteral("bullet_edit_layout"))->isEnabled());
        QVERIFY(!page.SaveShot());
        // A first run copies the default file into the empty user folder, so pattern 3's user file
        // is byte-equal to its default.
        QCOMPARE(slurp(m_Mouse->ShootData().userFile(3)),
                 slurp(m_Mouse->ShootData().defaultFile(3)));
        page.SelectShot(0);
        // Shot 0 of the default pattern 0 has Y 9.
        QCOMPARE(shown("bullet_y_eidt"), QStringLiteral("9"));
    }

    void editsAShotAndWritesWhatTheEditorHolds() {
        m_Page = qm::ui::createRecoilPage(m_Host.get(), *m_Mouse, services(),
                                          [this](bool) { return m_Picked; });
        // The window is shown and exposed so that focus moves, which save the edits being left,
        // take effect.
        m_Host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_Host.get()));
        QVERIFY(named<QAbstractButton>(QStringLiteral("shoot_gun_op_0"))->isChecked());
        QVERIFY(named<QAbstractButton>(QStringLiteral("bullet_op_0"))->isChecked());
        // The label counts from 1, so shot 0 shows as "1".
        QCOMPARE(named<QLabel>(QStringLiteral("bullet_select_index"))->text(), QStringLiteral("1"));
        QCOMPARE(shown("bullet_delay_eidt"), QStringLiteral("85"));

        // Shot 0: X 3 to the right, Y 12 down, pause 80; each edit saved when it is left.
        type("bullet_x_eidt", QStringLiteral("3"));
        type("bullet_y_eidt", QStringLiteral("12"));
        type("bullet_delay_eidt", QStringLiteral("80"));
        // Moving focus back to X leaves the pause edit, which saves it; X and Y were saved as
        // focus passed from each to the next.
        named(QStringLiteral("bullet_x_eidt"))->setFocus();  // leaves the pause
        const qm::mouse::RecoilStore store = m_Mouse->ShootData();
        // Shot fields are left, X, up, Y, pause: nothing to the left, 3, not up, 12, 80.
        QCOMPARE(store.pattern(0)[0], (qm::Shot{false, 3, false, 12, 80}));
        std::istringstream file(slurp(store.userFile(0)));
        Json::Value document;
        QVERIFY(Json::parseFromStream(Json::CharReaderBuilder(), file, &document, nullptr));
        QCOMPARE(document["Events"][2u]["Action"].asString(), std::string("up"));
        QCOMPARE(document["Events"][4u]["Button"].asInt(), 0);

        // A direction turned and an edit typed without leaving it both reach the mouse.
        auto* up = named<QAbstractButton>(QStringLiteral("bullet_y_check"));
        // Turns the Y direction to up, which the label then reads.
        up->click();
        QCOMPARE(up->text(), QStringLiteral("Move up"));
        // X stays focused with 40 typed, so only the write itself can pick the edit up.
        type("bullet_x_eidt", QStringLiteral("40"));
        writeToMouse();
        QCOMPARE(sentShot(0, 0), (qm::Shot{false, 40, true, 12, 80}));
        // Shot 29 of pattern 3 was never edited, so it still holds the default values.
        QCOMPARE(sentShot(3, 29), (qm::Shot{false, 0, false, 12, 150}));  // a default
        QVERIFY(m_Asked.empty());

        // The shots' cursor stays within the pattern.
        click(QStringLiteral("bullet_selected_prev"));
        QCOMPARE(m_Page->Cursor().shot(), std::optional<std::size_t>(0));
        click(QStringLiteral("bullet_op_29"));
        click(QStringLiteral("bullet_selected_next"));
        QCOMPARE(named<QLabel>(QStringLiteral("bullet_select_index"))->text(),
                 QStringLiteral("30"));

        // A write the mouse does not take is told.
        QVERIFY(m_Bus->injectFault("mouse", qm::emu::FaultKind::StatusFF, 3));
        click(QStringLiteral("shootdate_save_btn"));
        m_Loop.runUntil([&] { return named(QStringLiteral("shootdate_save_btn"))->isEnabled(); });
        // The failure produces exactly one message, asked with this text.
        QCOMPARE(m_Asked, std::vector<std::string>{"shoot_write_failed_text"});
    }

    void importsOnlyAWholePatternIntoThePatternOnShow() {
        m_Page = qm::ui::createRecoilPage(m_Host.get(), *m_Mouse, services(),
                                          [this](bool) { return m_Picked; });
        const qm::mouse::RecoilStore store = m_Mouse->ShootData();
        click(QStringLiteral("shoot_gun_op_2"));
        QCOMPARE(
            named<QStackedWidget>(QStringLiteral("shoot_image_display_switch"))->currentIndex(), 2);
        const std::string before = slurp(store.userFile(2));

        const QString bad = m_Data->filePath(QStringLiteral("bad.shoot"));
        // A file with no events is not a whole pattern, so the import is refused with a message
        // and pattern 2's file is left unchanged.
        std::ofstream(bad.toStdString()) << R"({"Events": []})";
        m_Picked = bad;
        click(QStringLiteral("shootdate_import_btn"));
        QCOMPARE(m_Asked, std::vector<std::string>{"shoot_import_failed_text"});
        QCOMPARE(slurp(store.userFile(2)), before);

        // Pattern 3 exported, imported as pattern 2: only pattern 2 changes, and shows it.
        click(QStringLiteral("shoot_gun_op_3"));
        m_Picked = m_Data->filePath(QStringLiteral("out.shoot"));
        // The exported file is pattern 3's user file, byte for byte.
        click(QStringLiteral("shootdate_export_btn"));
        QCOMPARE(slurp(m_Picked.toStdString()), slurp(store.userFile(3)));
        const std::string pattern1 = slurp(store.userFile(1));
        click(QStringLiteral("shoot_gun_op_2"));
        // Shot 5 is on show when importing; the editor then shows shot 5 of the imported data: Y
        // 12, pause 150.
        click(QStringLiteral("bullet_op_5"));
        click(QStringLiteral("shootdate_import_btn"));
        QCOMPARE(slurp(store.userFile(2)), slurp(store.userFile(3)));
        QCOMPARE(slurp(store.userFile(1)), pattern1);
        QCOMPARE(shown("bullet_y_eidt"), QStringLiteral("12"));
        QCOMPARE(shown("bullet_delay_eidt"), QStringLiteral("150"));

        // Reset brings the default back.
        click(QStringLiteral("shootdate_reset_btn"));
        QCOMPARE(slurp(store.userFile(2)), slurp(store.defaultFile(2)));
    }
};

// Creates the QApplication and runs every private slot, calling init and cleanup around each test.
QTEST_MAIN(RecoilPageTest)
#include "recoil_page_qttest.moc"
