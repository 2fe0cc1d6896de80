// The mouse's page on the in-process virtual mouse, driven through its control names as a user
// would: the picture's buttons and the list of remapped ones, the key table written from the page,
// the sensitivity stages and the report rate reaching the mouse's settings block, refusals, the
// desktop's settings button and the recoil page's host, and a report from the mouse's event
// reader shown once it was posted to the UI thread.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "app/event_routes.h"
#include "app/languages.h"
#include "device/model/peripheral_devices.h"
#include "device_page.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "mouse_page.h"
#include "notifications.h"
#include "platform/data_paths.h"
#include "platform/desktop_settings.h"
#include "platform/dispatcher.h"
#include "protocol/mouse_settings_block.h"
#include "protocol/supported_interfaces.h"
#include "skin.h"

namespace {

// Finds the command-role record for DEVICE_MOUSE in the supported-interfaces table; the table must
// hold one, since the found position is dereferenced as is.
const qm::UsbInterfaceRecord& mouseSlot() {
    return *std::find_if(std::begin(qm::g_SupportedInterfaces), std::end(qm::g_SupportedInterfaces),
                         [](const qm::UsbInterfaceRecord& r) {
                             return r.Kind == qm::DEVICE_MOUSE && r.Role == qm::ROLE_COMMAND;
                         });
}

// Offset of one field of one stage in the settings block: stage records follow one another from
// kStages, each kSize bytes long, so stage 2's kDpiX byte sits at kStages + 2 × kSize + kDpiX.
std::size_t stageByte(int stage, std::size_t field) {
    return qm::MouseBlock::kStages + static_cast<std::size_t>(stage) * qm::MouseStageRecord::kSize +
           field;
}

}  // namespace

class MousePageTest : public QObject {
    Q_OBJECT

private:
    // Home for the XDG data, state and config variables, kept for the whole run so the paths those
    // variables choose stay inside it.
    QTemporaryDir m_Home;
    // A fresh folder per test, made in init and removed in cleanup, given to the device as its
    // user data path.
    std::unique_ptr<QTemporaryDir> m_Data;
    std::unique_ptr<qm::app::Languages> m_Languages;
    qm::FakeClock m_Clock;
    // The UI thread's loop on the fake clock; tests drain it with runDue or runUntil after each
    // action so posted work has finished before they check.
    qm::LoopDispatcher m_Loop{m_Clock};
    std::unique_ptr<qm::emu::VirtualBus> m_Bus;
    std::unique_ptr<qm::DeviceContext> m_Context;
    std::unique_ptr<qm::CTessarinMouseDevice> m_Mouse;
    std::unique_ptr<QWidget> m_Page;
    std::unique_ptr<qm::ui::DevicePage> m_Controller;
    // Text of every question the page asked through services.ask, which always answers 1; tests
    // expect it empty when an action should go through without a prompt.
    std::vector<std::string> m_Asked;

    // The controller made for this mouse is taken to be a MousePage; the cast is not checked.
    qm::ui::MousePage& page() { return static_cast<qm::ui::MousePage&>(*m_Controller); }
    qm::emu::Peripheral& firmware() { return *m_Bus->firmware("mouse"); }
    template <typename T = QWidget>
    T* named(const QString& name) {
        // A missing control returns null with a warning naming it, so a renamed object shows in
        // the log before any dereference.
        T* found = m_Page->findChild<T*>(name);
        if (found == nullptr)
            qWarning("no control %s", qPrintable(name));
        return found;
    }
    void click(const QString& name) {
        // Runs the due work right after the click so the writes and page updates it posted are
        // done before the test checks them.
        named<QAbstractButton>(name)->click();
        m_Loop.runDue();
    }
    // A routed event as the window hands it over (killfocus, a slider's release).
    void route(qm::app::Route route, int index, QObject* sender) {
        // RunRoute must report the route as handled, and the loop is drained the same way as after
        // a click.
        QVERIFY(m_Controller->RunRoute(route, index, sender));
        m_Loop.runDue();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_Home.isValid());
        // Each variable points to its own subfolder of the temporary home.
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
        m_Languages = std::make_unique<qm::app::Languages>(qm::app::Languages::Installed());
        // Picks en_US by its position in the installed list so the page's texts match the English
        // strings below; if it is absent, no language is set.
        for (std::size_t i = 0; i < m_Languages->list().size(); ++i) {
            if (m_Languages->list()[i].name == "en_US")
                QVERIFY(m_Languages->SetLanguage(static_cast<int>(i)));
        }
    }

    void init() {
        m_Data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_Data->isValid());
        m_Asked.clear();
        // A new bus per test, timed by the shared fake clock, with the mouse plugged in before any
        // device object uses it.
        m_Bus = std::make_unique<qm::emu::VirtualBus>(
            qm::emu::VirtualBus::Options{{}, {{}, std::chrono::microseconds(0)}, &m_Clock});
        QVERIFY(m_Bus->plug("mouse"));
        // The context ties bus, loop and clock to the shipped data folder and the per-test user
        // folder, whose path ends with a slash.
        m_Context = std::make_unique<qm::DeviceContext>(
            qm::DeviceContext{*m_Bus, m_Loop, m_Clock, qm::defaultDataFolder(),
                              m_Data->path().toStdString() + "/", qm::DeviceWorkMode::Inline});
        // The mouse is configured and its page initialised before the command interface opens;
        // host light control is off.
        m_Mouse = std::make_unique<qm::CTessarinMouseDevice>(*m_Context);
        m_Mouse->SetLedCount(15);
        m_Mouse->SetDeviceName("mouse");
        m_Mouse->BindSlot(mouseSlot());
        m_Mouse->SetDeviceTypeIndex(1);
        m_Mouse->SetLightConfigName("velto_light");
        m_Mouse->SetHostLightControl(false);
        m_Mouse->InitPage();
        // 0 means the command interface opened in cable mode.
        QCOMPARE(m_Mouse->Transport().OpenCommandInterface(
                     qm::emu::VirtualBus::commandPath("mouse"), qm::kModeCable),
                 0);
        // Attaching returns a ticket; the loop runs until it is done, and 1 is the expected
        // result.
        const qm::WorkTicket attached = m_Mouse->OnAttached();
        m_Loop.runUntil([&] { return attached.done(); });
        QCOMPARE(attached.result(), 1);

        // The page is built from its layout file and owned by m_Page.
        m_Page.reset(qm::shell::loadLayout(QStringLiteral("mousedevice.ui"), nullptr));
        QVERIFY(m_Page != nullptr);
        qm::ui::PageServices services;
        services.translate = [this](const std::string& k) { return m_Languages->TranslateKey(k); };
        // Every question is recorded and answered with 1 without showing anything.
        services.ask = [this](const std::string& text, int) {
            m_Asked.push_back(text);
            return 1;
        };
        services.timers = &m_Loop;
        m_Controller = qm::ui::createDevicePage(m_Page.get(), *m_Mouse, services);
        QVERIFY(m_Controller != nullptr);
        // Widget notifications are turned into routes by their type and the sender's object name;
        // unknown ones, and any arriving once the controller is gone, are dropped.
        qm::shell::connectNotifications(m_Page.get(), [this](const QString& type, QObject* sender) {
            const qm::app::RoutedEvent routed =
                qm::app::routeEvent(type.toStdString(), sender->objectName().toStdString());
            if (routed.found && m_Controller)
                m_Controller->RunRoute(routed.target, routed.index, sender);
        });
        // Lets the page's first updates from the attached mouse finish before the test body
        // starts.
        m_Loop.runDue();
    }
    void cleanup() {
        // Torn down in reverse of creation: the controller was made from the page and mouse, the
        // mouse from the context, the context from the bus; the loop is drained after the mouse
        // goes, so work posted during teardown runs while context and bus still exist.
        m_Controller.reset();
        m_Page.reset();
        m_Mouse.reset();
        m_Loop.runDue();
        m_Context.reset();
        m_Bus.reset();
        m_Data.reset();
    }

    void pictureListAndKeyTable() {
        // Eleven picture buttons, key_0 to key_10, are expected.
        for (int p = 0; p < 11; ++p)
            QVERIFY(named<QAbstractButton>(QStringLiteral("key_%1").arg(p)) != nullptr);
        QCOMPARE(named<QAbstractButton>("key_0")->text(), QStringLiteral("Left Button"));
        // The virtual mouse has no sensitivity-shift button: it cannot be assigned.
        QVERIFY(!named<QAbstractButton>("key_9")->isEnabled());
        QVERIFY(named<QAbstractButton>("key_10")->isEnabled());
        const QList<QAbstractButton*> buttons = m_Page->findChildren<QAbstractButton*>();
        // The logo button is found by its tooltip, in any letter case, not by object name.
        QVERIFY(std::any_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) {
            return b->toolTip().compare(QStringLiteral("LOGO"), Qt::CaseInsensitive) == 0;
        }));
        QVERIFY(named("device_setkeyinfo_list") != nullptr);

        // Forward on B: its row in the list shows, the key table write reaches the mouse.
        QCOMPARE(m_Mouse->SetKeyAssignment(3, {0x20, 0x00, 0x05}), 1);
        m_Loop.runDue();
        QWidget* row = named("device_setkeyinfo_row_3");
        QVERIFY(row != nullptr);
        QVERIFY(!row->isHidden());
        // Row 0, never remapped here, stays hidden; only the remapped button's row shows.
        QVERIFY(named("device_setkeyinfo_row_0")->isHidden());
        QCOMPARE(row->findChildren<QLabel*>().first()->text(), QStringLiteral("Forward Button"));
        QCOMPARE(named<QAbstractButton>("key_3")->text(), QStringLiteral("B"));
        click("key_3");
        QVERIFY(named<QAbstractButton>("key_3")->isChecked());
        route(qm::app::Route::KeyTableSave, 0, nullptr);
        const std::vector<std::uint8_t> codes = firmware().area(qm::emu::Area::KeyCodes);
        // The key table holds three bytes per entry, and button 3's entry index comes from KeyMap,
        // not from its number on the page.
        const std::size_t at = std::size_t{m_Mouse->KeyMap()[3]} * 3;
        QCOMPARE(codes[at], std::uint8_t{0x20});
        QCOMPARE(codes[at + 2], std::uint8_t{0x05});
        QVERIFY(m_Asked.empty());
    }

    void stagesAndReportRate() {
        // The active stage, then the report rate: each written in the settings block.
        click("DPI_select_check_3");
        // Selecting stage 3 makes it active both in the model and in the settings block.
        QCOMPARE(m_Mouse->Stages().active(), 3);
        QCOMPARE(int(firmware().setting(0, qm::MouseBlock::kActiveStage)), 3);
        // The active stage's enable check is disabled, so it cannot be left out of the cycle.
        QVERIFY(!named<QAbstractButton>("DPI_enable_check_3")->isEnabled());
        click("polling_rate_option_2");
        QCOMPARE(int(firmware().setting(0, qm::MouseBlock::kReportRate)), 2);
        // The block carries the primary display's size in pixels.
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen != nullptr);
        // The expected size is in physical pixels: the logical screen size times the device pixel
        // ratio.
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        const auto word = [&](std::size_t at) {
            // Two settings bytes read as one 16-bit value, low byte first.
            return firmware().setting(0, at) | firmware().setting(0, at + 1) << 8;
        };
        QCOMPARE(word(qm::MouseBlock::kScreenWidth), pixels.width());
        QCOMPARE(word(qm::MouseBlock::kScreenHeight), pixels.height());

        // A typed resolution becomes the step the edit shows again; a released slider too.
        auto* edit = named<QLineEdit>("DPI_edit_2");
        edit->setText(QStringLiteral("1600"));
        route(qm::app::Route::DpiEdit, 2, edit);
        // The stored step, not the typed number, reaches the block; the edit then shows that
        // step's cpi, which need not be 1600.
        const int step = m_Mouse->Stages().stage(2).dpiX();
        QCOMPARE(int(firmware().setting(0, stageByte(2, qm::MouseStageRecord::kDpiX))), step);
        QCOMPARE(edit->text(), QString::number(m_Mouse->Scale().cpiOf(step)));
        auto* slider = named<QAbstractSlider>("DPI_slider_1");
        // The slider counts steps, up to the scale's highest.
        QCOMPARE(slider->maximum(), int(m_Mouse->Scale().highestStep()));
        slider->setValue(20);
        // A drag only refreshes the edit with step 20's cpi.
        route(qm::app::Route::DpiSliderDrag, 1, slider);
        QCOMPARE(named<QLineEdit>("DPI_edit_1")->text(),
                 QString::number(m_Mouse->Scale().cpiOf(20)));
        QVERIFY(m_Mouse->Stages().stage(1).dpiX() != 20);  // dragging stores nothing
        // The release stores step 20 for stage 1 and writes it to the block.
        route(qm::app::Route::DpiSlider, 1, slider);
        QCOMPARE(int(firmware().setting(0, stageByte(1, qm::MouseStageRecord::kDpiX))), 20);

        // Stage 4 leaves the cycle; its colour comes from the picker.
        click("DPI_enable_check_4");
        // A stage left out of the cycle has field 0 of its record written as 0.
        QCOMPARE(int(firmware().setting(0, stageByte(4, 0))), 0);
        // The picker is replaced so no dialog opens; it always returns (10, 20, 30).
        page().setColourPicker([](const QColor&) { return QColor(10, 20, 30); });
        click("DPI_color_option_0");
        // The colour fills three bytes from kRed: the first holds 10 and the third 30, the red and
        // blue of the picked colour.
        QCOMPARE(int(firmware().setting(0, stageByte(0, qm::MouseStageRecord::kRed))), 10);
        QCOMPARE(int(firmware().setting(0, stageByte(0, qm::MouseStageRecord::kRed + 2))), 30);
        QVERIFY(m_Asked.empty());

        // Leaving three more stages out of the cycle leaves the last one's check disabled.
        for (int n : {0, 1, 2})
            click(QStringLiteral("DPI_enable_check_%1").arg(n));
        // Stages 0, 1, 2 and 4 are now out, leaving only stage 3.
        QCOMPARE(m_Mouse->Stages().enabledCount(), std::size_t{1});
        QVERIFY(!named<QAbstractButton>("DPI_enable_check_3")->isEnabled());
        QVERIFY(named<QAbstractButton>("DPI_enable_check_3")->isChecked());
    }

    void desktopSettingsAndRecoilHost() {
        // The desktop settings button is hidden exactly when no desktop settings are found.
        QCOMPARE(named("windowdeviceset_1")->isHidden(),
                 !qm::findDesktopSettings(true).has_value());
        QWidget* host = named("recoil_page_host");
        QVERIFY(host != nullptr);
        // The layout's host widget is the one the page reports as its recoil host.
        QVERIFY(host == page().recoilHost());
        // The recoil page lives there, showing the first pattern.
        QVERIFY(host->findChild<QWidget*>(QStringLiteral("shootdate_save_btn")) != nullptr);
        auto* firstPattern = host->findChild<QAbstractButton*>(QStringLiteral("shoot_gun_op_0"));
        QVERIFY(firstPattern != nullptr && firstPattern->isChecked());
        auto* tabs = named<QStackedWidget>("mouse_device_seting_layout");
        // Tab option 1 brings the recoil host to the front of the stack, option 0 the first page.
        click("mouse_device_seting_option_1");
        QCOMPARE(tabs->currentWidget(), host);
        click("mouse_device_seting_option_0");
        QCOMPARE(tabs->currentIndex(), 0);
    }

    // A report read on the event reader's thread reaches the page only through the UI thread's
    // loop.
    void aReportFromTheReaderIsPosted() {
        QVERIFY(m_Mouse->OpenEventInterface(qm::emu::VirtualBus::eventPath("mouse"), false));
        QVERIFY(m_Bus->emitEvent("mouse", 0x1132));  // slot 2, stage 3
        // The report is read off the UI thread, so the active stage changes only once the loop
        // runs the posted work.
        m_Loop.runUntil([&] { return m_Mouse->Stages().active() == 3; });
        m_Loop.runDue();  // the device's notification to its page
        QVERIFY(named<QAbstractButton>("DPI_select_check_3")->isChecked());
        // The same report also sets the active slot to 2.
        QCOMPARE(m_Mouse->ActiveSlot(), 2);
        m_Mouse->CloseEventInterface(false);
    }
};

// Qt Test creates the application, runs initTestCase once and wraps each test slot in init and
// cleanup.
QTEST_MAIN(MousePageTest)
#include "mouse_page_qttest.moc"
