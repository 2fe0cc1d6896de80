// The lighting page of the virtual mouse and the virtual mousepad, driven through its control
// names as a user would: the mode list comes from the device's mode lists, choosing breathing
// writes the settings block with that mode's device code, and every mode shows exactly the
// controls of its row in the device's enable table.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/event_routes.h"
#include "app/languages.h"
#include "app/light_controls.h"
#include "device/model/peripheral_devices.h"
#include "device_page.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "notifications.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/mouse_settings_block.h"
#include "protocol/mousepad_settings_block.h"
#include "protocol/supported_interfaces.h"
#include "skin.h"

namespace {

// Breathing sits at position 2 in both devices' mode lists; initTestCase swaps the device code at
// this position with the one at position 7, so a written code can be told apart from the mode's
// index.
constexpr int kBreathing = 2;  // the same index on both devices

// Returns the command-role record of the given device kind from the supported-interface table; the
// result of find_if is dereferenced directly, so the table must hold such a record for every kind
// passed in.
const qm::UsbInterfaceRecord& commandSlot(std::uint16_t kind) {
    return *std::find_if(std::begin(qm::g_SupportedInterfaces), std::end(qm::g_SupportedInterfaces),
                         [kind](const qm::UsbInterfaceRecord& r) {
                             return r.Kind == kind && r.Role == qm::ROLE_COMMAND;
                         });
}

}  // namespace

class PeripheralLightTest : public QObject {
    Q_OBJECT

private:
    // Its subfolders become the XDG data, state and config roots in initTestCase, so anything the
    // app writes there lands inside this temporary folder.
    QTemporaryDir m_Home;
    // Made anew in init and dropped in cleanup, so the data one test saves is not read by the
    // next.
    std::unique_ptr<QTemporaryDir> m_Data;
    // A copy of the shipped default data with the codes at positions 2 and 7 swapped; it lives for
    // the whole test case and becomes the context's defaults path.
    QTemporaryDir m_Defaults;
    std::unique_ptr<qm::app::Languages> m_Languages;
    qm::FakeClock m_Clock;
    // Declared after m_Clock because members are built in declaration order and the loop takes a
    // reference to the clock; work only runs when a test calls runDue or runUntil.
    qm::LoopDispatcher m_Loop{m_Clock};
    std::unique_ptr<qm::emu::VirtualBus> m_Bus;
    std::unique_ptr<qm::DeviceContext> m_Context;
    // Only one of m_Mouse and m_Pad is set by plug in a test; modeLists, selectedMode and row
    // choose the device by whether m_Pad is set.
    std::unique_ptr<qm::CTessarinMouseDevice> m_Mouse;
    std::unique_ptr<qm::CTessarinMousePadDevice> m_Pad;
    std::unique_ptr<QWidget> m_Page;
    std::unique_ptr<qm::ui::DevicePage> m_Controller;
    // Collects every question the page asks; the stub always answers 1, and the tests expect this
    // to stay empty, so no step here may need a confirmation.
    std::vector<std::string> m_Asked;
    // The name given to plug, used later to find that device's firmware on the bus.
    std::string m_Name;

    template <typename T = QWidget>
    T* named(const char* name) {
        // On a miss it logs the name and returns null, so a failing dereference at the caller
        // already has the missing control named in the log.
        T* found = m_Page->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr)
            qWarning("no control %s", name);
        return found;
    }
    bool ownEnabled(const char* name) {
        // Reads the widget's own WA_Disabled flag instead of isEnabled(), which also turns false
        // when a parent is disabled, so each control is judged alone against its row of the enable
        // table.
        return named(name)->testAttribute(Qt::WA_Disabled) == false;
    }
    // isHidden reports the widget's own hidden state even though the page itself is never shown.
    bool shown(const char* name) { return !named(name)->isHidden(); }

    // Plugs the virtual device and builds its page as the app does.
    void plug(const char* name) {
        m_Name = name;
        QVERIFY(m_Bus->plug(name));
        // Only the exact name "mousepad" gives the pad's class, interface kind, type index and
        // layout file; any other name is built as a mouse.
        const bool pad = m_Name == "mousepad";
        qm::CTessarinUSBDevice* device = nullptr;
        if (pad) {
            m_Pad = std::make_unique<qm::CTessarinMousePadDevice>(*m_Context);
            device = m_Pad.get();
        } else {
            m_Mouse = std::make_unique<qm::CTessarinMouseDevice>(*m_Context);
            device = m_Mouse.get();
        }
        device->SetLedCount(15);
        device->SetDeviceName(name);
        device->BindSlot(commandSlot(pad ? qm::DEVICE_MOUSEPAD : qm::DEVICE_MOUSE));
        // Type index 1 for the mouse and 2 for the pad match the two lists of DefaultLightName
        // that initTestCase edits.
        device->SetDeviceTypeIndex(pad ? 2 : 1);
        device->SetLightConfigName("velto_light");
        device->SetHostLightControl(false);
        device->InitPage();
        // Opens the bus's command path for this device in cable mode; 0 is expected on success.
        QCOMPARE(device->Transport().OpenCommandInterface(qm::emu::VirtualBus::commandPath(name),
                                                          qm::kModeCable),
                 0);
        const qm::WorkTicket attached = device->OnAttached();
        // OnAttached only hands back a ticket; the loop is pumped until it is done, and a result
        // of 1 is required before the page is built.
        m_Loop.runUntil([&] { return attached.done(); });
        QCOMPARE(attached.result(), 1);

        // loadLayout gives a page with no parent; m_Page owns it, and cleanup drops it only after
        // the controller that drives it.
        m_Page.reset(qm::shell::loadLayout(
            pad ? QStringLiteral("mousepaddevice.ui") : QStringLiteral("mousedevice.ui"), nullptr));
        QVERIFY(m_Page != nullptr);
        qm::ui::PageServices services;
        // Translations go through the language chosen in initTestCase.
        services.translate = [this](const std::string& k) { return m_Languages->TranslateKey(k); };
        services.ask = [this](const std::string& text, int) {
            m_Asked.push_back(text);
            return 1;
        };
        services.timers = &m_Loop;
        m_Controller = qm::ui::createDevicePage(m_Page.get(), *device, services);
        QVERIFY(m_Controller != nullptr);
        // Each notification is routed by its type and the sender's object name; it runs only when
        // a route is found and a controller exists, so one arriving after cleanup resets the
        // controller is dropped.
        qm::shell::connectNotifications(m_Page.get(), [this](const QString& type, QObject* sender) {
            const qm::app::RoutedEvent routed =
                qm::app::routeEvent(type.toStdString(), sender->objectName().toStdString());
            if (routed.found && m_Controller)
                m_Controller->RunRoute(routed.target, routed.index, sender);
        });
        // Lets the work scheduled while the page was built finish before a test reads the page.
        m_Loop.runDue();
    }

    const qm::LightModeLists& modeLists() const {
        return m_Pad ? m_Pad->ModeLists() : m_Mouse->ModeLists();
    }
    int selectedMode() const {
        return m_Pad ? m_Pad->GetLightInfo().SelectItem : m_Mouse->GetLightInfo().SelectItem;
    }
    const qm::app::LightControlRow& row(int mode) const {
        return m_Pad ? qm::app::mousepadLightControls(mode) : qm::app::mouseLightControls(mode);
    }
    std::uint8_t deviceModeByte() {
        const std::size_t at = m_Pad ? qm::MousepadBlock::kMode : qm::MouseBlock::kMode;
        // Reads the mode byte of settings block 0 in the virtual firmware, so the check sees what
        // reached the device rather than the app's own state.
        return m_Bus->firmware(m_Name)->setting(0, at);
    }
    // Chooses a mode in the list as a user does.
    void pickMode(int mode) {
        auto* combo = named<QComboBox>("light_combo_modeSelect");
        // Looks the item up by its mode number because an item's position in the list need not
        // equal the mode it stands for.
        const int item = combo->findData(mode);
        QVERIFY2(item >= 0, qPrintable(QStringLiteral("mode %1 not offered").arg(mode)));
        combo->setCurrentIndex(item);
        // setCurrentIndex alone does not emit activated, which Qt sends only on a user's choice,
        // so the signal is emitted here by hand; runDue then lets the writes it schedules happen.
        emit combo->activated(item);
        m_Loop.runDue();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_Home.isValid());
        // The shipped data with the mouse's and the mousepad's codes of modes 2 and 7 swapped, so
        // that a mode's device code is not its index.
        QVERIFY(m_Defaults.isValid());
        const QDir shipped(QString::fromStdString(qm::defaultDataFolder()));
        // Copies every shipped file, since the context reads all defaults from this folder and not
        // only the light list.
        for (const QString& file : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(file), m_Defaults.filePath(file)));
        QFile lights(m_Defaults.filePath(QStringLiteral("default_light.json")));
        QVERIFY(lights.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(lights.readAll()).object();
        lights.close();
        // QJsonArray and QJsonObject hand out copies, so each level is edited as a copy and
        // written back in turn (modes, then lists, then root); without the write-backs the swap
        // would be lost.
        QJsonArray lists = root[QStringLiteral("DefaultLightName")].toArray();
        for (const int type : {1, 2}) {
            QJsonArray modes = lists[type].toArray();
            QJsonObject second = modes[kBreathing].toObject();
            QJsonObject seventh = modes[7].toObject();
            const QJsonValue code = second.value(QStringLiteral("value"));
            second.insert(QStringLiteral("value"), seventh.value(QStringLiteral("value")));
            seventh.insert(QStringLiteral("value"), code);
            modes[kBreathing] = second;
            modes[7] = seventh;
            lists[type] = modes;
        }
        root[QStringLiteral("DefaultLightName")] = lists;
        QVERIFY(lights.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lights.write(QJsonDocument(root).toJson());
        lights.close();
        // Set before the language list is built, so what is read or written afterwards goes under
        // the temporary home, one subfolder per variable.
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            qputenv(variable, m_Home.filePath(variable).toUtf8());
        m_Languages = std::make_unique<qm::app::Languages>(qm::app::Languages::Installed());
        // Picks en_US by its index in the installed list; if it is not installed, no language is
        // set and nothing fails here.
        for (std::size_t i = 0; i < m_Languages->list().size(); ++i) {
            if (m_Languages->list()[i].name == "en_US")
                QVERIFY(m_Languages->SetLanguage(static_cast<int>(i)));
        }
    }

    void init() {
        m_Data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_Data->isValid());
        m_Asked.clear();
        m_Bus = std::make_unique<qm::emu::VirtualBus>(
            qm::emu::VirtualBus::Options{{}, {{}, std::chrono::microseconds(0)}, &m_Clock});
        m_Context = std::make_unique<qm::DeviceContext>(
            qm::DeviceContext{*m_Bus, m_Loop, m_Clock, m_Defaults.path().toStdString() + "/",
                              m_Data->path().toStdString() + "/", qm::DeviceWorkMode::Inline});
    }
    // Torn down in dependency order: controller before its page, devices before the loop drains
    // their leftover work, then the context, the bus and the data folder they use.
    void cleanup() {
        m_Controller.reset();
        m_Page.reset();
        m_Mouse.reset();
        m_Pad.reset();
        m_Loop.runDue();
        m_Context.reset();
        m_Bus.reset();
        m_Data.reset();
    }

    // Runs breathingAndEveryModesRow once for each device row.
    void breathingAndEveryModesRow_data() {
        QTest::addColumn<QString>("device");
        QTest::newRow("mouse") << QStringLiteral("mouse");
        QTest::newRow("mousepad") << QStringLiteral("mousepad");
    }
    void breathingAndEveryModesRow() {
        QFETCH(QString, device);
        plug(device.toLatin1().constData());
        // A failed QVERIFY or QCOMPARE inside plug only returns from plug, so the test checks for
        // the failure and stops here.
        if (QTest::currentTestFailed())
            return;
        const std::vector<int> codes = modeLists().values();
        QVERIFY(static_cast<int>(codes.size()) > 7);
        // Code 7 at position 2 shows the swap made in initTestCase took effect.
        QCOMPARE(codes[kBreathing], 7);
        // The list offers the device's visible modes.
        auto* combo = named<QComboBox>("light_combo_modeSelect");
        const auto visible = std::count_if(modeLists().modes.begin(), modeLists().modes.end(),
                                           [](const qm::LightModeEntry& m) { return m.visible; });
        QVERIFY(combo->count() >= visible);

        // Breathing lands in the block as its device code, from another mode first so the byte
        // must change.
        pickMode(3);
        QCOMPARE(int{deviceModeByte()}, codes[3]);
        pickMode(kBreathing);
        QCOMPARE(selectedMode(), kBreathing);
        QCOMPARE(int{deviceModeByte()}, codes[kBreathing]);
        QVERIFY(m_Asked.empty());

        // Each offered mode is checked control by control against its row; speed has three states,
        // so it is checked both for being shown and for being enabled.
        for (int item = 0; item < combo->count(); ++item) {
            const int mode = combo->itemData(item).toInt();
            pickMode(mode);
            QCOMPARE(selectedMode(), mode);
            const qm::app::LightControlRow& r = row(mode);
            const QByteArray which = "mode " + QByteArray::number(mode);
            QVERIFY2(ownEnabled("deng_7color_check") == r.sevenColour, which);
            QVERIFY2(ownEnabled("deng_color_layout") == r.colour, which);
            QVERIFY2(ownEnabled("colorpallet_layout") == r.colour, which);
            QVERIFY2(ownEnabled("deng_light_layout") == r.brightness, which);
            QVERIFY2(shown("deng_speed_layout") == (r.speed != qm::app::Shown::Hidden), which);
            QVERIFY2(ownEnabled("deng_speed_layout") == (r.speed == qm::app::Shown::Enabled),
                     which);
            QVERIFY2(ownEnabled("deng_fx_layout") == r.direction, which);
            QVERIFY2(ownEnabled("light_color_layout") == r.colourLayout, which);
            QVERIFY2(shown("deng_same_mode") == r.sameModeAllowed, which);
            // The keyboard's own parts never show.
            QVERIFY2(!shown("lightcustom_layout"), which);
            QVERIFY2(!shown("light_combo_ZZCCmodeSelectLayout"), which);
            QVERIFY2(!shown("light_combo_AudiomodeSelectLayout"), which);
        }
        // Spot checks as a user sees them: static has no speed, the spectrum no colour, off
        // nothing but the mode.
        pickMode(3);
        // isEnabled here, unlike ownEnabled, also counts disabled parents, as a user would see the
        // control.
        QVERIFY(!named("deng_speed_layout")->isEnabled());
        QVERIFY(named("deng_color_layout")->isEnabled());
        pickMode(1);
        QVERIFY(!named("deng_color_layout")->isEnabled());
        QVERIFY(named("deng_fx_layout")->isEnabled());
        QVERIFY(m_Asked.empty());
    }

    // A colour edit and the direction reach the block too, and a change made on the device is
    // shown once the device tells the page.
    void colourAndDirectionReachTheMouse() {
        plug("mouse");
        if (QTest::currentTestFailed())
            return;
        pickMode(0);
        auto* red = named<QLineEdit>("deng_edit_R");
        // 300 is past the channel's range; after the edit is routed both the box and the
        // firmware's red byte read 255.
        red->setText(QStringLiteral("300"));
        QVERIFY(m_Controller->RunRoute(qm::app::Route::ColourChannelEdit, 0, red));
        m_Loop.runDue();
        QCOMPARE(red->text(), QStringLiteral("255"));
        QCOMPARE(int{m_Bus->firmware("mouse")->setting(0, qm::MouseBlock::kRed)}, 255);
        // Clicking the check runs its route through the notification hook set up in plug; Fx then
        // reads 1 both in the device's light info and in the firmware block.
        named<QAbstractButton>("deng_FXL_check")->click();
        m_Loop.runDue();
        QCOMPARE(int{m_Mouse->GetLightInfo().Fx}, 1);
        QCOMPARE(int{m_Bus->firmware("mouse")->setting(0, qm::MouseBlock::kFx)}, 1);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot; the moc
// include supplies the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(PeripheralLightTest)
#include "peripheral_light_qttest.moc"
