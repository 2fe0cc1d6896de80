// The macro editor on the keyboard's page, with the in-process virtual keyboard, driven as a user
// would: a macro added, Ctrl+C recorded from the window's key events in each delay mode, stopped
// by a click on the stop button (which is not recorded), saved, assigned to a key and written:
// the keyboard then holds the macro block and the key names device macro 0. No input device of
// the machine is read (the recording's device source is off); no modal window opens.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QtTest>

#include <linux/input.h>
#include <unistd.h>

#include "emulator/firmware_memory.h"
#include "keyboard_page_fixture.h"
#include "macro_control.h"
#include "macros/macro_store.h"
#include "platform/input_events.h"

using qm::macros::MacroEvent;

namespace {

constexpr int kKeyA = 64;  // the layout position of A
constexpr std::uint8_t kModifier = 9;
constexpr std::uint8_t kKey = 10;
constexpr std::uint8_t kLeftCtrl = 0x01;
constexpr std::uint8_t kUsageC = 0x06;

}  // namespace

class MacroEditorTest : public QObject, qm::testing::KeyboardPageFixture {
    Q_OBJECT

private:
    std::vector<bool> m_RecordingChanges;
    int m_DeviceFd = -1;      // the read end of the pipe that stands for the input devices
    int m_DeviceWriter = -1;  // its write end

    qm::ui::CMacroControlUI& editor() { return page().macros(); }
    void wait(int ms) { m_Clock.advance(std::chrono::milliseconds(ms)); }
    // A key as the window receives it; repeat: an auto-repeat of a held key.
    void key(QEvent::Type type, Qt::Key which, Qt::KeyboardModifiers modifiers,
             bool repeat = false) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_Page.get();
        QKeyEvent event(type, which, modifiers, QString(), repeat);
        QApplication::sendEvent(target, &event);
    }
    void pressCtrlC() {
        key(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
        wait(40);
        key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        wait(10);
        key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, true);  // held: not again
        wait(20);
        key(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier);
        wait(20);
        key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    }
    std::vector<MacroEvent> savedEvents() {
        return qm::macros::MacroStore(m_Keyboard->UserDataFolder()).events(0);
    }

private slots:
    void initTestCase() { setUpHome(); }

    void init() {
        m_RecordingChanges.clear();
        if (QByteArray(QTest::currentTestFunction()).startsWith("fromDevices")) {
            int ends[2];
            QCOMPARE(::pipe(ends), 0);
            m_DeviceFd = ends[0];
            m_DeviceWriter = ends[1];
        }
        setUpPage(false, QSize(1000, 640), [this](qm::ui::PageServices& services) {
            services.clock = &m_Clock;
            // Never the machine's own input devices: a pipe stands for them where a test says so.
            if (m_DeviceFd >= 0)
                services.openInputDevices = [this](qm::InputEvents& devices) {
                    return devices.addDescriptor(m_DeviceFd) ? 1 : 0;
                };
            services.recordingChanged = [this](bool on) { m_RecordingChanges.push_back(on); };
        });
        if (QTest::currentTestFailed())
            return;
        m_Page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_Page.get()));
    }
    void cleanup() {
        tearDown();
        if (m_DeviceWriter >= 0)
            ::close(m_DeviceWriter);
        m_DeviceFd = m_DeviceWriter = -1;
    }

    // The macro tab shows the editor; a new macro is selected with its editing areas enabled.
    void theMacroTabShowsTheEditor() {
        QVERIFY(!named("macro_action_layout")->isEnabled());
        click("macro_Op_tab");
        auto* functions = named<QStackedWidget>("device_function_switch");
        QVERIFY(functions->currentWidget()->isAncestorOf(named("macro_name_list")));
        click("macro_btn_name_add");
        click("macro_btn_name_add");
        auto* names = named<QListWidget>("macro_name_list");
        QCOMPARE(names->count(), 2);
        QCOMPARE(names->item(1)->text(), QStringLiteral("macro_2"));
        QCOMPARE(names->currentRow(), 1);
        QVERIFY(named("macro_action_layout")->isEnabled());
        QVERIFY(named("mouse_move_layout")->isEnabled());
        // The key page offers the new macros at once.
        QCOMPARE(m_Keyboard->MacroNames().size(), std::size_t{2});
    }

    void recordCtrlC_data() {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("fixedText");
        QTest::addColumn<QList<int>>("delays");
        QTest::newRow("recorded delays") << false << QString() << QList<int>{40, 30, 20, 0};
        QTest::newRow("fixed delay") << true << QStringLiteral("50") << QList<int>{0, 50, 50, 50};
        QTest::newRow("fixed delay over the limit")
            << true << QStringLiteral("70000") << QList<int>{0, 65535, 65535, 65535};
    }
    // Ctrl+C recorded from the window's keys gives four events, in the chosen delay mode; the
    // click on the stop button ends the recording without being recorded and saves the macro;
    // assigned to A and written, the keyboard holds the block and A names device macro 0.
    void recordCtrlC() {
        QFETCH(bool, fixed);
        QFETCH(QString, fixedText);
        QFETCH(QList<int>, delays);
        click("macro_Op_tab");
        click("macro_btn_name_add");
        named<QAbstractButton>("macro_check_time")->setChecked(fixed);
        if (fixed)
            named<QLineEdit>("macro_fixed_time_edit")->setText(fixedText);
        click("macro_btn_starredio");
        QVERIFY(editor().Recording());
        QVERIFY(named("macro_btn_stopredio")->isVisible());
        QVERIFY(!named("macro_btn_starredio")->isVisible());
        named("macro_action_list")->setFocus();
        pressCtrlC();
        // Nothing was typed into the name edit while the keys were taken.
        QVERIFY(named<QLineEdit>("macro_edit_macroname")->text().isEmpty());
        QTest::mouseClick(named("macro_btn_stopredio"), Qt::LeftButton);
        m_Loop.runDue();
        QVERIFY(!editor().Recording());
        QCOMPARE(m_RecordingChanges, (std::vector<bool>{true, false}));

        const std::vector<MacroEvent> expected{
            {kModifier, kLeftCtrl, true, static_cast<std::uint16_t>(delays[0])},
            {kKey, kUsageC, true, static_cast<std::uint16_t>(delays[1])},
            {kKey, kUsageC, false, static_cast<std::uint16_t>(delays[2])},
            {kModifier, kLeftCtrl, false, static_cast<std::uint16_t>(delays[3])},
        };
        QCOMPARE(editor().Actions().events.size(), expected.size());
        QVERIFY(editor().Actions().events == expected);
        QVERIFY(savedEvents() == expected);  // stopping saved it
        auto* actions = named<QListWidget>("macro_action_list");
        QCOMPARE(actions->count(), 4);
        auto* first = actions->itemWidget(actions->item(0));
        QCOMPARE(first->findChild<QLineEdit*>("macro_delay")->text(), QString::number(delays[0]));
        QVERIFY(first->findChild<QLabel*>("macro_action_name")
                    ->text()
                    .contains(QStringLiteral("Ctrl")));
        if (!qEnvironmentVariableIsEmpty("QM_MACRO_SHOT")) {
            // A picture of the page in the skin's style, to look at.
            qApp->setStyleSheet(qm::shell::skinStyleSheet() +
                                QStringLiteral("QWidget#keyboarddevice { background: #1d1f24; }"));
            m_Page->grab().save(qEnvironmentVariable("QM_MACRO_SHOT"));
            qApp->setStyleSheet(QString());
        }

        // Assign it to A on the key page and write the key table with its macro block.
        click("key_Op_tab");
        click(("key_" + std::to_string(kKeyA)).c_str());
        auto* categories = named<QComboBox>("keyset_function_combo");
        pick("keyset_function_combo", categories->findData(9));  // macros
        pick("keyset_macro_combo", 0);
        click("key_butt_keysave");
        click("key_butt_prosave");
        QVERIFY(m_Loop.runUntil([&] { return !page().keyTableWriting(); }));
        QVERIFY2(m_Asked.empty(), m_Asked.empty() ? "" : m_Asked.front().c_str());
        const std::vector<std::uint8_t> codes = firmware().area(qm::emu::Area::KeyCodes);
        const std::size_t at = std::size_t{m_Keyboard->KeyPositionMap()[kKeyA]} * 3;
        QCOMPARE(codes[at], std::uint8_t{0x70});
        QCOMPARE(codes[at + 1], std::uint8_t{0});  // device macro 0
        const std::vector<std::uint8_t> block = firmware().area(qm::emu::Area::Macro);
        const std::vector<std::uint8_t> header{0xAA, 0x55, 0x26, 0x00, 0x01, 0x00, 0, 0,
                                               0,    0,    0,    0,    0,    0,    0, 0,
                                               0x12, 0x00, 0x04, 0x00, 0x00, 0x00};
        QVERIFY(std::equal(header.begin(), header.end(), block.begin()));
        const auto low = [](int delay) { return static_cast<std::uint8_t>(delay & 0xFF); };
        const auto high = [](int delay) { return static_cast<std::uint8_t>(delay >> 8); };
        const std::vector<std::uint8_t> events{low(delays[0]), high(delays[0]), 0x89, 0x01,
                                               low(delays[1]), high(delays[1]), 0x8A, 0x06,
                                               low(delays[2]), high(delays[2]), 0x0A, 0x06,
                                               low(delays[3]), high(delays[3]), 0x09, 0x01};
        QVERIFY(std::equal(events.begin(), events.end(), block.begin() + 22));
    }

    // The action menu's click inserts a press and a release after the selected row with the
    // fixed delay; moves, deletions and edited delays are saved at once.
    void editingActions() {
        click("macro_Op_tab");
        click("macro_btn_name_add");
        editor().RunMenuItem(QStringLiteral("left_click"));
        named<QLineEdit>("mouse_x_left_edit")->setText(QStringLiteral("300"));
        click("macro_inset_moveleftkey_btn");
        std::vector<MacroEvent> expected{
            {1, 0x01, true, 50}, {1, 0x01, false, 50}, {4, 44, true, 50}};
        QVERIFY(savedEvents() == expected);
        // The pointer move to the top, then a delay typed as "007".
        click("macro_btn_uptop");
        auto* actions = named<QListWidget>("macro_action_list");
        QCOMPARE(actions->currentRow(), 0);
        auto* delay = actions->itemWidget(actions->item(0))->findChild<QLineEdit*>("macro_delay");
        delay->setText(QStringLiteral("007"));
        emit delay->editingFinished();
        QCOMPARE(delay->text(), QStringLiteral("7"));
        expected = {{4, 44, true, 7}, {1, 0x01, true, 50}, {1, 0x01, false, 50}};
        QVERIFY(savedEvents() == expected);
        actions->setCurrentRow(1);
        click("macro_btn_delete");
        expected.erase(expected.begin() + 1);
        QVERIFY(savedEvents() == expected);
        click("macro_btn_deleteall");
        QVERIFY(savedEvents().empty());
    }

    // Deleting a macro asks first; the key on the later macro then names it by its new index,
    // on the keyboard too, and the first remaining macro is shown; a taken name is refused.
    void deleteAndRename() {
        click("macro_Op_tab");
        click("macro_btn_name_add");
        click("macro_btn_name_add");
        editor().RunMenuItem(QStringLiteral("right_click"));  // macro_2 has two events
        QCOMPARE(m_Keyboard->SetKeyAssignment(kKeyA, {0x70, 1, 0}), 1);
        named<QLineEdit>("macro_edit_macroname")->setText(QStringLiteral("MACRO_1"));
        click("macro_btn_name_edit");
        QCOMPARE(m_Asked, (std::vector<std::string>{"message_text_5"}));
        m_Asked.clear();

        auto* names = named<QListWidget>("macro_name_list");
        names->setCurrentRow(0);
        click("macro_btn_name_sub");
        m_Loop.runDue();
        QCOMPARE(m_Asked, (std::vector<std::string>{"message_text_4"}));
        QCOMPARE(names->count(), 1);
        QCOMPARE(names->item(0)->text(), QStringLiteral("macro_2"));
        QCOMPARE(names->currentRow(), 0);
        QCOMPARE(editor().Actions().events.size(), std::size_t{2});
        QCOMPARE(m_Keyboard->KeyAssignments()[kKeyA].current.b1, std::uint8_t{0});
        const std::vector<std::uint8_t> codes = firmware().area(qm::emu::Area::KeyCodes);
        const std::size_t at = std::size_t{m_Keyboard->KeyPositionMap()[kKeyA]} * 3;
        QCOMPARE(codes[at], std::uint8_t{0x70});
        QCOMPARE(codes[at + 1], std::uint8_t{0});

        // The last one gone: both lists empty, the editing areas off.
        click("macro_btn_name_sub");
        QCOMPARE(names->count(), 0);
        QVERIFY(editor().Actions().events.empty());
        QVERIFY(!named("macro_action_layout")->isEnabled());
    }

    // With the input devices readable, the recording takes their keys (another window may have
    // the focus) and not the window's own once more.
    void fromDevicesWhileAnotherWindowHasTheFocus() {
        click("macro_Op_tab");
        click("macro_btn_name_add");
        named<QAbstractButton>("macro_check_time")->setChecked(true);  // 50 ms each
        auto* actions = named<QListWidget>("macro_action_list");
        QEventLoop fourRows;
        QObject::connect(actions->model(), &QAbstractItemModel::rowsInserted, &fourRows, [&] {
            if (actions->count() == 4)
                fourRows.quit();
        });
        click("macro_btn_starredio");
        key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);  // the window's: not recorded
        const auto record = [](unsigned short code, int value) {
            input_event event{};
            event.type = EV_KEY;
            event.code = code;
            event.value = value;
            return event;
        };
        const input_event records[] = {record(KEY_LEFTCTRL, 1), record(KEY_C, 1), record(KEY_C, 2),
                                       record(KEY_C, 0), record(KEY_LEFTCTRL, 0)};
        QCOMPARE(::write(m_DeviceWriter, records, sizeof records), ssize_t(sizeof records));
        fourRows.exec();
        m_Controller->StopRecording();
        const std::vector<MacroEvent> expected{{kModifier, kLeftCtrl, true, 0},
                                               {kKey, kUsageC, true, 50},
                                               {kKey, kUsageC, false, 50},
                                               {kModifier, kLeftCtrl, false, 50}};
        QVERIFY(savedEvents() == expected);
    }

    // Hiding the window (and so the system suspending, a device leaving) ends a recording.
    void stopRecordingEndsIt() {
        click("macro_Op_tab");
        click("macro_btn_name_add");
        click("macro_btn_starredio");
        QVERIFY(editor().Recording());
        m_Controller->StopRecording();
        QVERIFY(!editor().Recording());
        // Keys reach the window again.
        auto* edit = named<QLineEdit>("macro_edit_macroname");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QCOMPARE(edit->text(), QStringLiteral("ab"));
    }
};

QTEST_MAIN(MacroEditorTest)
#include "macro_editor_qttest.moc"
