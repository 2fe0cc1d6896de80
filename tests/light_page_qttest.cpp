// The keyboard's lighting page on the in-process virtual keyboard, driven through its control
// names as a user would: each mode shows the controls its row enables, a slider writes once it is
// released, keys dragged over with the rubber band take the colour in custom mode, the colour
// picker's channel edits. Data lives in a temporary folder; no modal window opens.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <json/json.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "app/colour_options.h"
#include "app/event_routes.h"
#include "app/languages.h"
#include "app/light_controls.h"
#include "colour_picker.h"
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
#include "protocol/supported_interfaces.h"
#include "skin.h"

using qm::PositionKeyCode;

namespace {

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

}  // namespace

class LightPageTest : public QObject {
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
    void pickMode(int mode) {
        auto* combo = named<QComboBox>("light_combo_modeSelect");
        const int item = combo->findData(mode);
        QVERIFY(item >= 0);
        pick("light_combo_modeSelect", item);
    }
    // Set on the control itself (a control inside a disabled container keeps its own state).
    bool ownEnabled(const char* name) { return !named(name)->testAttribute(Qt::WA_ForceDisabled); }
    bool shown(const char* name) { return !named(name)->isHidden(); }
    std::uint8_t deviceSetting(std::size_t byte) { return firmware().setting(0, byte); }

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

    void eachModeShowsTheControlsOfItsRow() {
        for (const int mode : {1, 3, 4, 5, 6, 11, 12, 16, 17, 18, 19, 20, 27, 28, 29}) {
            pickMode(mode);
            QCOMPARE(int{m_Keyboard->GetLightInfo().SelectItem}, mode);
            // The default list's codes are the indexes; the host-streamed modes go out as 0xFE.
            QCOMPARE(int{deviceSetting(1)}, mode == 29 ? 0xFE : mode);
            const qm::app::LightControlRow& row = qm::app::keyboardLightControls(mode);
            const QByteArray which = "mode " + QByteArray::number(mode);
            QVERIFY2(ownEnabled("deng_7color_check") == row.sevenColour, which);
            QVERIFY2(ownEnabled("deng_color_layout") == row.colour, which);
            QVERIFY2(ownEnabled("colorpallet_layout") == row.colour, which);
            QVERIFY2(ownEnabled("deng_light_layout") == row.brightness, which);
            QVERIFY2(shown("deng_speed_layout") == (row.speed != qm::app::Shown::Hidden), which);
            QVERIFY2(ownEnabled("deng_speed_layout") == (row.speed == qm::app::Shown::Enabled),
                     which);
            QVERIFY2(ownEnabled("deng_fx_layout") == row.direction, which);
            QVERIFY2(ownEnabled("light_color_layout") == row.colourLayout, which);
            QVERIFY2(shown("lightcustom_layout") == row.customGroup, which);
            QVERIFY2(shown("light_combo_ZZCCmodeSelectLayout") == row.zzcc, which);
            QVERIFY2(shown("light_combo_AudiomodeSelectLayout") == row.audio, which);
            QVERIFY2(shown("deng_same_mode") == row.sameModeAllowed, which);
            QCOMPARE(named<QStackedWidget>("light_color_tablayout")->currentIndex(), row.colourTab);
            QCOMPARE(named<QAbstractButton>("deng_FXL_check")->property("textkey").toString(),
                     QString::fromLatin1(qm::app::directionCaptionKeys(row.captions).left));
        }
        // The spot checks of the page as a user sees it.
        pickMode(17);
        QVERIFY(named("deng_speed_layout")->isHidden());
        QVERIFY(!named("light_combo_ZZCCmodeSelectLayout")->isHidden());
        pickMode(19);
        QVERIFY(!named("lightcustom_layout")->isHidden());
        pickMode(29);
        QCOMPARE(named<QStackedWidget>("light_color_tablayout")->currentIndex(), 1);
    }

    void musicControlsStoreTheStyleAndColours() {
        pickMode(29);
        QVERIFY(shown("light_combo_AudiomodeSelectLayout"));
        pick("light_combo_audiomodeSelect", 4);
        QCOMPARE(int{m_Keyboard->GetAudioLightInfo().AudioMode}, 4);
        // The background is edited: its channel edits clamp as the others do.
        click("audio_BkColor_check");
        QCOMPARE(int{m_Keyboard->GetAudioLightInfo().ColorTypeFlags}, 0);
        auto* green = named<QLineEdit>("deng_audioedit_G");
        green->setText(QStringLiteral("300"));
        emit green->editingFinished();
        m_Loop.runDue();
        QCOMPARE(int{m_Keyboard->GetAudioLightInfo().BkColorG}, 255);
        QCOMPARE(green->text(), QStringLiteral("255"));
        // A preset colour for the foreground turns the colour wheel off.
        click("audio_FgColor_check");
        click("audiocolor_option_0");
        const qm::AudioLightInfo music = m_Keyboard->GetAudioLightInfo();
        QCOMPARE(int{music.ColorTypeFlags}, 1);
        QCOMPARE(int{music.FgColorR}, 255);
        QCOMPARE(int{music.FgColorG}, 0);
        QCOMPARE(int{music.SevenColorFlags}, 0);
        QCOMPARE(int{music.BkColorG}, 255);  // the background kept
        // Kept in the profile file.
        QCOMPARE(m_Keyboard->LoadProfile(), 1);
        QCOMPARE(m_Keyboard->GetAudioLightInfo().FgColorR, music.FgColorR);
        // Style 3 draws from the colour wheel only: its colours are not edited.
        pick("light_combo_audiomodeSelect", 3);
        QVERIFY(!ownEnabled("light_audiocolor_layout"));
        QVERIFY(!ownEnabled("audiocolorpallet_layout"));
        pick("light_combo_audiomodeSelect", 0);
        QVERIFY(ownEnabled("light_audiocolor_layout"));
        QVERIFY(m_Asked.empty());
    }

    void aSliderWritesOnceReleased() {
        pickMode(1);
        auto* slider = named<QSlider>("deng_light_slider");
        const std::uint64_t begins = firmware().counters().begins;
        slider->setSliderDown(true);
        slider->setValue(1);
        slider->setValue(3);
        m_Loop.runDue();
        QCOMPARE(firmware().counters().begins, begins);  // nothing while it is held
        slider->setSliderDown(false);                    // released: "valuechanged"
        m_Loop.runDue();
        QCOMPARE(firmware().counters().begins, begins + 1);
        QCOMPARE(int{deviceSetting(2)}, 3);
        QCOMPARE(int{m_Keyboard->GetLightInfo().Light}, 3);
    }

    void channelEditsClampAndPresetsColour() {
        pickMode(1);
        auto* red = named<QLineEdit>("deng_edit_R");
        red->setText(QStringLiteral("300"));
        emit red->editingFinished();
        m_Loop.runDue();
        QCOMPARE(red->text(), QStringLiteral("255"));
        QCOMPARE(int{deviceSetting(6)}, 255);
        red->setText(QStringLiteral("-4"));
        emit red->editingFinished();
        m_Loop.runDue();
        QCOMPARE(red->text(), QStringLiteral("0"));
        QCOMPARE(int{deviceSetting(6)}, 0);
        // The presets come from the picker's file: the first is red.
        click("color_option_0");
        QCOMPARE(int{deviceSetting(6)}, 255);
        QCOMPARE(int{deviceSetting(7)}, 0);
    }

    void keysInTheRubberBandTakeTheColour() {
        m_Page->show();
        pickMode(19);
        auto* group = named<QComboBox>("light_combo_custommodeSelect");
        pick("light_combo_custommodeSelect", group->findData(1));
        QCOMPARE(int{deviceSetting(25)}, 1);
        auto* green = named<QLineEdit>("deng_edit_G");
        green->setText(QStringLiteral("200"));
        emit green->editingFinished();
        m_Loop.runDue();
        // A drag from A across S and D (positions 64-66) on the picture.
        QWidget* panel = named("SelectPanel");
        QAbstractButton* a = key(64);
        QAbstractButton* d = key(66);
        const QPoint from = a->geometry().center();
        const QPoint to = d->geometry().center();
        QTest::mousePress(panel, Qt::LeftButton, {}, from);
        QTest::mouseMove(panel, (from + to) / 2);
        QTest::mouseMove(panel, to);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
        m_Loop.runDue();
        const std::vector<std::uint8_t> pages = firmware().area(qm::emu::Area::CustomLighting);
        for (const int position : {64, 65, 66}) {
            const int led = m_Keyboard->LedPositionMap()[position];
            QVERIFY(led < 170);
            const std::size_t at = 512 + static_cast<std::size_t>(led) * 3;
            QCOMPARE(int{pages[at + 1]}, 200);
            QCOMPARE(m_Keyboard->CustomColours()[position].green, std::uint8_t{200});
        }
        QCOMPARE(m_Keyboard->CustomColours()[67].green, std::uint8_t{0});  // F: not in the band
        // Outside custom mode the band colours nothing.
        pickMode(1);
        QTest::mousePress(panel, Qt::LeftButton, {}, key(67)->geometry().center());
        QTest::mouseRelease(panel, Qt::LeftButton, {}, key(67)->geometry().center());
        m_Loop.runDue();
        QCOMPARE(m_Keyboard->CustomColours()[67].green, std::uint8_t{0});
    }

    void thePickersChannelsAndCollectedColours() {
        const QString file = m_Home.filePath("colours.config");
        const std::string defaults = qm::defaultDataFolder() + qm::app::kColourOptionsFile;
        qm::ui::CColorSelectWnd picker(file.toStdString(), defaults, true, Qt::black,
                                       [](const char* key) { return QString::fromLatin1(key); });
        picker.findChild<QLineEdit*>("color_edit_r")->setText(QStringLiteral("999"));
        picker.findChild<QLineEdit*>("color_edit_g")->setText(QStringLiteral("x"));
        picker.findChild<QLineEdit*>("color_edit_b")->setText(QStringLiteral("30"));
        picker.commitChannels();
        QCOMPARE(picker.colour(), QColor(255, 0, 30));
        QCOMPARE(picker.findChild<QLineEdit*>("color_edit_r")->text(), QStringLiteral("255"));
        // The selected collected slot takes the colour and is saved.
        picker.clickCollected(4);
        picker.pickFromPalette(QColor(1, 2, 3));
        QCOMPARE(qm::app::loadColourOptions(file.toStdString(), defaults).collected[4],
                 std::optional<std::uint32_t>(0xFF010203U));
        picker.chooseSevenColour(true);
        QVERIFY(picker.sevenColour());
        picker.clickPreset(2);
        QVERIFY(!picker.sevenColour());
        QCOMPARE(picker.colour(), QColor(255, 255, 0));
    }
};

QTEST_MAIN(LightPageTest)
#include "light_page_qttest.moc"
