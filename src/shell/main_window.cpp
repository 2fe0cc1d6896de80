/*
 * The frameless main window is built from the skin's "main.ui". It holds a tray icon, a notice
 * strip, a column of device selector options, a stacked page per device and a stacked power
 * display. It observes the DeviceManager, and every manager change ends in refresh: refresh first
 * builds widgets for entries not yet built, then brings checks, icons, names and the shown page in
 * line with the manager. Clicks in the built layouts reach Notify through connectNotifications.
 * Notify maps the event type and object name to a route. runRoute handles the window, selector,
 * sync and profile routes itself and passes the others to the current device page's controller.
 * Texts come from each control's "textkey" property and are applied again on a language change.
 */
#include "main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWindow>

#include "about_window.h"
#include "app/function_page.h"
#include "desktop_settings.h"
#include "font_faces_qt.h"
#include "message_box.h"
#include "notifications.h"
#include "platform/data_paths.h"
#include "platform/input_events.h"
#include "platform/trace.h"
#include "power_display.h"
#include "set_window.h"
#include "skin.h"
#include "skin_frame.h"

namespace qm::shell {
namespace {

// The constructor resizes to this size and then centres the window on the primary screen's
// available area.
constexpr QSize kWindowSize{1000, 640};
// A left press whose y is below this starts a system move. For example, a press at y=30 drags the
// window, while one at y=60 goes on to QWidget.
constexpr int kTitleBarHeight = 48;
// The dynamic properties our layouts carry.
constexpr const char* kTextKey = "textkey";     // language key of the control's text
// This is set on both the selector option and the page of an entry, so entryOf finds the entry
// index from any control inside either by walking up its parents.
constexpr const char* kEntryIndex = "qmEntry";  // selector entry of a DeviceOption layout

// This is the default text of the no-device link; showNotice falls back to it whenever no notice
// applies or devices are present.
constexpr const char* kNoDeviceText = "no_device_text";
// A peripheral that cannot be opened: without the udev rule its hidraw nodes are root's only.
// The text names the rule file with "%s".
constexpr const char* kNoAccessNotice = "device_no_access_text";
// This notice is set on a failed scan and replaces any earlier notice, since OpenFailed only fills
// an empty one.
constexpr const char* kScanStoppedNotice = "device_scan_stopped_text";

// The language key of an entry's name: the kind's icon prefix and "device_name_text".
std::string entryNameKey(int kind, int variant) {
    // Kinds 1 and 9 share the keyboard key, 2 and 6 the mouse key, and 4 and 7 the headset key.
    // Only kind 3 looks at variant: 0 gives the hard mousepad and anything else the soft one.
    // Unlisted kinds fall to the "unknow" key, which entryIconStyle also relies on ending in
    // "device_name_text".
    switch (kind) {
        case 1:
        case 9:
            return "kb_device_name_text";
        case 2:
        case 6:
            return "ms_device_name_text";
        case 3:
            return variant == 0 ? "hard_mp_device_name_text" : "soft_mp_device_name_text";
        case 4:
        case 7:
            return "hd_device_name_text";
        case 5:
            return "hub_device_name_text";
        default:
            return "unknow_device_name_text";
    }
}

// The selector option's icons: the kind's silhouette, normal and selected, in the sync colours
// while the entry takes part in synchronised lighting.
QString entryIconStyle(int kind, int variant, bool synced) {
    std::string prefix = entryNameKey(kind, variant);
    // Dropping the shared suffix leaves the icon prefix. For example, "kb_device_name_text"
    // becomes "kb_", so a synced keyboard shows ".../device_ico/kb_device_synchro_normal.png" and
    // "...selected.png" when checked.
    prefix.resize(prefix.size() - std::string_view("device_name_text").size());
    const QString icons =
        skinFolder() + "common/device_ico/" + QString::fromStdString(prefix) + "device_";
    const QString state = synced ? QStringLiteral("synchro_") : QString();
    return QStringLiteral(
               "QRadioButton::indicator { width: 32px; height: 32px; image: url(%1%2normal.png); }"
               "QRadioButton::indicator:checked { image: url(%1%2selected.png); }")
        .arg(icons, state);
}

// Only buttons, labels and actions take text. A textkey on any other control type is silently left
// as it is.
void setControlText(QObject* control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* action = qobject_cast<QAction*>(control))
        action->setText(text);
}

// The icon is drawn at run time rather than loaded from the skin, so the tray and window icons
// exist even when the skin cannot be built. It is a red disc with a bold white "Q" on a 64×64
// transparent pixmap.
QIcon trayIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xE0, 0x3A, 0x3E));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(pixmap.rect().adjusted(2, 2, -2, -2));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pixmap);
}

}  // namespace

// The game lighting gets a function rather than a device, so it always acts on whichever device is
// current when an event comes in.
CMainWnd::CMainWnd(DeviceManager& manager, app::Languages& languages, Dispatcher& timers)
    : m_Manager(manager),
      m_Languages(languages),
      m_Timers(timers),
      m_GameLighting(std::make_unique<app::GameLighting>(
          timers, [this] { return m_Manager.CurrentDevice(); })) {
    setObjectName(QStringLiteral("MainWnd"));
    setWindowTitle(QStringLiteral("Quillmark"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowIcon(trayIcon());
    buildLayout();
    // A skin change is applied to m_Root, the tree built from "main.ui".
    m_SkinChanges.Subscribe(
        [this](const app::SkinChanged& change) { ApplySkinChange(m_Root, change); });
    createTray();
    // This runs after createTray so that the tray actions, which carry their own text keys, get
    // their texts too.
    ApplyTexts();
    // The window registers as an observer before the first refresh, so entries the manager already
    // holds are built by that refresh and later ones by OnManagerChange.
    m_Manager.AddObserver(this);
    refresh();
    resize(kWindowSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr)
        move(screen->availableGeometry().center() - rect().center());
}

// The shared flag is cleared first: notification callbacks that still hold a copy of it then
// return without touching the destroyed window.
CMainWnd::~CMainWnd() {
    *m_Notifying = false;
    m_Manager.RemoveObserver(this);
}

void CMainWnd::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Root = loadLayout(QStringLiteral("main.ui"), this);
    // A null root is replaced by an empty widget, so the rest of the set-up and every later
    // control lookup work on a tree that simply has no named controls.
    if (m_Root == nullptr)
        m_Root = new QWidget(this);  // a skin that cannot be built leaves an empty window
    layout->addWidget(m_Root);
    // The strip sits below the root and stays hidden until showNotice finds a notice while devices
    // are present.
    m_NoticeStrip = new QLabel(this);
    m_NoticeStrip->setObjectName(QStringLiteral("device_notice"));
    m_NoticeStrip->setWordWrap(true);
    m_NoticeStrip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_NoticeStrip->setContentsMargins(16, 8, 16, 8);
    m_NoticeStrip->hide();
    layout->addWidget(m_NoticeStrip);
    setStyleSheet(skinStyleSheet());
    m_SelectorLayout = control<QWidget>("device_select_layout");
    m_DeviceSwitch = control<QStackedWidget>("device_switch");
    m_PowerSwitch = control<QStackedWidget>("device_power_switch");
    m_NoDeviceLink = control<QWidget>("No_device_Link");
    // addNewEntries inserts options through a QBoxLayout, so a selector container without a layout
    // gets a vertical one here.
    if (m_SelectorLayout != nullptr && m_SelectorLayout->layout() == nullptr)
        new QVBoxLayout(m_SelectorLayout);
    // The restore button is hidden at the start; the Maximise and Restore routes swap it with
    // "maxbtn".
    if (auto* restore = control<QWidget>("restorebtn"))
        restore->hide();
    connectNotifications(m_Root,
                         [this, notifying = m_Notifying](const QString& type, QObject* sender) {
                             if (*notifying)
                                 Notify(type, sender);
                         });
}

// Without a system tray m_Tray stays null. In that case CloseToTray and closeEvent end the app
// instead of hiding it.
void CMainWnd::createTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;  // without a tray, closing the window quits
    m_TrayMenu = new QMenu(this);
    // The text keys come out as "setwnd_menu_text", "about_menu_text" and "exit_menu_text", and
    // the object name picks the action in the slot below.
    for (const char* name : {"setwnd_menu", "about_menu", "exit"}) {
        QAction* action = m_TrayMenu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty(kTextKey, name == std::string_view("exit")
                                          ? QStringLiteral("exit_menu_text")
                                          : QString::fromLatin1(name) + "_text");
        connect(action, &QAction::triggered, this, [this, action] {
            if (action->objectName() == "exit") {
                // m_Quitting makes closeEvent accept the close and run the quit hook rather than
                // hiding to the tray.
                m_Quitting = true;
                close();
            } else if (action->objectName() == "about_menu") {
                openAbout();
            } else if (action->objectName() == "setwnd_menu") {
                OpenSettings();
            } else {
                tracef("ui: menu %s not built yet", qPrintable(action->objectName()));
            }
        });
    }
    m_Tray = new QSystemTrayIcon(trayIcon(), this);
    m_Tray->setToolTip(QStringLiteral("Quillmark"));
    m_Tray->setContextMenu(m_TrayMenu);
    // Only a plain activation (Trigger) toggles the window. A shown, non-minimised window goes to
    // the tray; otherwise the window is raised.
    connect(m_Tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why != QSystemTrayIcon::Trigger)
                    return;
                if (isVisible() && !isMinimized())
                    CloseToTray();
                else
                    RaiseWindow();
            });
    m_Tray->show();
}

// All descendant widgets and the tray actions are gathered, and every control with a non-empty
// textkey gets that key's translation. The host-light button and the notice hold texts chosen by
// state rather than by a key, so they are set again by their own methods.
void CMainWnd::ApplyTexts() {
    QList<QObject*> controls;
    for (QWidget* widget : findChildren<QWidget*>())
        controls.append(widget);
    if (m_TrayMenu != nullptr) {
        for (QAction* action : m_TrayMenu->actions())
            controls.append(action);
    }
    for (QObject* control : controls) {
        const QString key = control->property(kTextKey).toString();
        if (!key.isEmpty())
            setControlText(control,
                           QString::fromStdString(m_Languages.TranslateKey(key.toStdString())));
    }
    SetHostLightControl(m_HostLightControl);
    showNotice();
}

// This returns false when the languages object rejects the index or the index is already shown.
// Only an actual change redoes the font and the texts.
bool CMainWnd::SetLanguage(int index) {
    const int previous = m_Languages.current();
    // Always the user's choice (the language menu, "quillmark-cli language"): it is stored even
    // when that language is already shown.
    if (!m_Languages.ChooseLanguage(index) || index == previous)
        return false;
    ApplyLanguageFont(previous, index);
    ApplyTexts();
    // The about, settings and skin picker windows are direct children of this window, so each one
    // is found and retranslated here.
    for (auto* about : findChildren<CAboutWnd*>(QString(), Qt::FindDirectChildrenOnly))
        about->ApplyTexts();
    for (auto* settings : findChildren<CSetWnd*>(QString(), Qt::FindDirectChildrenOnly))
        settings->ApplyTexts();
    for (auto* picker : findChildren<CSkinFrame*>(QString(), Qt::FindDirectChildrenOnly))
        picker->ApplyTexts();
    // Each page controller shows its device again, and refresh below renames the page headers,
    // which copy the selector names.
    for (EntryWidgets& widgets : m_Entries) {
        if (widgets.controller)
            widgets.controller->Refresh();
    }
    refresh();  // the page headers repeat the selector entries' names
    return true;
}

// Entries are only appended, so m_Entries[i] always belongs to manager entry i. This builds the
// entries from m_Entries.size() up to EntryCount: with 2 built and 4 in the manager, it builds
// indices 2 and 3.
void CMainWnd::addNewEntries() {
    // Building an entry may ask the user (a profile list that cannot be saved); the message
    // box's event loop may deliver manager changes, which must not build the entry again.
    if (m_BuildingEntries)
        return;
    m_BuildingEntries = true;
    // The scope guard clears the flag on every exit from this method, so a later refresh can build
    // entries again.
    const auto done = qScopeGuard([this] { m_BuildingEntries = false; });
    while (static_cast<int>(m_Entries.size()) < m_Manager.EntryCount()) {
        const int index = static_cast<int>(m_Entries.size());
        const SelectorEntry& model = m_Manager.Entry(index);
        EntryWidgets widgets;
        widgets.entry = loadLayout(QStringLiteral("DeviceOption.ui"), m_SelectorLayout);
        if (widgets.entry == nullptr)
            widgets.entry = new QWidget(m_SelectorLayout);
        widgets.entry->setProperty(kEntryIndex, index);
        // The option goes in at position index, keeping the options in manager order ahead of
        // anything else the skin's layout holds.
        if (auto* box =
                qobject_cast<QBoxLayout*>(m_SelectorLayout ? m_SelectorLayout->layout() : nullptr))
            box->insertWidget(index, widgets.entry);
        if (auto* name = widgets.entry->findChild<QLabel*>(QStringLiteral("device_select_name"))) {
            name->setProperty(kTextKey,
                              QString::fromStdString(entryNameKey(model.kind, model.variant)));
            // The name label gets this window as its event filter: releasing the mouse on it
            // clicks the entry's "device_select" option.
            name->installEventFilter(this);  // a click on the name selects the entry
        }
        widgets.page =
            loadLayout(layoutFileFor(QString::fromStdString(model.pageLayout)), m_DeviceSwitch);
        if (widgets.page == nullptr)
            widgets.page = new QWidget(m_DeviceSwitch);
        widgets.page->setProperty(kEntryIndex, index);
        CDeviceProfileUI::Services services;
        services.ask = [this](const std::string& key, int mode) { return Ask(key, mode); };
        services.translate = [this](const std::string& key) {
            return m_Languages.TranslateKey(key);
        };
        // The profile control is built in the page's "DeviceProfileItem" and loads its list before
        // the page's notifications are connected, as its constructor requires. LoadProfileList may
        // ask the user a question, which is why the re-entry guard above exists.
        widgets.profiles = std::make_unique<CDeviceProfileUI>(
            widgets.page->findChild<QWidget*>(QStringLiteral("DeviceProfileItem")), *model.device,
            m_Timers, services);
        widgets.profiles->LoadProfileList();
        widgets.profiles->ShowFunctionPage(app::kTabLighting);
        ui::PageServices pageServices;
        pageServices.translate = services.translate;
        pageServices.ask = services.ask;
        pageServices.timers = &m_Timers;
        // The page reads its function tab from this entry's profile control rather than keeping
        // one of its own.
        pageServices.functionPage = [profiles = widgets.profiles.get()] {
            return profiles->FunctionPage();
        };
        pageServices.syncAllowed = [this] { return m_Manager.SyncControlsVisible(); };
        pageServices.musicNotice = [this] { return m_MusicStatus.notice(); };
        // A recording also reads the input devices this user may read, keyboards held.
        pageServices.openInputDevices = [](InputEvents& devices) {
            return devices.openDevices("/dev/input", true);
        };
        // While a macro records, the device selection and the profile control stay as they are.
        pageServices.recordingChanged = [this, profiles = widgets.page->findChild<QWidget*>(
                                                   QStringLiteral("DeviceProfileItem"))](bool on) {
            if (m_SelectorLayout != nullptr)
                m_SelectorLayout->setEnabled(!on);
            if (profiles != nullptr)
                profiles->setEnabled(!on);
        };
        widgets.controller = ui::createDevicePage(widgets.page, *model.device, pageServices);
        if (m_DeviceSwitch != nullptr)
            m_DeviceSwitch->addWidget(widgets.page);
        // The power display goes into the power switch at the model's powerDisplayIndex, not at
        // the entry index. refresh then shows it through SelectedPowerDisplay.
        widgets.power = loadLayout(QStringLiteral("MpDevicePower.ui"), m_PowerSwitch);
        if (widgets.power == nullptr)
            widgets.power = new QWidget(m_PowerSwitch);
        if (m_PowerSwitch != nullptr)
            m_PowerSwitch->insertWidget(model.powerDisplayIndex, widgets.power);
        // Notifications are connected only after the profile control and the page controller
        // exist, so no routed event reaches a half-built entry.
        for (QWidget* built : {widgets.entry, widgets.page}) {
            connectNotifications(
                built, [this, notifying = m_Notifying](const QString& type, QObject* sender) {
                    if (*notifying)
                        Notify(type, sender);
                });
        }
        m_Entries.push_back(std::move(widgets));
        // Texts are applied after each entry so that its new labels, such as the option name, are
        // translated before the next one is built.
        ApplyTexts();
    }
}

void CMainWnd::refresh() {
    addNewEntries();
    const int selected = m_Manager.SelectedEntry();
    // The loop covers only entries that are both built and present in the manager, which guards
    // against a build left unfinished by the re-entry guard.
    const int entries = std::min(static_cast<int>(m_Entries.size()), m_Manager.EntryCount());
    for (int i = 0; i < entries; ++i) {
        const SelectorEntry& model = m_Manager.Entry(i);
        QWidget* entry = m_Entries[i].entry;
        entry->setVisible(model.visible);
        if (auto* option = entry->findChild<QAbstractButton*>(QStringLiteral("device_select"))) {
            // An option is checked only when its entry is selected and visible, so a hidden
            // selected entry shows no checked option.
            option->setChecked(i == selected && model.visible);
            const QString style = entryIconStyle(model.kind, model.variant, model.syncChecked);
            // The style sheet is set only when it differs, which avoids restyling every option on
            // each refresh.
            if (option->styleSheet() != style)
                option->setStyleSheet(style);
        }
        if (auto* sync =
                entry->findChild<QAbstractButton*>(QStringLiteral("synchro_device_select"))) {
            sync->setVisible(m_Manager.SyncControlsVisible());
            sync->setChecked(model.syncChecked);
        }
        QWidget* page = m_Entries[i].page;
        // The page header repeats the translated selector name. It falls back to the device's own
        // name when the option has no name label.
        if (auto* name = page->findChild<QLabel*>(QStringLiteral("device_name_label")))
            name->setText(
                entry->findChild<QLabel*>(QStringLiteral("device_select_name"))
                    ? entry->findChild<QLabel*>(QStringLiteral("device_select_name"))->text()
                    : QString::fromStdString(model.device->DeviceName()));
        // The page controllers follow their devices themselves; only the profile control needs
        // the manager's changes.
        if (m_Entries[i].profiles)
            m_Entries[i].profiles->Refresh();
    }
    const bool noDevice = m_Manager.NoDevice();
    if (m_NoDeviceLink != nullptr)
        m_NoDeviceLink->setVisible(noDevice);
    showNotice();
    // With no device or no valid selection, page 0 of the device switch is shown.
    if (m_DeviceSwitch != nullptr) {
        const bool shown =
            !noDevice && selected >= 0 && selected < static_cast<int>(m_Entries.size());
        m_DeviceSwitch->setCurrentIndex(shown ? m_DeviceSwitch->indexOf(m_Entries[selected].page)
                                              : 0);
    }
    if (m_PowerSwitch != nullptr) {
        m_PowerSwitch->setVisible(!noDevice && m_Manager.PowerContainerVisible());
        // With no device the power switch is hidden and set to index 0. Otherwise it shows the
        // manager's selected display, but only while the manager says the power container is
        // visible.
        m_PowerSwitch->setCurrentIndex(noDevice ? 0 : m_Manager.SelectedPowerDisplay());
    }
}

// "%s" in the translated notice is replaced by the shipped udev rule path. The notice appears in
// only one place: in the no-device link when no device is present, and in the strip otherwise. An
// empty notice keeps the link's default text and hides the strip.
void CMainWnd::showNotice() {
    QString text;
    if (!m_Notice.empty()) {
        text = QString::fromStdString(m_Languages.TranslateKey(m_Notice));
        text.replace(QStringLiteral("%s"),
                     QString::fromStdString(shippedDataFolder() + "udev/70-quillmark.rules"));
    }
    const bool noDevice = m_Manager.NoDevice();
    if (auto* label = qobject_cast<QLabel*>(m_NoDeviceLink)) {
        label->setText(noDevice && !text.isEmpty()
                           ? text
                           : QString::fromStdString(m_Languages.TranslateKey(kNoDeviceText)));
        label->setTextInteractionFlags(text.isEmpty() ? Qt::NoTextInteraction
                                                      : Qt::TextSelectableByMouse);
    }
    if (m_NoticeStrip != nullptr) {
        m_NoticeStrip->setText(text);
        m_NoticeStrip->setVisible(!noDevice && !text.isEmpty());
    }
}

// Out-of-range entries and entries without a power display are ignored. Mouse and mousepad groups
// get their own display kinds; every other group uses Other.
void CMainWnd::updatePower(int entry, const PowerStatus& power) {
    if (entry < 0 || entry >= static_cast<int>(m_Entries.size()))
        return;
    QWidget* display = m_Entries[entry].power;
    if (display == nullptr)
        return;
    const KindGroup group = kindGroup(m_Manager.Entry(entry).kind);
    showPowerStatus(*display, power,
                    group == KindGroup::Mouse      ? PowerDisplayKind::Mouse
                    : group == KindGroup::MousePad ? PowerDisplayKind::Mousepad
                                                   : PowerDisplayKind::Other,
                    [this](const std::string& key) { return m_Languages.TranslateKey(key); });
}

void CMainWnd::OnManagerChange(const ManagerChange& change) {
    switch (change.event) {
        case ManagerEvent::RaiseWindow:
            refresh();
            // Started minimized, the arrivals of the first pass and its end raise nothing.
            if (m_StartMinimized) {
                if (m_Manager.FirstPassDone()) {
                    m_StartMinimized = false;
                    if (!HasTray())
                        showMinimized();
                }
                break;
            }
            RaiseWindow();
            break;
        case ManagerEvent::PowerStatus:
            updatePower(change.entry, change.power);
            refresh();
            break;
        case ManagerEvent::OpenFailed:
            // Said once: every interface that cannot be opened has the same cure.
            if (m_Notice.empty())
                m_Notice = kNoAccessNotice;
            refresh();
            break;
        case ManagerEvent::Arrived:
            // Opened after all (the rule installed, the peripheral plugged in again).
            if (m_Notice == kNoAccessNotice)
                m_Notice.clear();
            refresh();
            break;
        case ManagerEvent::ScanFailed:
            trace("ui: the device scan stopped");
            m_Notice = kScanStoppedNotice;
            refresh();
            break;
        default:
            refresh();
            break;
    }
}

// This walks from the control up through its parents to the first one carrying kEntryIndex, and
// returns -1 when none does.
int CMainWnd::entryOf(QObject* control) const {
    for (QObject* at = control; at != nullptr; at = at->parent()) {
        const QVariant index = at->property(kEntryIndex);
        if (index.isValid())
            return index.toInt();
    }
    return -1;
}

void CMainWnd::Notify(const QString& type, QObject* sender) {
    const QString name = sender != nullptr ? sender->objectName() : QString();
    tracef("ui: %s %s", qPrintable(type), qPrintable(name));
    const app::RoutedEvent routed = app::routeEvent(type.toStdString(), name.toStdString());
    if (!routed.found)
        return;
    // Routes that act on a device are dropped when no device is current, so runRoute can assume a
    // current device for them.
    if (routed.actsOnDevice && m_Manager.CurrentDevice() == nullptr)
        return;
    runRoute(routed, name, sender);
}

void CMainWnd::runRoute(const app::RoutedEvent& routed, const QString& name, QObject* sender) {
    using app::Route;
    switch (routed.target) {
        case Route::CloseToTray:
            CloseToTray();
            break;
        case Route::HideWindow:
            hide();
            break;
        case Route::ToggleHostLighting:
            SetHostLightControl(!m_HostLightControl);
            break;
        case Route::Minimise:
            showMinimized();
            break;
        case Route::Maximise:
        // Maximising hides "maxbtn" and shows "restorebtn"; restoring does the reverse.
        case Route::Restore: {
            const bool maximise = routed.target == Route::Maximise;
            maximise ? showMaximized() : showNormal();
            if (auto* button = control<QWidget>("maxbtn"))
                button->setVisible(!maximise);
            if (auto* button = control<QWidget>("restorebtn"))
                button->setVisible(maximise);
            break;
        }
        case Route::SelectorEntrySelected: {
            const int entry = entryOf(sender);
            if (entry >= 0 && entry < m_Manager.EntryCount() && m_Manager.Entry(entry).visible)
                m_Manager.ShowEntry(entry, true, true);
            refresh();  // an option the user unchecked is checked again
            break;
        }
        // This cycles through the visible entries. For example, with visible {0,2,5} and 2
        // selected, at=1, Next picks (1+1)%3=2, giving 5, and Previous adds count-1, giving
        // (1+2)%3=0, which is 0. A selection that is not visible leaves at=3, which at%count turns
        // into 0.
        case Route::SelectorPrevious:
        case Route::SelectorNext: {
            std::vector<int> visible;
            for (int i = 0; i < m_Manager.EntryCount(); ++i) {
                if (m_Manager.Entry(i).visible)
                    visible.push_back(i);
            }
            if (visible.empty())
                break;
            const int count = static_cast<int>(visible.size());
            int at = 0;
            while (at < count && visible[at] != m_Manager.SelectedEntry())
                ++at;
            const int step = routed.target == Route::SelectorNext ? 1 : count - 1;
            m_Manager.ShowEntry(visible[(at % count + step) % count], true, true);
            break;
        }
        case Route::SyncLighting:
            // "deng_same_mode": every checked device follows the current one's effect.
            if (const int entry = currentEntry(); entry >= 0 && !m_Manager.Synchronise(entry))
                tracef("ui: the current lighting mode has no synchronised effect");
            refresh();
            break;
        case Route::SyncMembership: {
            const int entry = entryOf(sender);
            auto* check = qobject_cast<QAbstractButton*>(sender);
            if (entry >= 0 && check != nullptr)
                m_Manager.SetSyncChecked(entry, check->isChecked());
            refresh();
            break;
        }
        // These routes go to the current entry's profile control. The window refreshes only when
        // that control took the route.
        case Route::SetFunctionPage:
        case Route::ProfileAdd:
        case Route::ProfileDelete:
        case Route::ProfileCopy:
        case Route::ProfileImport:
        case Route::ProfileExport:
        case Route::ProfileReset:
        case Route::ProfileRename:
        case Route::ProfileMenuToggle:
        case Route::ProfileSelect:
        case Route::RestoreDefaults:
            if (const int entry = currentEntry();
                entry >= 0 && m_Entries[entry].profiles->RunRoute(routed.target, sender))
                refresh();
            break;
        case Route::OpenSkinPicker:
            openSkinPicker();
            break;
        case Route::OpenSettings:
            OpenSettings();
            break;
        case Route::OpenSystemDeviceSettings:
            // Only indices 0 and 1 are cast to DesktopSettings; any other index does nothing.
            if (routed.index == 0 || routed.index == 1)
                openDesktopSettings(static_cast<DesktopSettings>(routed.index));
            break;
        // When the current page has no controller, or its controller rejects the route, the event
        // is only traced.
        default: {
            // Everything else belongs to the controls of the current device's page.
            const int entry = currentEntry();
            ui::DevicePage* page = entry >= 0 ? m_Entries[entry].controller.get() : nullptr;
            if (page == nullptr || !page->RunRoute(routed.target, routed.index, sender))
                tracef("ui: %s (route %d, index %d) not built yet", qPrintable(name),
                       static_cast<int>(routed.target), routed.index);
            break;
        }
    }
}

// Every entry's controller is told to stop recording, not just the current one's.
void CMainWnd::stopRecordings() {
    // A recording never outlives the window being shown or the system being awake: its input
    // grabs end with it.
    for (EntryWidgets& entry : m_Entries) {
        if (entry.controller)
            entry.controller->StopRecording();
    }
}

// This matches the manager's current device by pointer, among entries that are both built and in
// the manager. It returns -1 when there is no current device or no match.
int CMainWnd::currentEntry() const {
    const CTessarinUSBDevice* current = m_Manager.CurrentDevice();
    const int entries = std::min(static_cast<int>(m_Entries.size()), m_Manager.EntryCount());
    for (int i = 0; current != nullptr && i < entries; ++i) {
        if (m_Manager.Entry(i).device.get() == current)
            return i;
    }
    return -1;
}

void CMainWnd::openSkinPicker() {
    CSkinFrame::Open(this, m_SkinChanges, m_Languages);
}

// The settings window is returned so callers can watch it; the hooks let it change the language,
// clear the badge and switch the SDK server through this window.
CSetWnd* CMainWnd::OpenSettings() {
    CSetWnd::Hooks hooks;
    hooks.chooseLanguage = [this](int index) { return SetLanguage(index); };
    hooks.clearUpdateBadge = [this] { SetUpdateBadge(false); };
    hooks.sdkServerOn = m_SdkServerOn;
    hooks.setSdkServer = m_SetSdkServer;
    return CSetWnd::Open(this, m_Languages, m_Timers, std::move(hooks));
}

// The pages are refreshed only when the music notice text changed. A non-empty message from report
// is shown with a confirm button only.
void CMainWnd::ReportMusicSource(app::MusicSource source) {
    const std::string before = m_MusicStatus.notice();
    const std::string message = m_MusicStatus.report(source);
    if (m_MusicStatus.notice() != before) {
        for (EntryWidgets& entry : m_Entries) {
            if (entry.controller)
                entry.controller->Refresh();
        }
    }
    if (!message.empty())
        Ask(message, 0);
}

// The property is set only when the value changes. The style sheet draws the badge from it, so the
// button is unpolished and polished again to redraw.
void CMainWnd::SetUpdateBadge(bool shown) {
    auto* button = control<QWidget>("setbtn");
    if (button == nullptr || button->property("updateBadge").toBool() == shown)
        return;
    button->setProperty("updateBadge", shown);
    // The style sheet draws the badge from the property: polish again to show the change.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

bool CMainWnd::UpdateBadge() const {
    const auto* button = control<QWidget>("setbtn");
    return button != nullptr && button->property("updateBadge").toBool();
}

void CMainWnd::openAbout() {
    CAboutWnd::Open(this, m_Languages, QStringLiteral(QM_VERSION));
}

// The text key is passed through unchanged, so a text that is already translated is shown as it
// is. The reply is the message box's return value.
int CMainWnd::Ask(const std::string& textKey, int buttonMode) {
    return ShowMessageBox(this, QStringLiteral("message_title_text"),
                          QString::fromStdString(textKey), 96, 0, buttonMode, m_Languages);
}

// The button's text and "hostLighting" property are set on every call, which lets ApplyTexts
// retranslate it with the current value. The manager and the listener are told only when the state
// actually changes.
void CMainWnd::SetHostLightControl(bool on) {
    const bool changed = on != m_HostLightControl;
    m_HostLightControl = on;
    if (auto* button = control<QAbstractButton>("control_light_status")) {
        button->setCheckable(false);
        button->setText(QString::fromStdString(
            m_Languages.TranslateKey(on ? "control_light_on_text" : "control_light_off_text")));
        button->setProperty("hostLighting", on);
    }
    if (!changed)
        return;
    m_Manager.SetHostLightControl(on);
    if (m_HostLightListener)
        m_HostLightListener(on);
}

// Repeated calls with the same state do nothing. Going to sleep stops recordings before the
// manager is suspended.
void CMainWnd::SetAwake(bool awake) {
    if (awake == m_Awake)
        return;
    m_Awake = awake;
    if (!awake)
        stopRecordings();
    // Asleep, nobody drives the lighting; awake again, the devices get the control state back.
    m_Manager.SetSuspended(!awake);
}

// Game events that arrive while asleep are dropped; otherwise the game lighting decides, and the
// result is only traced.
void CMainWnd::OnGameEvent(const std::string& name, std::uint32_t wparam, std::uint32_t lparam) {
    if (!m_Awake) {
        tracef("ui: game event %s while suspended; ignored", name.c_str());
        return;
    }
    const app::GameLighting::Outcome outcome = m_GameLighting->OnGameEvent(wparam, lparam);
    tracef("ui: game event %s (%u, %u): %s", name.c_str(), wparam, lparam,
           outcome == app::GameLighting::Outcome::Shown ? "shown" : "ignored");
}

// This is ignored when there is no current entry or the entry has no profile control.
void CMainWnd::ShowFunctionPage(int tab) {
    if (const int entry = currentEntry(); entry >= 0 && m_Entries[entry].profiles)
        m_Entries[entry].profiles->ShowFunctionPage(tab);
}

// Only mice and keyboards have their power reads paused or resumed.
void CMainWnd::pausePowerReads(bool pause) {
    for (KindGroup group : {KindGroup::Mouse, KindGroup::Keyboard}) {
        for (CTessarinUSBDevice* device : m_Manager.Devices(group))
            device->PausePowerReads(pause);
    }
}

// Raising resumes the power reads that CloseToTray paused, and refreshes the no-device link before
// the window is shown.
void CMainWnd::RaiseWindow() {
    ++m_RaiseCount;
    if (m_NoDeviceLink != nullptr)
        m_NoDeviceLink->setVisible(m_Manager.NoDevice());
    pausePowerReads(false);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// Every visible top-level child window is closed, whatever its type.
void CMainWnd::closeSmallWindows() {
    // The small windows (about, skin picker, message boxes, a page's own windows) are windows of
    // their own: hiding this one leaves them on screen without it.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->isWindow() && child->isVisible())
            child->close();
    }
}

// Without a tray, closing to the tray quits instead. With one, the window hides and the mouse and
// keyboard power reads pause until RaiseWindow.
void CMainWnd::CloseToTray() {
    closeSmallWindows();
    if (m_Tray == nullptr) {
        m_Quitting = true;
        close();
        return;
    }
    hide();
    pausePowerReads(true);
}

// Any hide, whether to the tray or through the HideWindow route, stops running recordings.
void CMainWnd::hideEvent(QHideEvent* event) {
    stopRecordings();
    QWidget::hideEvent(event);
}

// A close is accepted only when quitting or when there is no tray. In that case the tray icon is
// hidden first and then the quit hook runs.
void CMainWnd::closeEvent(QCloseEvent* event) {
    if (m_Quitting || m_Tray == nullptr) {
        event->accept();
        if (m_Tray != nullptr)
            m_Tray->hide();
        if (m_OnQuit)
            m_OnQuit();
        return;
    }
    event->ignore();  // the window manager's close hides to the tray as "closebtn" does
    CloseToTray();
}

// This filter is installed only on entry name labels. A mouse release clicks the "device_select"
// option of the label's parent and is consumed whenever the label has a parent, even if no option
// is found.
bool CMainWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (QWidget* entry = qobject_cast<QWidget*>(watched)->parentWidget()) {
            if (auto* option = entry->findChild<QAbstractButton*>(QStringLiteral("device_select")))
                option->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Passing the press to the window system means the frameless window is moved by the system rather
// than by tracking mouse moves here.
void CMainWnd::mousePressEvent(QMouseEvent* event) {
    // The frameless window moves by its title bar.
    if (event->button() == Qt::LeftButton && event->position().y() < kTitleBarHeight &&
        windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace qm::shell
