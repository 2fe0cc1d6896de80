// The headset's audio pages on the virtual headset: the layout's control names, the routes of
// the equaliser, the microphone and the voice changer, and the page without a sound card.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "audio/emulated_audio_store.h"
#include "device/model/peripheral_devices.h"
#include "device_page.h"
#include "emulator/virtual_bus.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"

namespace {

// Returns the first command-role headset interface, or a value-initialised record when the tables
// hold none.
qm::UsbInterfaceRecord headsetSlot() {
    for (const qm::UsbInterfaceRecord& record : qm::virtualTables().Interfaces)
        if (record.Kind == qm::DEVICE_HEADSET && record.Role == qm::ROLE_COMMAND)
            return record;
    return {};
}

}  // namespace

// Qt Test calls initTestCase once, then init, one test slot and cleanup for each slot, so every
// slot starts from a fresh bus, store, headset and page.
class HeadsetPageTest : public QObject {
    Q_OBJECT

private:
    // The temporary folder is removed when the test object is destroyed; the XDG variables point
    // into it.
    QTemporaryDir m_Home;
    qm::FakeClock m_Clock;
    qm::LoopDispatcher m_Loop{m_Clock};
    std::unique_ptr<qm::emu::VirtualBus> m_Bus;
    std::unique_ptr<qm::audio::EmulatedAudioStore> m_Store;
    std::unique_ptr<qm::DeviceContext> m_Context;
    std::unique_ptr<qm::CTessarinHS6533Device> m_Headset;
    std::unique_ptr<QWidget> m_Page;
    std::unique_ptr<qm::ui::DevicePage> m_Controller;

    template <typename T = QWidget>
    T* named(const QString& name) {
        return m_Page->findChild<T*>(name);
    }
    // A routed event, as the main window hands it to the page, then the device's work.
    void route(qm::app::Route route, int index, QObject* sender) {
        // QVERIFY in a helper returns only from the helper, so a route the controller does not
        // handle is reported but the slot goes on; the ten passes then run the device work and its
        // follow-ups.
        QVERIFY(m_Controller->RunRoute(route, index, sender));
        for (int i = 0; i < 10; ++i)
            m_Loop.runDue();
    }
    int stored(const std::string& property) {
        return std::get<std::int32_t>(*m_Store->value(property));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_Home.isValid());
        // Set before any headset or page exists, so data, state and config files go under the
        // temporary folder and not under the user's own.
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
    }

    void init() {
        qm::emu::VirtualBus::Options options;
        // Both timing values are zero, so nothing on the bus waits on the fake clock.
        options.timing = {std::chrono::microseconds(0), std::chrono::microseconds(0)};
        options.clock = &m_Clock;
        m_Bus = std::make_unique<qm::emu::VirtualBus>(options);
        m_Bus->plug("headset");
        m_Store = std::make_unique<qm::audio::EmulatedAudioStore>();
        // The emulated store is installed before the headset is made, so its audio calls reach
        // m_Store.
        qm::audio::setDefaultAudioBackend(m_Store.get());
        m_Context = std::make_unique<qm::DeviceContext>(
            qm::DeviceContext{*m_Bus, m_Loop, m_Clock, qm::defaultDataFolder(),
                              m_Home.filePath("data/").toStdString(), qm::DeviceWorkMode::Inline});
        m_Headset = std::make_unique<qm::CTessarinHS6533Device>(*m_Context);
        m_Headset->SetLedCount(13);
        m_Headset->SetDeviceName("HD");
        m_Headset->BindSlot(headsetSlot());
        m_Headset->SetDeviceTypeIndex(3);
        m_Headset->SetLightConfigName("velto_light");
        m_Headset->InitPage();
        m_Headset->SetHostLightControl(false);
        QCOMPARE(m_Headset->Transport().OpenCommandInterface(
                     qm::emu::VirtualBus::commandPath("headset"), qm::kModeUnset),
                 0);
        m_Page = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_Page.get());
        // The two named frames, each with its own vertical layout, exist before createDevicePage
        // runs, so the controls it builds sit under m_Page, where named() finds them.
        for (const char* frame : {"6533_voice_frame", "magic_frame"}) {
            auto* widget = new QWidget(m_Page.get());
            widget->setObjectName(QString::fromLatin1(frame));
            new QVBoxLayout(widget);
            layout->addWidget(widget);
        }
        m_Controller = qm::ui::createDevicePage(m_Page.get(), *m_Headset, {});
        QVERIFY(m_Controller != nullptr);
        // Attach runs after the page exists; the loop runs until its ticket completes, and the
        // result must be kResultOk.
        const qm::WorkTicket attach = m_Headset->OnAttached();
        m_Loop.runUntil([&] { return attach.done(); });
        QCOMPARE(attach.result(), qm::kResultOk);
    }

    // Release runs in reverse order of creation: controller, then page, then headset, and the
    // audio backend is cleared last.
    void cleanup() {
        m_Controller.reset();
        m_Page.reset();
        m_Headset.reset();
        qm::audio::setDefaultAudioBackend(nullptr);
    }

    void theControlsCarryTheLayoutsNames() {
        // Preset buttons are numbered 1 to 13, band sliders 0 to 9.
        for (int n = 1; n <= 13; ++n)
            QVERIFY(named<QAbstractButton>(QStringLiteral("6533_eq_option_%1").arg(n)));
        for (int b = 0; b < 10; ++b)
            QVERIFY(named<QSlider>(QStringLiteral("6533_eq_hz_slider_%1").arg(b)));
        for (const char* name :
             {"custom_eq_option_layout", "custom_eq_name_combo", "custom_eq_name_edit",
              "hs_EQ_btn_save", "hs_EQ_btn_delete", "6533_MicIn_option", "6533_MicMoniter_option",
              "6533_MicIn_slider", "6533_MicMoniter_slider", "magic_enable_option",
              "magic_option_layout", "magic_option_1", "magic_option_4"})
            QVERIFY2(named(QString::fromLatin1(name)), name);
    }

    void aPresetThenABandMoveThePageAndTheChip() {
        route(qm::app::Route::EqPreset, 3, named(QStringLiteral("6533_eq_option_3")));
        QCOMPARE(stored("EQ_Slider1"), 10);
        QVERIFY(named<QAbstractButton>(QStringLiteral("6533_eq_option_3"))->isChecked());
        // Slider 0 shows preset 3's first band, 10, the same value the chip got.
        QCOMPARE(named<QSlider>(QStringLiteral("6533_eq_hz_slider_0"))->value(), 10);

        auto* band = named<QSlider>(QStringLiteral("6533_eq_hz_slider_4"));
        // The slider moves first, as a drag would, and the route then carries band index 4, which
        // the chip stores as EQ_Slider5.
        band->setValue(5);
        route(qm::app::Route::EqBandSlider, 4, band);
        QCOMPARE(stored("EQ_Slider5"), 5);
        // A band change selects option 13, the own curve, and enables the layout that holds the
        // saved curves.
        QVERIFY(named<QAbstractButton>(QStringLiteral("6533_eq_option_13"))->isChecked());
        QVERIFY(named(QStringLiteral("custom_eq_option_layout"))->isEnabled());

        named<QLineEdit>(QStringLiteral("custom_eq_name_edit"))->setText(QStringLiteral("Mine"));
        // The name comes from the line edit, so it is set before the save route; the combo then
        // lists one curve.
        route(qm::app::Route::EqPresetSave, 0, named(QStringLiteral("hs_EQ_btn_save")));
        QCOMPARE(named<QComboBox>(QStringLiteral("custom_eq_name_combo"))->count(), 1);
    }

    void aRefusedMuteShowsTheOptionAsItWas() {
        auto* option = named<QAbstractButton>(QStringLiteral("6533_MicIn_option"));
        QVERIFY(option->isChecked());
        m_Store->setFailing("MuteControl", true);
        // The user's click is imitated by unchecking before routing; the refused mute must put the
        // check back.
        option->setChecked(false);  // the user's click
        route(qm::app::Route::MicInEnable, 0, option);
        QVERIFY(option->isChecked());
        m_Store->setFailing("MuteControl", false);
        option->setChecked(false);
        route(qm::app::Route::MicInEnable, 0, option);
        QVERIFY(!option->isChecked());
        // An unchecked option means muted, so the chip holds MuteControl 1.
        QCOMPARE(stored("MuteControl"), 1);
    }

    void theVoiceChangerEnablesItsEffects() {
        auto* enable = named<QAbstractButton>(QStringLiteral("magic_enable_option"));
        enable->setChecked(true);
        route(qm::app::Route::VoiceChangerEnable, 0, enable);
        QVERIFY(named(QStringLiteral("magic_option_layout"))->isEnabled());
        // Effect 2 on the page is written to the chip as 1.
        route(qm::app::Route::VoiceChangerPreset, 2, named(QStringLiteral("magic_option_2")));
        QVERIFY(named<QAbstractButton>(QStringLiteral("magic_option_2"))->isChecked());
        QCOMPARE(stored("MagicVoice_Selection"), 1);
    }

    void withoutASoundCardTheControlsAreDisabledWithOneLine() {
        m_Store->setGone(true);
        // The old controller is dropped before its headset is replaced.
        m_Controller.reset();
        m_Headset = std::make_unique<qm::CTessarinHS6533Device>(*m_Context);
        m_Headset->SetLedCount(13);
        m_Headset->SetDeviceName("HD");
        m_Headset->BindSlot(headsetSlot());
        m_Headset->SetDeviceTypeIndex(3);
        m_Headset->InitPage();
        m_Headset->SetHostLightControl(false);
        QCOMPARE(m_Headset->Transport().OpenCommandInterface(
                     qm::emu::VirtualBus::commandPath("headset"), qm::kModeUnset),
                 0);
        m_Page = std::make_unique<QWidget>();
        // Only the voice frame is given here, so the note and the disabled microphone controls are
        // found under it.
        auto* frame = new QWidget(m_Page.get());
        frame->setObjectName(QStringLiteral("6533_voice_frame"));
        m_Controller = qm::ui::createDevicePage(m_Page.get(), *m_Headset, {});
        const qm::WorkTicket attach = m_Headset->OnAttached();
        m_Loop.runUntil([&] { return attach.done(); });
        m_Loop.runDue();  // the device's notifications
        // isEnabledTo checks the slider and its ancestors up to the page, so a disabled parent
        // frame also counts, although the page is never shown.
        QVERIFY(!named(QStringLiteral("6533_MicIn_slider"))->isEnabledTo(m_Page.get()));
        QCOMPARE(named<QLabel>(QStringLiteral("6533_audio_note"))->text(),
                 QStringLiteral("the virtual headset's audio chip is gone"));
    }
};

// QTEST_MAIN supplies main; the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(HeadsetPageTest)
#include "headset_page_qttest.moc"
