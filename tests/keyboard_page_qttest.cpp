// The keyboard's page on the in-process virtual keyboard, driven through its control names as a
// user would: remapping a key and writing it, cancelling, capturing a key in the key edit, the
// system options, the captions in English, and the page while a write is out on the keyboard's
// worker thread. Data lives in a temporary folder; no modal window opens (messages are recorded).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <json/json.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "app/event_routes.h"
#include "app/languages.h"
#include "device/model/keyboard_device.h"
#include "device_page.h"
#include "device_profile_ui.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "keyboard_page.h"
#include "notifications.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/light_frame.h"
#include "protocol/supported_interfaces.h"
#include "skin.h"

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

// The bus's clock in the tests on the worker thread: simulated time, whose waits (an answer
// on its way back, a read that gets no answer) hold the worker while the test keeps the gate
// closed, so that a write stays out for as long as the test needs.
class GatedClock final : public qm::Clock {
public:
    time_point now() const override { return m_Time.now(); }
    void sleepFor(duration d) override {
        if (d > duration::zero()) {
            std::unique_lock lock(m_Lock);
            ++m_Held;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_Open; });
            --m_Held;
        }
        m_Time.advance(d);
    }
    bool simulated() const override { return true; }

    void close() {
        const std::lock_guard lock(m_Lock);
        m_Open = false;
    }
    void open() {
        {
            const std::lock_guard lock(m_Lock);
            m_Open = true;
        }
        m_Changed.notify_all();
    }
    // Returns once a caller is held at the closed gate.
    void waitUntilHeld() {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock, [this] { return m_Held > 0; });
    }

private:
    qm::FakeClock m_Time;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Open = true;
    int m_Held = 0;
};

constexpr int kEsc = 0;
constexpr int kF1 = 1;
constexpr int kF2 = 2;
constexpr int kFn = 110;

}  // namespace

class KeyboardPageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_Home;
    std::unique_ptr<QTemporaryDir> m_Data;
    std::unique_ptr<qm::app::Languages> m_Languages;
    qm::FakeClock m_Clock;
    GatedClock m_BusClock;  // the bus's clock on the worker thread
    qm::DeviceWorkMode m_WorkMode = qm::DeviceWorkMode::Inline;
    qm::LoopDispatcher m_Loop{m_Clock};
    std::unique_ptr<qm::emu::VirtualBus> m_Bus;
    std::unique_ptr<qm::DeviceContext> m_Context;
    std::unique_ptr<qm::CTessarinKeyboardDevice> m_Keyboard;
    std::unique_ptr<QWidget> m_Page;
    std::unique_ptr<qm::shell::CDeviceProfileUI> m_Profiles;
    std::unique_ptr<qm::ui::DevicePage> m_Controller;
    std::vector<std::string> m_Asked;  // every message shown

    qm::ui::KeyboardPage& page() { return static_cast<qm::ui::KeyboardPage&>(*m_Controller); }
    qm::emu::Peripheral& firmware() { return *m_Bus->firmware("keyboard"); }

    template <typename T = QWidget>
    T* named(const char* name) {
        T* found = m_Page->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            qWarning("no control %s", name);
        return found;
    }
    QAbstractButton* key(int position) {
        return named<QAbstractButton>(("key_" + std::to_string(position)).c_str());
    }
    void click(const char* name) {
        named<QAbstractButton>(name)->click();
        m_Loop.runDue();  // the device's notifications
    }
    // A pick in a combo, as the user makes it.
    void pick(const char* name, int index) {
        auto* combo = named<QComboBox>(name);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        m_Loop.runDue();
    }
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
    void initTestCase() {
        QVERIFY(m_Home.isValid());
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
        m_Languages = std::make_unique<qm::app::Languages>(qm::app::Languages::Installed());
        for (std::size_t i = 0; i < m_Languages->list().size(); ++i) {
            if (m_Languages->list()[i].name == "en_US")
                QVERIFY(m_Languages->SetLanguage(static_cast<int>(i)));
        }
    }

    // The virtual keyboard, attached, with its page wired as the main window wires it.
    void init() {
        m_Data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_Data->isValid());
        m_Asked.clear();
        // Device work runs inline: each step is driven from this thread. The tests named
        // "threaded..." run it on the keyboard's worker, as the program does, on a bus whose
        // answers take 1 ms of the gated clock.
        const bool threaded = QByteArray(QTest::currentTestFunction()).startsWith("threaded");
        m_WorkMode = threaded ? qm::DeviceWorkMode::Thread : qm::DeviceWorkMode::Inline;
        const qm::emu::TimingModel timing{
            {}, threaded ? std::chrono::microseconds(1000) : std::chrono::microseconds(0)};
        m_Bus = std::make_unique<qm::emu::VirtualBus>(qm::emu::VirtualBus::Options{
            {}, timing, threaded ? static_cast<qm::Clock*>(&m_BusClock) : &m_Clock});
        QVERIFY(m_Bus->plug("keyboard"));
        m_Context = std::make_unique<qm::DeviceContext>(
            qm::DeviceContext{*m_Bus, m_Loop, m_Clock, qm::defaultDataFolder(),
                              m_Data->path().toStdString() + "/", m_WorkMode});
        m_Keyboard = std::make_unique<qm::CTessarinKeyboardDevice>(*m_Context);
        m_Keyboard->SetKeyCount(170);
        m_Keyboard->SetLedCount(170);
        m_Keyboard->SetDeviceName("keyboard");
        m_Keyboard->BindSlot(qm::g_SupportedInterfaces[0]);
        m_Keyboard->SetLightConfigName("velto_light");
        m_Keyboard->InitPage();
        QCOMPARE(m_Keyboard->Transport().OpenCommandInterface(
                     qm::emu::VirtualBus::commandPath("keyboard"), qm::kModeCable),
                 0);
        const qm::WorkTicket attached = m_Keyboard->OnAttached();
        m_Loop.runUntil([&] { return attached.done(); });
        QVERIFY(m_Keyboard->LayoutValid());

        m_Page.reset(qm::shell::loadLayout(QStringLiteral("keyboarddevice.ui"), nullptr));
        QVERIFY(m_Page != nullptr);
        qm::shell::CDeviceProfileUI::Services profileServices;
        profileServices.ask = [this](const std::string& text, int) {
            m_Asked.push_back(text);
            return 1;
        };
        m_Profiles = std::make_unique<qm::shell::CDeviceProfileUI>(
            named("DeviceProfileItem"), *m_Keyboard, m_Loop, profileServices);
        qm::ui::PageServices services;
        services.translate = [this](const std::string& k) { return m_Languages->TranslateKey(k); };
        services.ask = [this](const std::string& text, int) {
            m_Asked.push_back(text);
            return 1;
        };
        services.timers = &m_Loop;
        services.functionPage = [this] { return m_Profiles->FunctionPage(); };
        m_Controller = qm::ui::createDevicePage(m_Page.get(), *m_Keyboard, services);
        QVERIFY(m_Controller != nullptr);
        qm::shell::connectNotifications(m_Page.get(), [this](const QString& type, QObject* sender) {
            const qm::app::RoutedEvent routed =
                qm::app::routeEvent(type.toStdString(), sender->objectName().toStdString());
            if (routed.found && m_Controller && !m_Profiles->RunRoute(routed.target, sender))
                m_Controller->RunRoute(routed.target, routed.index, sender);
        });
        m_Profiles->LoadProfileList();
        m_Profiles->ShowFunctionPage(1);
        m_Loop.runDue();  // the attach's notifications reach the page
    }
    void cleanup() {
        m_BusClock.open();  // a worker held at the gate finishes, so that it can be joined
        m_Page->hide();     // a focused edit reports its focus loss while the page still runs
        m_Controller.reset();
        m_Profiles.reset();
        m_Page.reset();
        m_Keyboard.reset();
        m_Loop.runDue();
        m_Context.reset();
        m_Bus.reset();
        m_Data.reset();
    }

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
