// The keyboard's page on the in-process virtual keyboard, driven through its control names as a
// user would: remapping a key and writing it, cancelling, capturing a key in the key edit, the
// system options, the captions in English, and the page while a write is out on the keyboard's
// worker thread. Data lives in a temporary folder; no modal window opens (messages are recorded).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <json/json.h>

#include <filesystem>
#include <fstream>

#include "emulator/firmware_memory.h"
#include "keyboard_page_fixture.h"
#include "protocol/light_frame.h"

using qm::PositionKeyCode;

namespace {

Json::Value readJson(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &value, &errors))
        return Json::Value();
    return value;
}

constexpr int kEsc = 0;
constexpr int kF1 = 1;
constexpr int kF2 = 2;
constexpr int kFn = 110;

}  // namespace

class KeyboardPageTest : public QObject, qm::testing::KeyboardPageFixture {
    Q_OBJECT

private:
    void pickCategory(int category) {
        auto* combo = named<QComboBox>("keyset_function_combo");
        pick("keyset_function_combo", combo->findData(category));
    }
    PositionKeyCode deviceKeyAt(int position) {
        const std::vector<std::uint8_t> codes = firmware().area(qm::emu::Area::KeyCodes);
        const std::size_t at = std::size_t{m_Keyboard->KeyPositionMap()[position]} * 3;
        return {codes[at], codes[at + 1], codes[at + 2]};
    }
    PositionKeyCode assignment(int position) {
        const qm::KeyAssignment& current = m_Keyboard->KeyAssignments()[position].current;
        return {current.type, current.b1, current.b2};
    }
    Json::Value activeProfile() {
        return readJson(m_Keyboard->ProfileData().GetProfilePath())["Device"][0];
    }

private slots:
    void initTestCase() { setUpHome(); }

    // The virtual keyboard, attached, with its page wired as the main window wires it. The tests
    // named "threaded..." run device work on the keyboard's worker, the others inline.
    void init() { setUpPage(QByteArray(QTest::currentTestFunction()).startsWith("threaded")); }
    void cleanup() { tearDown(); }

    // While the page is shown each key shows its LED's colour from the device's colour model,
    // weighted by its brightness, refreshed on the UI thread's timer; hidden, the device stops
    // rendering for it and the picture stays as it was.
    void pictureShowsTheLightsWhileShown() {
        // Nothing renders behind the test's back: the colours are the test's own.
        m_Keyboard->StopLightThread();
        const auto lightOf = [this](int position) {
            return key(position)->property("keyLight").value<QColor>();
        };
        const qm::LedColour red{255, 0, 0, 255};
        const qm::LedColour dimGreen{0, 200, 0, 128};
        m_Keyboard->SetLedColour(kEsc, qm::packLedColour(red));
        m_Keyboard->SetLedColour(kF1, qm::packLedColour(dimGreen));
        QVERIFY(!page().previewing());
        QVERIFY(!m_Keyboard->PreviewShown());

        m_Page->show();
        QVERIFY(page().previewing());
        QVERIFY(m_Keyboard->PreviewShown());
        const int full = qm::weightedColour(255, 255);
        QCOMPARE(lightOf(kEsc), QColor(full, 0, 0));
        QCOMPARE(lightOf(kF1), QColor(0, qm::weightedColour(200, 128), 0));

        m_Keyboard->SetLedColour(kEsc, qm::packLedColour({0, 0, 255, 255}));
        m_Clock.advance(std::chrono::milliseconds(40));
        m_Loop.runDue();
        QCOMPARE(lightOf(kEsc), QColor(0, 0, full));

        m_Page->hide();
        QVERIFY(!page().previewing());
        QVERIFY(!m_Keyboard->PreviewShown());
        m_Keyboard->SetLedColour(kEsc, qm::packLedColour(red));
        m_Clock.advance(std::chrono::milliseconds(40));
        m_Loop.runDue();
        QCOMPARE(lightOf(kEsc), QColor(0, 0, full));
    }

    void captionsAndTheFnKey() {
        const struct {
            int position;
            const char* caption;
        } captions[] = {{kEsc, "Esc"}, {17, "Lighting"}, {108, "Space"},
                        {kFn, "FN"},   {120, "M1"},      {34, "Backspace"}};
        for (const auto& expected : captions) {
            QCOMPARE(key(expected.position)->property("caption").toString(),
                     QString::fromLatin1(expected.caption));
            QVERIFY(!key(expected.position)->property("remapped").toBool());
        }
        QVERIFY(key(kEsc)->toolTip().endsWith(QStringLiteral("Esc")));
        QCOMPARE(key(kEsc)->property("userdata").toString(), QStringLiteral("light_0"));
        QVERIFY(m_Page->findChild<QAbstractButton*>("key_18") == nullptr);  // an empty position

        // On the lighting tab FN can be clicked but selects no key to remap.
        QVERIFY(key(kFn)->isEnabled());
        click("key_5");
        QCOMPARE(page().model().selectedPosition(), -1);
        QVERIFY(named("keyset_layout")->isHidden());
        click("key_Op_tab");
        QVERIFY(!key(kFn)->isEnabled());
        QVERIFY(key(kEsc)->isEnabled());
        click("deng_Op_tab");
        QVERIFY(key(kFn)->isEnabled());
    }

    void remapWriteAndCancel() {
        click("key_Op_tab");
        click("key_0");
        QCOMPARE(page().model().selectedPosition(), kEsc);
        QVERIFY(!named("keyset_layout")->isHidden());
        QCOMPARE(named<QLineEdit>("keyset_keyboard_text_edit")->text(), QStringLiteral("Esc"));
        QVERIFY(!named("key_butt_keysave")->isEnabled());

        // Esc becomes Play/Pause: the media category, then its row.
        pickCategory(7);
        pick("keyset_media_combo", 1);
        QCOMPARE(named<QComboBox>("keyset_media_combo")->currentText(),
                 QStringLiteral("Play/Pause"));
        click("key_butt_keysave");
        const PositionKeyCode playPause{0x30, 0xCD, 0x00};
        QCOMPARE(assignment(kEsc), playPause);
        QVERIFY(key(kEsc)->property("remapped").toBool());
        QVERIFY(key(kEsc)->toolTip().endsWith(QStringLiteral("Play/Pause")));
        QCOMPARE(deviceKeyAt(kEsc), (PositionKeyCode{0x20, 0x00, 0x29}));  // not written yet

        click("key_butt_prosave");
        QVERIFY(m_Asked.empty());
        QCOMPARE(deviceKeyAt(kEsc), playPause);
        QCOMPARE(activeProfile()["KeyList"][kEsc]["Assignment"].asInt(), 0x30CD00);
        QVERIFY(!named("key_butt_keysave")->isEnabled());

        // F1 to Sleep, then cancelled: F1 again, on the page, in the device and never written.
        click("key_1");
        pickCategory(8);
        pick("keyset_system_combo", 1);
        QCOMPARE(assignment(kF1), (PositionKeyCode{0x40, 0x02, 0x00}));
        QVERIFY(key(kF1)->property("remapped").toBool());
        click("key_butt_keycancel");
        QCOMPARE(assignment(kF1), (PositionKeyCode{0x20, 0x00, 0x3A}));
        QVERIFY(!key(kF1)->property("remapped").toBool());
        QCOMPARE(named<QComboBox>("keyset_function_combo")->currentData().toInt(), 6);
        QCOMPARE(named<QLineEdit>("keyset_keyboard_text_edit")->text(), QStringLiteral("F1"));
        QVERIFY(!named("key_butt_keycancel")->isEnabled());
        QCOMPARE(deviceKeyAt(kF1), (PositionKeyCode{0x20, 0x00, 0x3A}));
        QVERIFY(key(kEsc)->property("remapped").toBool());  // the written key stays remapped

        // A write that does not reach the keyboard is reported, and can be tried again.
        pickCategory(8);
        pick("keyset_system_combo", 0);
        m_Keyboard->Detach();
        click("key_butt_prosave");
        QCOMPARE(m_Asked, std::vector<std::string>{"key_table_write_failed_text"});
        QVERIFY(named("key_butt_prosave")->isEnabled());
    }

    // On the worker thread a key table write that gets no answer holds the worker, never the
    // page: the click returns at once, the page answers meanwhile, and the failure is told when
    // it comes, with the actions left enabled so that the user can write again.
    void threadedWriteWithoutAnswerLeavesThePageWorking() {
        click("key_Op_tab");
        click("key_0");
        pickCategory(7);
        pick("keyset_media_combo", 1);  // Esc becomes Play/Pause
        QVERIFY(named("key_butt_prosave")->isEnabled());

        m_BusClock.close();
        QVERIFY(m_Bus->injectFault("keyboard", qm::emu::FaultKind::NoAnswer));
        click("key_butt_prosave");
        m_BusClock.waitUntilHeld();  // the worker is in the write, waiting for an answer
        QVERIFY(page().keyTableWriting());
        QVERIFY(m_Asked.empty());

        // The page answers while the write is out.
        click("key_1");
        QCOMPARE(page().model().selectedPosition(), kF1);
        QCOMPARE(named<QLineEdit>("keyset_keyboard_text_edit")->text(), QStringLiteral("F1"));
        QVERIFY(page().keyTableWriting());

        m_BusClock.open();
        QVERIFY(m_Loop.runUntil([&] { return !m_Asked.empty(); }));
        QCOMPARE(m_Asked, std::vector<std::string>{"key_table_write_failed_text"});
        QVERIFY(!page().keyTableWriting());
        QCOMPARE(deviceKeyAt(kEsc), (PositionKeyCode{0x20, 0x00, 0x29}));  // never written

        // Nothing became written: Esc keeps its remap and the actions stay enabled, so that the
        // write can be tried again; answered, it reaches the keyboard.
        QVERIFY(key(kEsc)->property("remapped").toBool());
        for (const char* action : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"})
            QVERIFY(named(action)->isEnabled());
        m_Asked.clear();
        click("key_butt_prosave");
        QVERIFY(m_Loop.runUntil([&] { return !page().keyTableWriting(); }));
        QVERIFY(m_Asked.empty());
        QCOMPARE(deviceKeyAt(kEsc), (PositionKeyCode{0x30, 0xCD, 0x00}));
        QVERIFY(!named("key_butt_prosave")->isEnabled());
    }

    // A key changed while its table write is out was not in that write: when the write
    // succeeds, the change is not taken as written and can still be written.
    void threadedKeyChangedDuringAWriteStaysUnwritten() {
        click("key_Op_tab");
        click("key_0");
        pickCategory(7);
        pick("keyset_media_combo", 1);  // Esc becomes Play/Pause

        m_BusClock.close();
        click("key_butt_prosave");
        m_BusClock.waitUntilHeld();
        QVERIFY(page().keyTableWriting());
        pick("keyset_media_combo", 2);  // changed again while the first write is out
        const PositionKeyCode changed = assignment(kEsc);
        QVERIFY(changed != (PositionKeyCode{0x30, 0xCD, 0x00}));

        m_BusClock.open();
        QVERIFY(m_Loop.runUntil([&] { return !page().keyTableWriting(); }));
        QVERIFY(m_Asked.empty());
        QCOMPARE(deviceKeyAt(kEsc), (PositionKeyCode{0x30, 0xCD, 0x00}));  // what was sent
        QVERIFY(named("key_butt_prosave")->isEnabled());

        click("key_butt_prosave");
        QVERIFY(m_Loop.runUntil([&] { return !page().keyTableWriting(); }));
        QVERIFY(m_Asked.empty());
        QCOMPARE(deviceKeyAt(kEsc), changed);
        QVERIFY(!named("key_butt_prosave")->isEnabled());
    }

    // Qt reports a pick of the item already shown; that changes nothing.
    // A key on a macro goes out with the macro block before it: the page takes it as written.
    void keysOnMacrosAreWrittenWithTheirMacroBlock() {
        const std::string folder = m_Data->path().toStdString() + "/keyboard";
        QVERIFY(std::filesystem::create_directories(folder) || std::filesystem::exists(folder));
        std::ofstream(folder + "/macro.config") << R"({"MacroInfo": [{"MacroName": "Combo"}]})";
        m_Keyboard->ApplyToPage();  // the page learns the macro's name
        m_Loop.runDue();
        click("key_Op_tab");
        click("key_0");
        pickCategory(9);  // macros
        pick("keyset_macro_combo", 0);
        click("key_butt_keysave");
        QCOMPARE(assignment(kEsc).type, qm::kKeyTypeMacroPlay);
        QVERIFY(named("key_butt_prosave")->isEnabled());
        click("key_butt_prosave");
        QVERIFY(m_Loop.runUntil([&] { return !page().keyTableWriting(); }));
        QVERIFY(m_Asked.empty());
        QCOMPARE(deviceKeyAt(kEsc).type, qm::kKeyTypeMacroPlay);
        const std::vector<std::uint8_t> macros = firmware().area(qm::emu::Area::Macro);
        QCOMPARE(macros[0], std::uint8_t{0xAA});
        QCOMPARE(macros[1], std::uint8_t{0x55});
        QVERIFY(!named("key_butt_prosave")->isEnabled());
    }

    void rePickingTheShownCategoryKeepsTheKey() {
        click("key_Op_tab");
        click("key_1");
        QCOMPARE(named<QComboBox>("keyset_function_combo")->currentData().toInt(), 6);
        pickCategory(6);
        QCOMPARE(assignment(kF1), (PositionKeyCode{0x20, 0x00, 0x3A}));
        QVERIFY(!key(kF1)->property("remapped").toBool());
        QCOMPARE(named<QLineEdit>("keyset_keyboard_text_edit")->text(), QStringLiteral("F1"));
        QVERIFY(!named("key_butt_keysave")->isEnabled());
    }

    // A write of the profile page that gets no answer did not reach the keyboard: the user is
    // told, after a pick of another profile and after "default_btn" alike.
    void profileWritesWithoutAnswerAreTold() {
        QVERIFY(m_Keyboard->Profiles().AddProfile().ok());
        m_Profiles->Refresh();
        QVERIFY(m_Bus->injectFault("keyboard", qm::emu::FaultKind::NoAnswer));
        pick("device_profile_combo", 1);
        m_Clock.advance(qm::shell::CDeviceProfileUI::kSelectDelay);
        m_Loop.runDue();
        QCOMPARE(m_Keyboard->Profiles().GetSelectedIndex(), 1);
        QCOMPARE(m_Asked, std::vector<std::string>{"profile_write_failed_text"});

        m_Asked.clear();
        QVERIFY(m_Bus->injectFault("keyboard", qm::emu::FaultKind::NoAnswer));
        click("default_btn");
        QCOMPARE(m_Asked,
                 (std::vector<std::string>{"message_text_22", "profile_write_failed_text"}));

        // Answered, neither is told.
        m_Asked.clear();
        pick("device_profile_combo", 0);
        m_Clock.advance(qm::shell::CDeviceProfileUI::kSelectDelay);
        m_Loop.runDue();
        click("default_btn");
        QCOMPARE(m_Asked, std::vector<std::string>{"message_text_22"});
    }

    void keyCapture() {
        click("key_Op_tab");
        click("key_2");
        QCOMPARE(page().model().selectedPosition(), kF2);
        auto* edit = named<QLineEdit>("keyset_keyboard_text_edit");
        m_Page->show();
        m_Page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_Page.get()));
        edit->setFocus();
        QVERIFY(edit->hasFocus());

        // Focus and leave without a key: nothing changes.
        emit edit->editingFinished();
        m_Loop.runDue();
        QCOMPARE(assignment(kF2), (PositionKeyCode{0x20, 0x00, 0x3B}));
        QVERIFY(!key(kF2)->property("remapped").toBool());

        // Tab is captured, not used to move the focus.
        QTest::keyClick(edit, Qt::Key_Tab);
        m_Loop.runDue();
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QStringLiteral("Tab"));
        QCOMPARE(assignment(kF2), (PositionKeyCode{0x20, 0x00, 0x2B}));
        QVERIFY(key(kF2)->property("remapped").toBool());

        // With the Ctrl option, a keypad key keeps the modifier; a modifier key alone sets it.
        click("key_ComBox_check_1");
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(assignment(kF2), (PositionKeyCode{0x20, 0x01, 0x58}));
        QCOMPARE(edit->text(), QStringLiteral("Num Enter"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(assignment(kF2), (PositionKeyCode{0x20, 0x01, 0x29}));
        QTest::keyClick(edit, Qt::Key_Shift);
        QCOMPARE(assignment(kF2), (PositionKeyCode{0x20, 0x02, 0x00}));
        QVERIFY(named<QAbstractButton>("key_ComBox_check_2")->isChecked());
        QVERIFY(edit->text().isEmpty());
    }

    // A count typed for one key and left by clicking another key (the key buttons take no
    // focus) belongs to the key it was typed for.
    void editLeftBySelectingAnotherKey() {
        click("key_Op_tab");
        click("key_3");
        pickCategory(2);  // mouse swing
        auto* count = named<QLineEdit>("keyset_mouseswing_num_edit");
        m_Page->show();
        m_Page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_Page.get()));
        count->setFocus();
        QVERIFY(count->hasFocus());
        count->setText(QStringLiteral("50"));
        const PositionKeyCode f4 = assignment(kF1 + 3);
        click("key_4");
        QCOMPARE(page().model().selectedPosition(), kF1 + 3);
        QCOMPARE(assignment(kF1 + 2).b2 & 0x7F, 50);
        QCOMPARE(assignment(kF1 + 3), f4);
    }

    void systemOptions() {
        click("system_Op_tab");
        QVERIFY(!named<QAbstractButton>("winlockflag_option")->isChecked());
        click("winlockflag_option");
        QCOMPARE(m_Keyboard->GetSystemStages().WinFlag, 1);
        QCOMPARE(firmware().setting(0, qm::KeyboardBlock::kWinFlag), 1);
        QCOMPARE(activeProfile()["SystemStages"]["WinFlag"].asInt(), 1);

        // The repeat delay lives in the profile only; its label follows.
        const std::uint8_t pollingByte = firmware().setting(0, qm::KeyboardBlock::kPollingRate);
        click("repeat_delay_check_2");
        QCOMPARE(m_Keyboard->GetSystemStages().RepeatDelay, 2);
        QCOMPARE(activeProfile()["SystemStages"]["RepeatDelay"].asInt(), 2);
        QVERIFY(
            named<QLabel>("repeat_delay_time_label1")->text().endsWith(QStringLiteral("750ms")));
        const int polling = (pollingByte + 1) % 4;
        click(("polling_rate_option_" + std::to_string(polling)).c_str());
        QCOMPARE(int{firmware().setting(0, qm::KeyboardBlock::kPollingRate)}, polling);
        QVERIFY(m_Asked.empty());

        // A keyboard that cannot be reached: the user is told, the option shows the device's copy.
        m_Keyboard->Detach();
        click("6flag_option");
        QCOMPARE(m_Asked, std::vector<std::string>{"setting_write_failed_text"});
        QCOMPARE(named<QAbstractButton>("6flag_option")->isChecked(),
                 m_Keyboard->GetSystemStages().Key6Flag != 0);
    }
};

QTEST_MAIN(KeyboardPageTest)
#include "keyboard_page_qttest.moc"
