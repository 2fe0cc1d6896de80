// The profile control of a device page, driven through its control names as a user would: the
// list operations and their messages, the delayed combo selection on a fake clock, and the
// function tabs by device kind. Data lives in a temporary folder; no modal window opens.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <json/json.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/event_routes.h"
#include "protocol/usb_interface_record.h"
#include "platform/dispatcher.h"
#include "device/model/peripheral_devices.h"
#include "device/transport/usb_transport.h"
#include "device_profile_ui.h"
#include "emulator/virtual_bus.h"
#include "notifications.h"
#include "platform/data_paths.h"
#include "skin.h"

using qm::shell::CDeviceProfileUI;

namespace {

// Returns a null value when the file cannot be opened or parsed, so a broken or missing file makes
// the later field comparisons fail instead of throwing.
Json::Value readJson(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &value, &errors))
        return Json::Value();
    return value;
}

// Truncates and writes the bytes as given; binary mode keeps line endings unchanged, so a test
// controls the exact file content.
void writeText(const QString& path, const std::string& text) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
}

// Counts the profile loads the device reports.
class LoadCounter final : public qm::DeviceObserver {
public:
    // Only ProfileLoaded is counted; every other change the device reports is ignored.
    void OnDeviceChange(qm::CTessarinUSBDevice&, qm::DeviceChange change) override {
        if (change == qm::DeviceChange::ProfileLoaded)
            ++loads;
    }
    int loads = 0;
};

}  // namespace

// Each test function (and each data row) gets a fresh temporary folder and device context from
// init(), torn down in cleanup(). Device work runs on the loop dispatcher, whose time comes from
// the shared fake clock, so delayed work happens only when a test advances the clock and calls
// runDue().
class DeviceProfileUiTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the profile control, which is built on the page's
    // widget and the device, goes first, then the page, then the device.
    struct DevicePage {
        std::unique_ptr<qm::CTessarinUSBDevice> device;
        std::unique_ptr<QWidget> page;
        std::unique_ptr<CDeviceProfileUI> profiles;
    };

    std::unique_ptr<QTemporaryDir> m_Data;
    // Declared before m_Loop and m_Bus because both take the clock in their initializers;
    // declaration order makes it exist first.
    qm::FakeClock m_Clock;
    qm::LoopDispatcher m_Loop{m_Clock};
    // The bus gets default options except the clock, so its timing follows the same fake clock as
    // the loop.
    qm::emu::VirtualBus m_Bus{qm::emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    // Built in init() on the temporary folder and reset in cleanup() before that folder is
    // deleted.
    std::unique_ptr<qm::DeviceContext> m_Context;
    // Filled by the ask service in call order, so a test can check both how many messages appeared
    // and which.
    std::vector<std::string> m_Asked;  // every message shown
    // Returned by ask; 1 is taken as confirmation, as the reset test shows, and 0 as declining.
    int m_Answer = 1;                  // what the user answers
    // An empty value acts as a cancelled dialog.
    QString m_OpenFile;                // what the open dialog returns
    QString m_SaveFile;                // what the save dialog returns
    QString m_Suggested;               // the name the save dialog was offered

    // A page of the kind's layout with its profile control, wired as the main window does.
    DevicePage makePage(int kind, const char* deviceName, const char* layout) {
        // Builds the device for the kind on the shared context, binds it to a record of that kind,
        // then loads the layout and attaches the profile control to its "DeviceProfileItem"
        // widget.
        DevicePage made;
        made.device = qm::createDevice(static_cast<std::uint16_t>(kind), *m_Context);
        made.device->SetDeviceName(deviceName);
        qm::UsbInterfaceRecord record;
        record.Kind = static_cast<std::uint16_t>(kind);
        made.device->BindSlot(record);
        made.device->SetLightConfigName("velto_light");
        made.device->InitPage();
        // Loaded without a parent so the unique_ptr alone owns the page.
        made.page.reset(qm::shell::loadLayout(QString::fromLatin1(layout), nullptr));
        Q_ASSERT(made.page != nullptr);
        CDeviceProfileUI::Services services;
        // The int argument is ignored; every question gets m_Answer.
        services.ask = [this](const std::string& key, int) {
            m_Asked.push_back(key);
            return m_Answer;
        };
        // Marks each translated text, so that a test sees which key a message came from.
        services.translate = [](const std::string& key) { return "{" + key + "} %s"; };
        // Returns m_OpenFile, so setting it before a click chooses what the import reads; leaving
        // it empty cancels.
        services.files.openFile = [this] { return m_OpenFile; };
        // Records the suggested name so export tests can check it, then returns m_SaveFile as the
        // chosen path.
        services.files.saveFile = [this](const QString& suggested) {
            m_Suggested = suggested;
            return m_SaveFile;
        };
        made.profiles = std::make_unique<CDeviceProfileUI>(
            made.page->findChild<QWidget*>(QStringLiteral("DeviceProfileItem")), *made.device,
            m_Loop, services);
        CDeviceProfileUI* control = made.profiles.get();
        // Each notification from the page's widgets is mapped through routeEvent using its type
        // and the sender's object name; only found routes reach the control, so button clicks in
        // the tests take the same path as in the main window.
        qm::shell::connectNotifications(
            made.page.get(), [control](const QString& type, QObject* sender) {
                const qm::app::RoutedEvent routed =
                    qm::app::routeEvent(type.toStdString(), sender->objectName().toStdString());
                if (routed.found)
                    control->RunRoute(routed.target, sender);
            });
        // The combo and name edit are filled, and function page 1 is shown, before any test looks
        // at the page.
        made.profiles->LoadProfileList();
        made.profiles->ShowFunctionPage(1);
        return made;
    }
    DevicePage keyboard() { return makePage(qm::DEVICE_KEYBOARD, "keyboard", "keyboarddevice.ui"); }

    static void click(const DevicePage& page, const char* name) {
        auto* button = page.page->findChild<QAbstractButton*>(QString::fromLatin1(name));
        QVERIFY2(button != nullptr, name);
        // click() emits the button's signals, which reach the control through the notifications
        // wired in makePage.
        button->click();
    }
    static QComboBox* combo(const DevicePage& page) {
        return page.page->findChild<QComboBox*>(QStringLiteral("device_profile_combo"));
    }
    static QLineEdit* nameEdit(const DevicePage& page) {
        return page.page->findChild<QLineEdit*>(QStringLiteral("device_profile_name_edit"));
    }
    // A pick in the combo, as the user makes it.
    static void pick(const DevicePage& page, int index) {
        // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction,
        // so the helper emits it to look like a real pick.
        combo(page)->setCurrentIndex(index);
        emit combo(page)->activated(index);
    }
    static QStringList shownNames(const DevicePage& page) {
        QStringList names;
        for (int i = 0; i < combo(page)->count(); ++i)
            names.append(combo(page)->itemText(i));
        return names;
    }
    // The combo and the name edit show exactly what the list holds.
    static void expectShowsList(const DevicePage& page) {
        // Compares the combo's texts, its current index and the name edit against the device's
        // list; names.value() yields an empty string when the selected index is out of range.
        const qm::ProfileList& list = page.device->Profiles();
        QStringList names;
        for (const qm::ProfileEntry& entry : list.Profiles())
            names.append(QString::fromStdString(entry.name));
        QCOMPARE(shownNames(page), names);
        QCOMPARE(combo(page)->currentIndex(), list.GetSelectedIndex());
        QCOMPARE(nameEdit(page)->text(), names.value(list.GetSelectedIndex()));
    }
    QString profileFile(const DevicePage& page, int index) const {
        // The path comes from the device's list, so an index must be read before an operation that
        // removes it.
        return QString::fromStdString(page.device->Profiles().GetProfileFilePath(index));
    }

private slots:
    void init() {
        // A new folder each time, so no profile files carry over between tests or data rows.
        m_Data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_Data->isValid());
        // Device work runs inline: each step is driven from this thread.
        m_Context = std::make_unique<qm::DeviceContext>(
            qm::DeviceContext{m_Bus, m_Loop, m_Clock, qm::defaultDataFolder(),
                              m_Data->path().toStdString() + "/", qm::DeviceWorkMode::Inline});
        // The dialog and message state is reset here because the same test object runs every test
        // function.
        m_Asked.clear();
        m_Answer = 1;
        m_OpenFile.clear();
        m_SaveFile.clear();
        m_Suggested.clear();
    }
    void cleanup() {
        // Pending delayed work runs while the context and folder still exist; the context is
        // released before the folder it points to is deleted.
        m_Loop.runDue();
        m_Context.reset();
        m_Data.reset();
    }

    void addCopyDelete() {
        DevicePage page = keyboard();
        // A new page starts with one profile, "profile1", and shows it selected.
        expectShowsList(page);
        QCOMPARE(shownNames(page), QStringList{"profile1"});

        // Add appends "profile2", and copy appends a copy of the still-selected "profile1", so
        // both new entries follow in that order.
        click(page, "device_add_btn");
        click(page, "device_copy_btn");
        // Adding and copying keep the active profile.
        QCOMPARE(shownNames(page), (QStringList{"profile1", "profile2", "profile1 copy"}));
        expectShowsList(page);

        // Deleting the active profile makes its neighbour active on the device at once.
        page.profiles->SelectProfile(2);
        // The path is read before the delete because index 2 refers to nothing afterwards.
        const QString deleted = profileFile(page, 2);
        click(page, "device_sub_btn");
        QCOMPARE(shownNames(page), (QStringList{"profile1", "profile2"}));
        // With index 2 removed from three entries, the selection moves to index 1, and the
        // device's loaded profile path follows it at once.
        QCOMPARE(page.device->Profiles().GetSelectedIndex(), 1);
        QCOMPARE(QString::fromStdString(page.device->ProfileData().GetProfilePath()),
                 profileFile(page, 1));
        QVERIFY(!QFile::exists(deleted));
        expectShowsList(page);

        // The last profile stays.
        click(page, "device_sub_btn");
        // Two deletes from two entries leave one: the second click finds only the last profile and
        // changes nothing.
        click(page, "device_sub_btn");
        QCOMPARE(shownNames(page), QStringList{"profile1"});
        // Neither deleting nor refusing to delete the last profile asks the user anything.
        QVERIFY(m_Asked.empty());
    }

    // Each row gives the typed name, the message key expected (empty when none), and the name
    // expected on show afterwards; the rename always applies to "profile1", which stays selected
    // after the add.
    void rename_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("new name") << "Main"
                                  << ""
                                  << "Main";
        QTest::newRow("own name, other case") << "PROFILE1"
                                              << ""
                                              << "PROFILE1";
        // "Profile2" differs from the other entry only in case and is still refused, so names are
        // compared without case.
        QTest::newRow("another's name, other case") << "Profile2"
                                                    << "message_text_5"
                                                    << "profile1";
        QTest::newRow("blank") << "   "
                               << "message_text_25"
                               << "profile1";
        // With an empty name, the test checks only that no message appears.
        QTest::newRow("empty does nothing") << ""
                                            << ""
                                            << "";
    }
    void rename() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, shownName);
        DevicePage page = keyboard();
        click(page, "device_add_btn");
        nameEdit(page)->setText(name);
        click(page, "device_profile_edit_save_btn");
        // At most one message: none for an accepted or empty name, one for a refused one.
        QCOMPARE(m_Asked.size(), std::size_t(message.isEmpty() ? 0 : 1));
        if (!message.isEmpty())
            QCOMPARE(QString::fromStdString(m_Asked[0]), message);
        if (name.isEmpty())
            return;
        // Refused names leave list and file as they were; the edit shows the list again.
        QCOMPARE(shownNames(page).value(0), shownName);
        // The name in the profile's file must match what is shown, whether the rename was accepted
        // or refused.
        QCOMPARE(readJson(profileFile(page, 0))["profilename"].asString(), shownName.toStdString());
        expectShowsList(page);
    }

    void importAndExport() {
        DevicePage page = keyboard();
        // An upper-case extension is a profile file too; the name comes from the file name.
        const QString imported = m_Data->filePath("Pad.JSON");
        // The content's "profilename" is "X", yet the list shows "Pad", so the name is taken from
        // the file name without its extension.
        writeText(imported, R"({"Device": [{"LightInfo": {"Light": 1}}],
                                "profilename": "X", "profileUUID": "2020_01_01_00_00_00_000"})");
        m_OpenFile = imported;
        click(page, "device_import_btn");
        QCOMPARE(shownNames(page), (QStringList{"profile1", "Pad"}));
        QVERIFY(m_Asked.empty());
        // The imported settings reach the new profile's file, here Light 1 from the source.
        QCOMPARE(readJson(profileFile(page, 1))["Device"][0]["LightInfo"]["Light"].asInt(), 1);

        // A file that is no profile is refused, and the user is told.
        const QString garbage = m_Data->filePath("notes.json");
        writeText(garbage, "not json {");
        m_OpenFile = garbage;
        click(page, "device_import_btn");
        QCOMPARE(shownNames(page), (QStringList{"profile1", "Pad"}));
        QCOMPARE(m_Asked.size(), std::size_t(1));
        // The message carries the chosen file's name through the %s the translate service leaves
        // in.
        QVERIFY(m_Asked[0].find("notes.json") != std::string::npos);

        // Cancelled dialogs do nothing.
        m_OpenFile.clear();
        click(page, "device_import_btn");
        click(page, "device_export_btn");
        QCOMPARE(shownNames(page).size(), 2);
        QCOMPARE(m_Asked.size(), std::size_t(1));

        // Export writes the selected profile's file unchanged.
        m_SaveFile = m_Data->filePath("out.json");
        click(page, "device_export_btn");
        // The suggestion is the selected profile's name plus ".json".
        QCOMPARE(m_Suggested, QStringLiteral("profile1.json"));
        QCOMPARE(readJson(m_SaveFile), readJson(profileFile(page, 0)));
        QCOMPARE(m_Asked.size(), std::size_t(1));
    }

    // A failed operation is told in the user's language with its file put in, never with the
    // English detail meant for traces.
    void failuresAreTranslatedWithTheirFile_data() {
        // Each row either writes the content to "chosen.json" and imports it, or, with empty
        // content, exports onto that name.
        QTest::addColumn<QString>("content");  // of the file imported; empty: export instead
        QTest::addColumn<QString>("key");
        QTest::newRow("not JSON") << "not json {"
                                  << "profile_import_not_json_text";
        QTest::newRow("no Device") << R"({"profilename": "x"})"
                                   << "profile_import_not_profile_text";
        // One byte over 1 MiB of spaces, so the size check applies before any parsing.
        QTest::newRow("too large")
            << QString(1024 * 1024 + 1, ' ') << "profile_import_too_large_text";
        QTest::newRow("export not written") << ""
                                            << "profile_cannot_write_text";
    }
    void failuresAreTranslatedWithTheirFile() {
        QFETCH(QString, content);
        QFETCH(QString, key);
        DevicePage page = keyboard();
        QString file = m_Data->filePath("chosen.json");
        if (content.isEmpty()) {
            // A folder named like the target makes writing the export fail.
            QVERIFY(QDir(m_Data->path()).mkdir("chosen.json"));  // a folder takes the name
            m_SaveFile = file;
            click(page, "device_export_btn");
        } else {
            writeText(file, content.toStdString());
            m_OpenFile = file;
            click(page, "device_import_btn");
        }
        // Exactly one message, made of the marked key and the full file path, with nothing else
        // added.
        QCOMPARE(m_Asked,
                 std::vector<std::string>{"{" + key.toStdString() + "} " + file.toStdString()});
        // Neither failure adds a profile.
        QCOMPARE(shownNames(page), QStringList{"profile1"});
    }

    void reset_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("confirmed") << 1;
        QTest::newRow("declined") << 0;
    }
    // Adds "profile2", selects it, changes its Light value to 77 on disk, then presses reset and
    // answers as the data row says.
    void reset() {
        QFETCH(int, answer);
        DevicePage page = keyboard();
        click(page, "device_add_btn");
        page.profiles->SelectProfile(1);
        const QString file = profileFile(page, 1);
        Json::Value changed = readJson(file);
        // Non-const operator[] creates the nested members if they are missing, so the path exists
        // after this line.
        changed["Device"][0]["LightInfo"]["Light"] = 77;
        std::ostringstream text;
        text << changed;
        writeText(file, text.str());

        m_Answer = answer;
        click(page, "device_reset_btn");
        // Reset always asks before acting, whatever the answer.
        QCOMPARE(m_Asked, std::vector<std::string>{"message_text_22"});
        const Json::Value after = readJson(file);
        const Json::Value factory = readJson(QString::fromStdString(
            page.device->DefaultProfileFile()))["Device"][0]["LightInfo"]["Light"];
        // Confirmed: Light holds the factory file's value; declined: the 77 written above stays.
        QCOMPARE(after["Device"][0]["LightInfo"]["Light"], answer == 1 ? factory : Json::Value(77));
        // The profile keeps its name and id either way.
        QCOMPARE(after["profilename"].asString(), std::string("profile2"));
        // The profile file is named after its profileUUID with the ".Json" extension, and reset
        // keeps that id.
        QCOMPARE(QString::fromStdString(after["profileUUID"].asString()) + ".Json",
                 QFileInfo(file).fileName());
        expectShowsList(page);
    }

    void quickSelectionsLoadTheLastOnly() {
        DevicePage page = keyboard();
        // Four profiles in all, so indexes 1 to 3 can be picked.
        for (int i = 0; i < 3; ++i)
            QVERIFY(page.device->Profiles().AddProfile().ok());
        page.profiles->Refresh();
        // Loads from the set-up run before the counter is attached, so only loads caused by the
        // picks are counted.
        m_Loop.runDue();  // the loads of the set-up
        LoadCounter counter;
        page.device->AddObserver(&counter);

        for (int index : {1, 2, 3}) {
            pick(page, index);
            m_Clock.advance(std::chrono::milliseconds(300));
            // 300 ms after each pick no load has run, so kSelectDelay is longer than 300 ms and
            // each pick starts the wait again.
            m_Loop.runDue();
            // A refresh meanwhile (the device reporting something) keeps the pick on show.
            page.profiles->Refresh();
        }
        QCOMPARE(counter.loads, 0);
        QCOMPARE(combo(page)->currentIndex(), 3);
        // Only after a full kSelectDelay from the last pick does the single load of index 3
        // happen; picks 1 and 2 never load.
        m_Clock.advance(CDeviceProfileUI::kSelectDelay);
        m_Loop.runDue();
        QCOMPARE(counter.loads, 1);
        QCOMPARE(page.device->Profiles().GetSelectedIndex(), 3);
        QCOMPARE(QString::fromStdString(page.device->ProfileData().GetProfilePath()),
                 profileFile(page, 3));
        expectShowsList(page);

        // An operation right after a pick acts on the picked profile.
        pick(page, 1);
        // Copying with no time elapsed copies "profile2", index 1, so the pending pick is applied
        // before the operation and nothing stays pending afterwards.
        click(page, "device_copy_btn");
        QCOMPARE(shownNames(page).last(), QStringLiteral("profile2 copy"));
        QCOMPARE(page.device->Profiles().GetSelectedIndex(), 1);
        QVERIFY(!page.profiles->SelectionPending());
        page.device->RemoveObserver(&counter);
    }

    // Qt reports a pick of the profile already shown: nothing is loaded again, so edits not yet
    // saved stay.
    void rePickingTheShownProfileLoadsNothing() {
        DevicePage page = keyboard();
        QVERIFY(page.device->Profiles().AddProfile().ok());
        page.profiles->Refresh();
        m_Loop.runDue();
        LoadCounter counter;
        page.device->AddObserver(&counter);

        // Index 0 is already shown, so its pick, even after the full delay, loads nothing.
        pick(page, 0);
        m_Clock.advance(CDeviceProfileUI::kSelectDelay);
        m_Loop.runDue();
        QCOMPARE(counter.loads, 0);
        pick(page, 1);
        m_Clock.advance(CDeviceProfileUI::kSelectDelay);
        m_Loop.runDue();
        QCOMPARE(counter.loads, 1);
        QCOMPARE(page.device->Profiles().GetSelectedIndex(), 1);
        page.device->RemoveObserver(&counter);
    }

    // "default_btn" puts the factory settings into the active profile on every kind, attached
    // or not; a kind with nothing to write to the peripheral yet reports no failure for that.
    void restoreDefaultsOnEveryKind_data() {
        // Mouse, mousepad and headset pages, one mouse also attached, so restore works with and
        // without a peripheral.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("connection");  // plugged in and opened; empty: not attached
        QTest::newRow("mouse") << 2 << "mouse"
                               << "mousedevice.ui"
                               << "";
        QTest::newRow("mouse attached") << 2 << "mouse"
                                        << "mousedevice.ui"
                                        << "mouse";
        QTest::newRow("mousepad") << 3 << "MousePad"
                                  << "mousepaddevice.ui"
                                  << "";
        QTest::newRow("headset") << 7 << "HD"
                                 << "hs6533device.ui"
                                 << "";
    }
    void restoreDefaultsOnEveryKind() {
        QFETCH(int, kind);
        QFETCH(QString, deviceName);
        QFETCH(QString, layout);
        QFETCH(QString, connection);
        DevicePage page =
            makePage(kind, deviceName.toLatin1().constData(), layout.toLatin1().constData());
        if (!connection.isEmpty()) {
            const std::string name = connection.toStdString();
            // Plugs an emulated peripheral and opens its command interface in cable mode; 0 means
            // the open succeeded.
            QVERIFY(m_Bus.plug(name));
            QCOMPARE(page.device->Transport().OpenCommandInterface(
                         qm::emu::VirtualBus::commandPath(name), qm::kModeCable),
                     0);
        }
        click(page, "device_add_btn");
        // Adds "profile2", selects it and writes Light 77 into its file, as in the reset test.
        page.profiles->SelectProfile(1);
        const QString file = profileFile(page, 1);
        Json::Value changed = readJson(file);
        changed["Device"][0]["LightInfo"]["Light"] = 77;
        std::ostringstream text;
        text << changed;
        writeText(file, text.str());
        // The changed file is loaded before the counter is attached, so only the load from the
        // restore is counted.
        page.device->LoadProfile();
        LoadCounter counter;
        page.device->AddObserver(&counter);

        // The delayed device work runs with runDue(); the answer is still 1 from init(), which
        // confirms.
        click(page, "default_btn");
        m_Loop.runDue();
        QCOMPARE(m_Asked, std::vector<std::string>{"message_text_22"});
        const Json::Value after = readJson(file);
        // Only the device section is compared with the factory file; the name and id in the
        // profile stay its own.
        QCOMPARE(after["Device"][0],
                 readJson(QString::fromStdString(page.device->DefaultProfileFile()))["Device"][0]);
        QCOMPARE(after["profilename"].asString(), std::string("profile2"));
        QVERIFY(counter.loads > 0);  // the page shows the factory settings
        page.device->RemoveObserver(&counter);
        // The attached device is detached before the page goes away.
        if (!connection.isEmpty())
            page.device->Detach();
    }

    void menuToggles() {
        DevicePage page = keyboard();
        // The menu starts closed, and each click of the spread button flips it.
        QVERIFY(!page.profiles->IsProfileMenuVisible());
        click(page, "profile_fun_spread_btn");
        QVERIFY(page.profiles->IsProfileMenuVisible());
        click(page, "profile_fun_spread_btn");
        QVERIFY(!page.profiles->IsProfileMenuVisible());
    }

    // Per kind: tabs not hidden, the tab to click, the expected page of "device_function_switch",
    // and that of "device_key_function_switch", with -1 when the layout has none.
    void tabsByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("shownTabs");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("keyFunction");
        const QStringList keyboardTabs{"deng_Op_tab", "key_Op_tab", "macro_Op_tab",
                                       "system_Op_tab"};
        // Mouse pages show the keyboard's four tabs plus the cursor tab.
        const QStringList mouseTabs = keyboardTabs + QStringList{"cursor_Op_tab"};
        QTest::newRow("keyboard") << 1 << "keyboard"
                                  << "keyboarddevice.ui" << keyboardTabs << "key_Op_tab" << 0 << 1;
        QTest::newRow("keyboard receiver")
            << 9 << "keyboard"
            << "keyboarddevice.ui" << keyboardTabs << "system_Op_tab" << 3 << 0;
        QTest::newRow("mouse") << 2 << "mouse"
                               << "mousedevice.ui" << mouseTabs << "cursor_Op_tab" << 2 << 0;
        QTest::newRow("mouse receiver")
            << 6 << "mouse"
            << "mousedevice.ui" << mouseTabs << "macro_Op_tab" << 1 << 0;
        QTest::newRow("mousepad") << 3 << "MousePad"
                                  << "mousepaddevice.ui" << QStringList{"deng_Op_tab"}
                                  << "deng_Op_tab" << 0 << -1;
        QTest::newRow("headset") << 7 << "HD"
                                 << "hs6533device.ui"
                                 << QStringList{"deng_Op_tab", "6533_voice_Op_tab", "magic_Op_tab",
                                                "Virtual7.1_Op_tab"}
                                 << "magic_Op_tab" << 0 << 2;
    }
    void tabsByKind() {
        QFETCH(int, kind);
        QFETCH(QString, deviceName);
        QFETCH(QString, layout);
        QFETCH(QStringList, shownTabs);
        QFETCH(QString, clicked);
        QFETCH(int, function);
        QFETCH(int, keyFunction);
        DevicePage page =
            makePage(kind, deviceName.toLatin1().constData(), layout.toLatin1().constData());
        QStringList shown;
        QStringList checked;
        // findChildren returns the tabs in creation order, which the expected lists follow.
        const auto tabs = page.page->findChildren<QAbstractButton*>();
        for (QAbstractButton* tab : tabs) {
            if (!tab->objectName().endsWith("_Op_tab"))
                continue;
            // isHidden() is used because the page is never shown, and isVisible() is false for
            // every widget of an unshown window.
            if (!tab->isHidden())
                shown.append(tab->objectName());
        }
        QCOMPARE(shown, shownTabs);

        click(page, clicked.toLatin1().constData());
        for (QAbstractButton* tab : tabs) {
            if (tab->objectName().endsWith("_Op_tab") && tab->isChecked())
                checked.append(tab->objectName());
        }
        // Clicking one tab leaves that tab as the only checked one.
        QCOMPARE(checked, QStringList{clicked});
        const auto* functions =
            page.page->findChild<QStackedWidget*>(QStringLiteral("device_function_switch"));
        QVERIFY(functions != nullptr);
        QCOMPARE(functions->currentIndex(), function);
        // The chosen page must exist in the stacked widget, not just match the number.
        QVERIFY(functions->currentIndex() < functions->count());
        const auto* keyFunctions =
            page.page->findChild<QStackedWidget*>(QStringLiteral("device_key_function_switch"));
        // -1 stands for a layout without the key function switch, as for the mousepad.
        QCOMPARE(keyFunctions != nullptr ? keyFunctions->currentIndex() : -1, keyFunction);

        // Selecting by program clears every other tab and raises no notification.
        page.profiles->SelectFunctionTab(0);
        for (QAbstractButton* tab : tabs)
            QVERIFY(!tab->objectName().endsWith("_Op_tab") || !tab->isChecked());
    }
};

// Builds the QApplication the widgets need and runs every private slot as a test; the moc include
// is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(DeviceProfileUiTest)
#include "device_profile_ui_qttest.moc"
