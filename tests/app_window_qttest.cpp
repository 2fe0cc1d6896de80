// The desktop app's main window on the in-process virtual peripherals, with the real clock and the
// Qt loop: the selector after the first scan pass, the "no device" state, single instance through
// the control socket, the language switched through it, and closing without a tray.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <atomic>

#include "about_window.h"
#include "app_session.h"
#include "control/control_client.h"
#include "device/model/device_manager.h"
#include "device/model/frame_pacer.h"
#include "device/model/keyboard_device.h"
#include "device/model/peripheral_devices.h"
#include "device/model/sync_effect.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "main_window.h"
#include "music_feed.h"
#include "protocol/light_frame.h"
#include "run_program.h"
#include "skin_frame.h"

using qm::shell::AppOptions;
using qm::shell::AppSession;

class AppWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_Home;
    std::string controlPath() const { return m_Home.filePath("control").toStdString(); }

    static QWidget* named(QWidget* root, const char* name) {
        return root->findChild<QWidget*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_Home.isValid());
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
        qputenv("LANG", "en_US.UTF-8");
    }

    void selectorFollowsTheScan_data() {
        QTest::addColumn<QString>("peripherals");
        QTest::addColumn<QString>("selectedName");
        QTest::newRow("keyboard") << "keyboard"
                                  << "Keyboard";
        QTest::newRow("mouse") << "mouse"
                               << "Mouse";
    }
    void selectorFollowsTheScan() {
        QFETCH(QString, peripherals);
        QFETCH(QString, selectedName);
        AppSession session;
        QCOMPARE(session.start({peripherals.toStdString(), controlPath()}),
                 AppSession::Start::Running);
        QWidget* window = session.window();
        // Before the first pass no entry is visible and "No_device_Link" says so.
        QVERIFY(!named(window, "No_device_Link")->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(named(window, "No_device_Link")->isHidden(), 5000);
        QVERIFY(window->isVisible());
        int shown = 0;
        for (QLabel* name : window->findChildren<QLabel*>("device_select_name")) {
            if (name->parentWidget()->isHidden())
                continue;
            ++shown;
            QCOMPARE(name->text(), selectedName);
            auto* option = name->parentWidget()->findChild<QAbstractButton*>("device_select");
            QVERIFY(option->isChecked());
            // A single visible entry has no sync check.
            QVERIFY(name->parentWidget()->findChild<QWidget*>("synchro_device_select")->isHidden());
        }
        QCOMPARE(shown, 1);
    }

    // A peripheral that cannot be opened is named with its cure in place of "no device" (and in
    // the notice strip while other devices are shown); a stopped scan is told the same way.
    void noticesReplaceNoDeviceAndFollowTheLanguage() {
        auto change = [](qm::ManagerEvent event) {
            qm::ManagerChange c;
            c.event = event;
            return c;
        };
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        qm::shell::CMainWnd* window = session.window();
        auto* noDevice = window->findChild<QLabel*>("No_device_Link");
        auto* strip = window->findChild<QLabel*>("device_notice");
        QVERIFY(noDevice != nullptr && strip != nullptr);
        // Before the first pass nothing is shown; the manager reports an interface it could not
        // open.
        window->OnManagerChange(change(qm::ManagerEvent::OpenFailed));
        QVERIFY(noDevice->text().contains("sudo udevadm control --reload && sudo udevadm trigger"));
        QVERIFY(noDevice->text().contains("sudo cp /"));
        QVERIFY(noDevice->text().contains("/udev/70-quillmark.rules /etc/udev/rules.d/"));
        QVERIFY(strip->isHidden());

        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(noDevice->isHidden(), 5000);
        window->OnManagerChange(change(qm::ManagerEvent::OpenFailed));
        QVERIFY(!strip->isHidden());
        QVERIFY(strip->text().contains("udevadm trigger"));

        window->OnManagerChange(change(qm::ManagerEvent::ScanFailed));
        QCOMPARE(strip->text(),
                 QString("The device scan has stopped: devices plugged in or removed "
                         "from now on are not noticed. Restart Quillmark to scan "
                         "again."));
        QVERIFY(window->SetLanguage(0));
        QVERIFY(strip->text().startsWith(QString::fromUtf8("设备扫描已停止")));
        QVERIFY(window->SetLanguage(1));
    }

    void secondStartRaisesTheFirst() {
        AppSession first;
        QCOMPARE(first.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(first.settled(), 20000);
        first.window()->hide();
        const int raised = first.window()->RaiseCount();
        AppSession second;
        QCOMPARE(second.start({"keyboard", controlPath()}), AppSession::Start::RaisedOther);
        QVERIFY(second.window() == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(first.window()->RaiseCount() > raised, 5000);
        QVERIFY(first.window()->isVisible());
    }

    // A second start from a shell without any display still wakes the first, and exits 0.
    void secondStartNeedsNoDisplay() {
        AppSession first;
        QCOMPARE(first.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(first.settled(), 20000);
        first.window()->hide();
        const int raised = first.window()->RaiseCount();
        const qm::testing::ProgramRun second = qm::testing::runCommand(
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(QM_APP_PATH) +
                " --control '" + controlPath() + "'",
            m_Home.filePath("second.err").toStdString());
        QCOMPARE(second.status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(first.window()->RaiseCount() > raised, 5000);
        QVERIFY(first.window()->isVisible());
    }

    // --minimized: the first pass leaves the window out of sight (minimized, with no tray to go
    // to); a second start still brings it up.
    void startMinimizedStaysOutOfSightUntilRaised() {
        AppSession session;
        AppOptions options{"keyboard", controlPath()};
        options.minimized = true;
        QCOMPARE(session.start(options), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(session.window()->isMinimized(), 5000);
        QCOMPARE(session.window()->RaiseCount(), 0);
        AppSession second;
        QCOMPARE(second.start({"keyboard", controlPath()}), AppSession::Start::RaisedOther);
        QTRY_VERIFY_WITH_TIMEOUT(session.window()->RaiseCount() == 1, 5000);
        QVERIFY(session.window()->isVisible());
        QVERIFY(!session.window()->isMinimized());
    }

    void closeWithoutTrayQuits() {
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.window()->isVisible(), 20000);
        QVERIFY(!session.window()->HasTray());  // the offscreen platform has no tray
        bool quit = false;
        session.window()->SetQuitFunction([&quit] { quit = true; });
        // "closebtn" goes through the routing table like a user's click.
        auto* close = session.window()->findChild<QAbstractButton*>("closebtn");
        close->click();
        QVERIFY(quit);
        QVERIFY(!session.window()->isVisible());
    }

    // The small windows go with the main window, and do not stay on screen without it.
    void closingAlsoClosesTheSmallWindows() {
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.window()->isVisible(), 20000);
        qm::shell::CMainWnd* window = session.window();
        window->SetQuitFunction([] {});
        window->findChild<QAbstractButton*>("skinbtn")->click();
        const qm::app::Languages languages = qm::app::Languages::Installed();
        const QList<QPointer<QWidget>> small = {
            window->findChild<qm::shell::CSkinFrame*>(),
            qm::shell::CAboutWnd::Open(window, languages, "1.0")};
        for (const QPointer<QWidget>& open : small)
            QVERIFY(open != nullptr && open->isVisible());
        window->CloseToTray();
        for (const QPointer<QWidget>& open : small)
            QVERIFY(open.isNull() || !open->isVisible());
    }

    void hostLightingButtonToggles() {
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        auto* button = session.window()->findChild<QAbstractButton*>("control_light_status");
        const struct {
            bool state;
            const char* text;
        } steps[] = {{false, "Lighting control off"}, {true, "Lighting control on"}};
        for (const auto& step : steps) {
            button->click();
            QCOMPARE(session.window()->HostLightControl(), step.state);
            QCOMPARE(button->text(), QString::fromLatin1(step.text));
        }
    }

    // The title bar's control stops the frames of a keyboard streaming mode 30 and hands the
    // lighting back, after which they go on.
    void hostLightingButtonStopsAndRestartsTheFrames() {
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        qm::CTessarinKeyboardDevice* keyboard = nullptr;
        for (int i = 0; i < session.manager()->EntryCount() && keyboard == nullptr; ++i)
            keyboard = dynamic_cast<qm::CTessarinKeyboardDevice*>(
                session.manager()->Entry(i).device.get());
        QVERIFY(keyboard != nullptr);
        const qm::WorkTicket write = keyboard->SetSetting(qm::KeyboardSetting::SelectItem, 30);
        QTRY_VERIFY_WITH_TIMEOUT(write.done(), 5000);
        QCOMPARE(write.result(), qm::kResultOk);
        const qm::emu::Peripheral& firmware = *session.virtualBus()->firmware("keyboard");
        QVERIFY(firmware.waitForFrames(firmware.frameCount() + 1, std::chrono::seconds(20)));

        auto* button = session.window()->findChild<QAbstractButton*>("control_light_status");
        button->click();
        QVERIFY(!keyboard->HostLightControl());
        QCOMPARE(keyboard->SendFrame(), qm::kFrameNothingToSend);
        button->click();
        QVERIFY(keyboard->HostLightControl());
        QVERIFY(firmware.waitForFrames(firmware.frameCount() + 2, std::chrono::seconds(20)));
    }

    // Mode 29 starts the capture of the machine's sound for that keyboard; where there is no
    // sound server the window's notice says so, once, and another mode ends the capture.
    void musicModeStartsTheCaptureAndTellsWhenThereIsNoSoundServer() {
        qputenv("PULSE_SERVER", "unix:" + m_Home.filePath("no-sound-server").toUtf8());
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        qm::CTessarinKeyboardDevice* keyboard = nullptr;
        for (int i = 0; i < session.manager()->EntryCount() && keyboard == nullptr; ++i)
            keyboard = dynamic_cast<qm::CTessarinKeyboardDevice*>(
                session.manager()->Entry(i).device.get());
        QVERIFY(keyboard != nullptr);
        QVERIFY(session.musicFeed()->target() == nullptr);

        const qm::WorkTicket music = keyboard->SetSetting(qm::KeyboardSetting::SelectItem, 29);
        QTRY_VERIFY_WITH_TIMEOUT(music.done(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(session.musicFeed()->target() == keyboard, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(session.window()->MusicSourceStatus().notice(),
                                  std::string(qm::app::kNoSoundServerNotice), 20000);

        const qm::WorkTicket still = keyboard->SetSetting(qm::KeyboardSetting::SelectItem, 3);
        QTRY_VERIFY_WITH_TIMEOUT(still.done(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(session.musicFeed()->target() == nullptr, 5000);
        qunsetenv("PULSE_SERVER");
    }

    // "deng_same_mode" with three peripherals whose entries are checked: the keyboard breathing
    // (mode 5) puts the mouse and the mousepad in their breathing mode (2), stored and written to
    // them, all three in the synchronised lighting, the pad's frames showing the keyboard's colour.
    void synchroniseMovesEveryCheckedDeviceIntoTheMatchingMode() {
        AppSession session;
        QCOMPARE(session.start({"keyboard,mouse,mousepad", controlPath()}),
                 AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(session.manager()->VisibleCount() == 3, 20000);
        qm::DeviceManager& manager = *session.manager();
        qm::CTessarinKeyboardDevice* keyboard = nullptr;
        qm::CTessarinUSBDevice* mouse = nullptr;
        qm::CTessarinMousePadDevice* pad = nullptr;
        int keyboardEntry = -1;
        for (int i = 0; i < manager.EntryCount(); ++i) {
            qm::CTessarinUSBDevice* device = manager.Entry(i).device.get();
            if (auto* k = dynamic_cast<qm::CTessarinKeyboardDevice*>(device)) {
                keyboard = k;
                keyboardEntry = i;
            } else if (auto* p = dynamic_cast<qm::CTessarinMousePadDevice*>(device)) {
                pad = p;
            } else if (manager.Entry(i).visible) {
                mouse = device;
            }
        }
        QVERIFY(keyboard != nullptr && mouse != nullptr && pad != nullptr);
        const qm::WorkTicket write = keyboard->SetSetting(qm::KeyboardSetting::SelectItem, 5);
        QTRY_VERIFY_WITH_TIMEOUT(write.done(), 5000);

        // Both entries checked, as the user checks them; the keyboard's page is the current one.
        qm::shell::CMainWnd* window = session.window();
        for (QWidget* entry : window->findChildren<QWidget*>("device_option")) {
            if (entry->isHidden())
                continue;
            auto* check = entry->findChild<QAbstractButton*>("synchro_device_select");
            QVERIFY(check != nullptr && !check->isHidden());
            check->click();
            QVERIFY(check->isChecked());
        }
        manager.ShowEntry(keyboardEntry, true, true);
        QObject sameMode;
        sameMode.setObjectName("deng_same_mode");
        window->Notify("click", &sameMode);

        const std::vector<qm::CTessarinUSBDevice*> members = manager.Sync().members();
        QCOMPARE(members.size(), std::size_t(3));
        QCOMPARE(int(keyboard->Lighting().engine().settings().mode), 5);
        QCOMPARE(mouse->Lighting().engine().settings().mode,
                 qm::modeFor(mouse->Lighting().kind(), qm::SyncType::Breathing));
        for (qm::CTessarinUSBDevice* device : members)
            QVERIFY(device->Transport().IsSyncMember());
        const qm::LightInfo& keyboardLight = keyboard->GetLightInfo();
        QCOMPARE(int(pad->GetLightInfo().SelectItem), 2);
        QCOMPARE(pad->GetLightInfo().Speed, keyboardLight.Speed);
        QCOMPARE(pad->GetLightInfo().Red, keyboardLight.Red);
        const qm::emu::Peripheral& padFirmware = *session.virtualBus()->firmware("mousepad");
        QTRY_COMPARE_WITH_TIMEOUT(int(padFirmware.setting(0, qm::MousepadBlock::kMode)), 2, 5000);
        // The pad streams the colour the keyboard breathes (a frame between two steps).
        const auto padShowsTheKeyboard = [&] {
            const qm::LedColour k = qm::unpackLedColour(keyboard->GetLedColour(0));
            const std::vector<std::uint8_t> frame = padFirmware.lastFrame();
            return k.alpha != 0 && frame.size() >= 3 &&
                   frame[0] == qm::weightedColour(k.red, k.alpha) &&
                   frame[1] == qm::weightedColour(k.green, k.alpha) &&
                   frame[2] == qm::weightedColour(k.blue, k.alpha);
        };
        QTRY_VERIFY_WITH_TIMEOUT(padShowsTheKeyboard(), 10000);
    }

    void languageSwitchReloadsEveryText() {
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        qm::shell::CMainWnd* window = session.window();
        auto* hostLighting = window->findChild<QAbstractButton*>("control_light_status");
        auto* tab = window->findChild<QAbstractButton*>("deng_Op_tab");
        QVERIFY(tab != nullptr);
        const QString englishTab = tab->text();
        QCOMPARE(hostLighting->text(), QString("Lighting control on"));
        QVERIFY(window->SetLanguage(0));  // Chinese
        QCOMPARE(hostLighting->text(), QString::fromUtf8("控制灯光"));
        QVERIFY(tab->text() != englishTab);
        QVERIFY(!window->SetLanguage(0));  // already current
        QVERIFY(window->SetLanguage(1));
        QCOMPARE(tab->text(), englishTab);
    }

    void languageSwitchesThroughTheControlSocket() {
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        auto* hostLighting = session.window()->findChild<QAbstractButton*>("control_light_status");
        QCOMPARE(hostLighting->text(), QString("Lighting control on"));
        qm::control::ControlClient client;
        QCOMPARE(client.connect(controlPath()), 0);
        // Ends in English: the choice is stored, and the cases that follow read it.
        const struct {
            qm::control::LanguageChoice choice;
            int current;
            const char* text;
        } steps[] = {{{std::nullopt, "zh"}, 0, "控制灯光"},
                     {{1u, std::nullopt}, 1, "Lighting control on"}};
        for (const auto& step : steps) {
            qm::control::LanguageState state;
            std::string why;
            // Asked from another thread, as another process would: the app answers once its
            // window, on this thread, has switched.
            std::atomic<bool> answered{false};
            bool switched = false;
            std::thread asker([&] {
                switched = client.setLanguage(step.choice, state, why);
                answered = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
            asker.join();
            QVERIFY2(switched, why.c_str());
            QCOMPARE(state.current, step.current);
            QTRY_COMPARE_WITH_TIMEOUT(hostLighting->text(), QString::fromUtf8(step.text), 5000);
            QVERIFY2(client.languages(state, why), why.c_str());
            QCOMPARE(state.current, step.current);
        }
    }

    void suspendIgnoresArrivalsUntilResume() {
        AppSession session;
        QCOMPARE(session.start({"keyboard", controlPath()}), AppSession::Start::Running);
        QTRY_VERIFY_WITH_TIMEOUT(session.settled(), 20000);
        qm::shell::CMainWnd* window = session.window();
        auto visibleEntries = [window] {
            int shown = 0;
            for (QWidget* entry : window->findChildren<QWidget*>("device_option"))
                shown += entry->isHidden() ? 0 : 1;
            return shown;
        };
        QCOMPARE(visibleEntries(), 1);
        session.setAwake(false);
        QVERIFY(!window->IsAwake());
        QVERIFY(window->HostLightControl());  // the state the user chose is kept for the resume
        QVERIFY(session.virtualBus()->plug("mouse"));
        // The scan sees the mouse, but its arrival is ignored while asleep.
        QTRY_VERIFY_WITH_TIMEOUT(session.manager()->IgnoredWhileSuspended() > 0, 20000);
        QCOMPARE(visibleEntries(), 1);
        session.setAwake(true);
        // The scan's next pass reports what is present, so the mouse arrives after the resume.
        QTRY_COMPARE_WITH_TIMEOUT(visibleEntries(), 2, 20000);
    }
};

QTEST_MAIN(AppWindowTest)
#include "app_window_qttest.moc"
