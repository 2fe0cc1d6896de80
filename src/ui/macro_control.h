// The macro editor page ("MacroControlItem" of a keyboard or mouse page): the device's macros in
// "macro_name_list", the events of the selected one in "macro_action_list" with their delays,
// the commands on them (add, delete, rename, save, cancel, export, import, moves, deletions,
// pointer moves and mouse buttons from the action menu) and recording (MacroRecorder over
// MacroInput). It works on the macro files of the device's data folder; what concerns the
// device (the key references a deleted macro leaves, the names the key page offers) goes through
// its delegate.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/event_routes.h"
#include "macros/macro_recorder.h"
#include "macros/macro_store.h"

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QMenu;
class QWidget;

namespace qm {
class Clock;
class InputEvents;
}  // namespace qm

namespace qm::ui {

class MacroInput;

class CMacroControlUI final {
public:
    struct Delegate {
        std::function<std::string(const std::string& key)> translate;
        // A message (language key); buttonMode 1 asks: 1 when the user confirmed.
        std::function<int(const std::string& textKey, int buttonMode)> ask;
        // Deletes macro index with its key references fixed in every profile; null: the store's
        // own delete. Returns true when the macro was removed.
        std::function<bool(std::size_t index)> deleteMacro;
        // The macro names changed (added, renamed, imported, deleted).
        std::function<void()> namesChanged;
        // A recording started (true) or ended (false): the rest of the window is locked meanwhile.
        std::function<void(bool recording)> recordingChanged;
        // The file export writes (save true) or import reads; empty when the user cancelled.
        std::function<QString(bool save)> pickFile;
        // The recording's time; null: the system's steady clock.
        Clock* clock = nullptr;
        // Opens the input devices to record from besides the window; null: none.
        std::function<int(InputEvents& devices)> openInputDevices;
    };

    // Builds "MacroControl.ui" into placeholder; folder: the device's data folder.
    CMacroControlUI(QWidget* placeholder, std::string folder, Delegate delegate);
    ~CMacroControlUI();
    CMacroControlUI(const CMacroControlUI&) = delete;
    CMacroControlUI& operator=(const CMacroControlUI&) = delete;

    // A routed event of the page's controls; false for other routes.
    bool RunRoute(app::Route route);
    void ApplyTexts();

    // ---- the editor's operations ----
    void LoadMacroList();
    int SelectedMacro() const;
    void LoadSelectedMacro();
    // The new macro's name; empty at the limit.
    std::string AddMacro();
    int DeleteMacro();
    // The name ("IsEmpty" for a blank entry, empty for a name in use) and the index (-1 when none).
    std::pair<std::string, int> RenameMacro();
    bool SaveMacro();
    void ReloadMacro();
    // The action menu's items: the mouse buttons and the recording entries ("redio_*",
    // "macro_action_edit").
    void RunMenuItem(const QString& item);
    void InsertPointerMove(int direction);

    // ---- recording ----
    void StartRecording(macros::TimeMode mode, macros::Placement placement);
    // Ends the recording and its input (every grab), then saves; nothing when not recording.
    void StopRecording();
    bool Recording() const { return m_Recorder.recording(); }

    // The action list as shown.
    const macros::ActionList& Actions() const { return m_Actions; }
    QWidget* root() const { return m_Root; }

private:
    template <typename T>
    T* find(const char* name) const;
    QString text(const std::string& key) const;
    void showAreas(bool enabled);
    // The action rows from m_Actions, all of them or one.
    void showActions();
    void showRow(int row);
    void insertRowWidget(int row);
    void selectRow(int row);
    void takeDelays();
    void onRecorded(bool changed, std::size_t rowsBefore);
    void recordingLook(bool recording);
    std::uint16_t readFixedDelay();
    macros::MacroRecorder::Millis now() const;
    void openActionMenu(const QPoint& at);
    void tell(const std::string& key) const;
    // After a command marked "then save".
    void edited(bool changed);

    QPointer<QWidget> m_Root;
    macros::MacroStore m_Store;
    Delegate m_Delegate;
    std::vector<macros::MacroEntry> m_Entries;
    macros::ActionList m_Actions;
    macros::MacroRecorder m_Recorder;
    macros::Placement m_Placement = macros::Placement::Append;
    std::unique_ptr<MacroInput> m_Input;
    std::unique_ptr<QObject> m_Connections;  // owner of the page's own connections
    bool m_Showing = false;                  // rows are being rebuilt: selection changes are ours
};

}  // namespace qm::ui
