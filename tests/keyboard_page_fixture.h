// The keyboard's page on the in-process virtual keyboard, wired as the main window wires it, for
// the page's Qt tests: data in temporary folders, English captions, every message recorded in
// place of a modal window. A test class derives from it beside QObject and drives its slots.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/event_routes.h"
#include "app/languages.h"
#include "device/model/keyboard_device.h"
#include "device_page.h"
#include "device_profile_ui.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "keyboard_page.h"
#include "notifications.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"
#include "skin.h"

namespace qm::testing {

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

class KeyboardPageFixture {
protected:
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

    // Once for the test case: settings in the temporary home, captions in English.
    void setUpHome() {
        QVERIFY(m_Home.isValid());
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
        m_Languages = std::make_unique<qm::app::Languages>(qm::app::Languages::Installed());
        for (std::size_t i = 0; i < m_Languages->list().size(); ++i) {
            if (m_Languages->list()[i].name == "en_US")
                QVERIFY(m_Languages->SetLanguage(static_cast<int>(i)));
        }
    }

    // The virtual keyboard, attached. Device work runs inline, each step driven from the test's
    // thread; threaded, it runs on the keyboard's worker, as the program does, on a bus whose
    // answers take 1 ms of the gated clock.
    void attachKeyboard(bool threaded) {
        m_Data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_Data->isValid());
        m_Asked.clear();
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
    }

    // The page's layout and its profile bar; size: the page's size where one is given.
    void loadPage(QSize size = QSize()) {
        m_Page.reset(qm::shell::loadLayout(QStringLiteral("keyboarddevice.ui"), nullptr));
        QVERIFY(m_Page != nullptr);
        if (size.isValid())
            m_Page->resize(size);
        qm::shell::CDeviceProfileUI::Services profileServices;
        profileServices.ask = [this](const std::string& text, int) {
            m_Asked.push_back(text);
            return 1;
        };
        m_Profiles = std::make_unique<qm::shell::CDeviceProfileUI>(
            named("DeviceProfileItem"), *m_Keyboard, m_Loop, profileServices);
    }

    // What the main window gives every page; a test adds its own before openPage.
    qm::ui::PageServices pageServices() {
        qm::ui::PageServices services;
        services.translate = [this](const std::string& k) { return m_Languages->TranslateKey(k); };
        services.ask = [this](const std::string& text, int) {
            m_Asked.push_back(text);
            return 1;
        };
        services.timers = &m_Loop;
        services.functionPage = [this] { return m_Profiles->FunctionPage(); };
        return services;
    }

    // The page's controller, its notifications routed as the main window routes them.
    void openPage(const qm::ui::PageServices& services) {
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

    // The page on the virtual keyboard, ready for a test; addServices: what the test's page
    // needs beyond what every page gets.
    void setUpPage(bool threaded, QSize size = QSize(),
                   const std::function<void(qm::ui::PageServices&)>& addServices = {}) {
        attachKeyboard(threaded);
        if (QTest::currentTestFailed())
            return;
        loadPage(size);
        if (QTest::currentTestFailed())
            return;
        qm::ui::PageServices services = pageServices();
        if (addServices)
            addServices(services);
        openPage(services);
    }

    void tearDown() {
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
};

}  // namespace qm::testing
