// CMainWnd: the main window. It draws the device manager's model (selector entries, power
// displays, pages, "No_device_Link"), turns every user action on a named control into one
// notification routed through the event routing table, and lives in the tray when closed.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/event_routes.h"
#include "app/game_lighting.h"
#include "app/languages.h"
#include "app/music_status.h"
#include "app/skin_change.h"
#include "device/model/device_manager.h"
#include "device_page.h"
#include "device_profile_ui.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;

namespace qm::shell {

class CSetWnd;

class CMainWnd final : public QWidget, public DeviceManagerObserver {
public:
    // manager, languages and timers (the dispatcher the devices use) must outlive the window.
    CMainWnd(DeviceManager& manager, app::Languages& languages, Dispatcher& timers);
    ~CMainWnd() override;

    // Every user action on a named control: routes {type, sender name} and runs its target.
    void Notify(const QString& type, QObject* sender);
    // Shows, restores and brings the window to the front (a second start, a peripheral arrival).
    void RaiseWindow();
    // Closes the open small windows and hides to the tray (quits when there is no tray): the
    // "closebtn" behaviour, and a tray click while the window shows.
    void CloseToTray();
    // The host lighting control state shown by "control_light_status".
    bool HostLightControl() const { return m_HostLightControl; }
    void SetHostLightControl(bool on);
    // Called with every change of the host lighting state.
    void SetHostLightListener(std::function<void(bool)> listener) {
        m_HostLightListener = std::move(listener);
    }
    // The settings window's OpenRGB SDK server switch: whether it runs, and turning it on or off
    // (false with why when it could not start).
    void SetSdkServerSwitch(std::function<bool()> isOn,
                            std::function<bool(bool on, std::string& why)> set) {
        m_SdkServerOn = std::move(isOn);
        m_SetSdkServer = std::move(set);
    }
    // Reloads every text from the current language.
    void ApplyTexts();
    // The user chose a language (an index of "Language.config"): stores the choice, switches and
    // reloads every text of the main window, its pages and its open child windows at once. False
    // when nothing changed.
    bool SetLanguage(int index);
    // Suspend (false) and resume (true): while asleep the device messages and game events are
    // ignored and the devices are told that the host does not drive their lighting.
    void SetAwake(bool awake);
    bool IsAwake() const { return m_Awake; }
    // A game lighting event from another program; ignored while asleep.
    void OnGameEvent(const std::string& name, std::uint32_t wparam, std::uint32_t lparam);
    // Shows a function tab (app::FunctionTab) of the current device's page, as its tab would.
    void ShowFunctionPage(int tab);
    bool HasTray() const { return m_Tray != nullptr; }
    // How many times the window was raised (for tests and traces).
    int RaiseCount() const { return m_RaiseCount; }
    // Shows the message of a language key (or a plain text) in the message box; buttonMode 0:
    // confirm only, 1: confirm and cancel. 1 when the user confirmed, else 0.
    int Ask(const std::string& textKey, int buttonMode);
    // Opens the settings window ("setbtn", the tray's settings entry), or brings it to the front.
    CSetWnd* OpenSettings();
    // The music's sound source as the capture program's watchdog found it (UI thread): no sound
    // server shows a one-line notice on the lighting page, a failed start a message once per run
    // of failures.
    void ReportMusicSource(app::MusicSource source);
    const app::MusicStatus& MusicSourceStatus() const { return m_MusicStatus; }
    // The update badge of "setbtn": cleared when the settings window found everything up to date.
    void SetUpdateBadge(bool shown);
    bool UpdateBadge() const;
    // Called when the window closes for good (the tray's "exit", or a close without a tray).
    void SetQuitFunction(std::function<void()> quit) { m_OnQuit = std::move(quit); }
    // Started minimized: the first scan pass leaves the window in the tray (minimized on the
    // task bar when there is no tray) instead of showing it.
    void SetStartMinimized(bool minimized) { m_StartMinimized = minimized; }

    void OnManagerChange(const ManagerChange& change) override;
    // What the window tells the user beyond its devices, as a language key: a peripheral that
    // cannot be opened (with the commands that install the udev rule), or the scan having
    // stopped; empty when there is nothing to tell.
    const std::string& Notice() const { return m_Notice; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct EntryWidgets {
        QWidget* entry = nullptr;                    // the "DeviceOption" layout
        QWidget* page = nullptr;                     // the device page in "device_switch"
        QWidget* power = nullptr;                    // the power display in "device_power_switch"
        std::unique_ptr<CDeviceProfileUI> profiles;  // the page's profile control
        std::unique_ptr<ui::DevicePage> controller;  // the page's own controls, when it has any
    };

    void buildLayout();
    void createTray();
    // Creates the widgets of entries the manager added since the last call.
    void addNewEntries();
    // Draws the manager's model state.
    void refresh();
    void updatePower(int entry, const PowerStatus& power);
    // Shows the notice in place of "no device", or in the notice strip while devices are shown.
    void showNotice();
    int entryOf(QObject* control) const;
    void runRoute(const app::RoutedEvent& routed, const QString& name, QObject* sender);
    // The entry of the current device, or -1.
    int currentEntry() const;
    void stopRecordings();
    void openSkinPicker();
    void closeSmallWindows();
    void openAbout();
    void pausePowerReads(bool pause);
    template <typename T>
    T* control(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }

    DeviceManager& m_Manager;
    app::Languages& m_Languages;
    Dispatcher& m_Timers;
    QWidget* m_Root = nullptr;
    QWidget* m_SelectorLayout = nullptr;
    QStackedWidget* m_DeviceSwitch = nullptr;
    QStackedWidget* m_PowerSwitch = nullptr;
    QWidget* m_NoDeviceLink = nullptr;
    QLabel* m_NoticeStrip = nullptr;
    std::string m_Notice;
    std::vector<EntryWidgets> m_Entries;
    QSystemTrayIcon* m_Tray = nullptr;
    QMenu* m_TrayMenu = nullptr;
    bool m_HostLightControl = true;
    bool m_Awake = true;
    bool m_BuildingEntries = false;
    std::function<void(bool)> m_HostLightListener;
    std::function<bool()> m_SdkServerOn;
    std::function<bool(bool, std::string&)> m_SetSdkServer;
    int m_RaiseCount = 0;
    bool m_Quitting = false;
    bool m_StartMinimized = false;
    std::function<void()> m_OnQuit;
    app::SkinChangeObserver m_SkinChanges;
    app::MusicStatus m_MusicStatus;
    // Game lighting events: a mode for five seconds, then back.
    std::unique_ptr<app::GameLighting> m_GameLighting;
    // Cleared first when the window goes: widgets torn down after this object (an edit losing
    // its focus) must not notify it.
    std::shared_ptr<bool> m_Notifying = std::make_shared<bool>(true);
};

}  // namespace qm::shell
