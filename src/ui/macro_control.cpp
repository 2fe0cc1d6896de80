/*
 * Edits macros: the page loads "MacroControl.ui" into a placeholder, lists the store's macros in
 * "macro_name_list" and shows the selected macro's events as row widgets in "macro_action_list".
 * Every edit (moves, deletes, menu inserts, pointer moves, recording) changes m_Actions and is
 * then written back by SaveMacro, which first reads the typed delays back from the rows. m_Showing
 * is raised while lists are rebuilt in code, so the row-change handlers neither reload the macro
 * nor overwrite the stored selection. The Delegate supplies translation, prompts, file picking,
 * deletion, a clock, input devices and change notices, and the code checks each of these before
 * using it.
 */
#include "macro_control.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "macro_input.h"
#include "macros/action_list.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "skin.h"

namespace qm::ui {
namespace {

using app::Route;
using macros::MacroEvent;
using macros::Placement;
using macros::TimeMode;

constexpr int kRowHeight = 30;
constexpr int kDelayHeight = 25;
// Delay edits accept up to six digits, and their validator also caps the value at
// macros::kMaxDelay.
constexpr int kDelayDigits = 6;
constexpr int kScrollDelayMs = 50;
// These are language keys passed to tell, or to the delete confirmation through ask.
constexpr const char* kConfirmDelete = "message_text_4";
constexpr const char* kNameTaken = "message_text_5";
constexpr const char* kSaveFailed = "macro_save_failed_text";
constexpr const char* kImportRefused = "macro_import_failed_text";
constexpr const char* kExportFailed = "macro_export_failed_text";

// The action menu: item names (the contract) and their language keys.
constexpr const char* kMouseItems[] = {
    "left_down",    "left_up",       "left_click", "middle_down", "middle_up",
    "middle_click", "right_down",    "right_up",   "right_click", "forward_down",
    "forward_up",   "forward_click", "back_down",  "back_up",     "back_click",
};
// A context-menu entry that starts recording at a placement; a timeMode of 0 takes Fixed or
// Recorded from the "macro_check_time" box, and any other value is cast straight to TimeMode.
struct RecordItem {
    const char* name;
    Placement placement;
    int timeMode;  // 0: as "macro_check_time" says
};
constexpr RecordItem kRecordItems[] = {
    {"redio_previous_record_time", Placement::Before, 0},
    {"redio_previous_constant_time", Placement::Before, 2},
    {"redio_previous_ignore_time", Placement::Before, 3},
    {"redio_later_record_time", Placement::After, 0},
    {"redio_later_constant_time", Placement::After, 2},
    {"redio_later_ignore_time", Placement::After, 3},
    {"macro_action_edit", Placement::Replace, 3},
};

// Indexed by direction 0 to 3 in InsertPointerMove. The four insert-move routes are turned into
// that index by their offset from MacroInsertMoveLeft, so this order must match the route order.
constexpr const char* kMoveEdits[] = {"mouse_x_left_edit", "mouse_x_right_edit", "mouse_y_up_edit",
                                      "mouse_y_down_edit"};

// A style class the skin's rules select ([class="..."]); the widget takes its new look at once.
void setStyleClass(QWidget* widget, const QString& name) {
    // Returning early when the class is already set avoids a needless re-polish.
    if (widget->property("class").toString() == name)
        return;
    widget->setProperty("class", name);
    // Style sheets do not re-check property selectors on their own, so unpolish then polish forces
    // the new class rules to apply.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// For example, "left_click" becomes "macro_menu_left_click_text".
QString menuTextKey(const char* item) {
    return QStringLiteral("macro_menu_%1_text").arg(QString::fromLatin1(item));
}

}  // namespace

template <typename T>
T* CMacroControlUI::find(const char* name) const {
    // Returns null when the layout failed to load or the child is missing, and callers must allow
    // for that.
    return m_Root != nullptr ? m_Root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// With a null placeholder or a layout that fails to load, m_Root stays null and every later find
// returns null.
CMacroControlUI::CMacroControlUI(QWidget* placeholder, std::string folder, Delegate delegate)
    : m_Store(std::move(folder)),
      m_Delegate(std::move(delegate)),
      m_Connections(std::make_unique<QObject>()) {
    if (placeholder == nullptr)
        return;
    m_Root = shell::loadLayout(QStringLiteral("MacroControl.ui"), placeholder);
    if (m_Root == nullptr)
        return;
    // Reuses the placeholder's box layout if it has one, or creates a vertical one, and removes
    // its margins so the page fills it.
    auto* box = qobject_cast<QBoxLayout*>(placeholder->layout());
    if (box == nullptr)
        box = new QVBoxLayout(placeholder);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_Root);

    // All connections use m_Connections as their context, so they are cut when it is destroyed and
    // the lambdas that capture this never run on a dead page.
    QObject* owner = m_Connections.get();
    if (auto* names = find<QListWidget>("macro_name_list")) {
        // Ignored while m_Showing is set, so clearing or refilling the list in code does not
        // trigger a reload.
        QObject::connect(names, &QListWidget::currentRowChanged, owner, [this] {
            if (!m_Showing)
                LoadSelectedMacro();
        });
    }
    if (auto* actions = find<QListWidget>("macro_action_list")) {
        // Keeps m_Actions.selected, which recording and row redraws work from, in step with the
        // user's row choice.
        QObject::connect(actions, &QListWidget::currentRowChanged, owner, [this](int row) {
            if (!m_Showing)
                m_Actions.selected = row;
        });
        actions->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(actions, &QWidget::customContextMenuRequested, owner,
                         [this](const QPoint& at) { openActionMenu(at); });
    }
    for (const char* name : kMoveEdits) {
        if (auto* edit = find<QLineEdit>(name)) {
            // Move distances are limited to 0 to 65535, and an empty edit starts at "10".
            edit->setValidator(new QIntValidator(0, 65535, edit));
            if (edit->text().isEmpty())
                edit->setText(QStringLiteral("10"));
        }
    }
    if (auto* fixed = find<QLineEdit>("macro_fixed_time_edit")) {
        // Shows the recorder's current fixed delay; readFixedDelay later clamps whatever is typed
        // to kMaxDelay.
        fixed->setValidator(new QIntValidator(0, 9999999, fixed));
        fixed->setText(QString::number(m_Recorder.fixedDelay()));
    }
    // The page starts in the idle look, with the edit areas disabled until a macro with a guid is
    // selected.
    recordingLook(false);
    showAreas(false);
}

CMacroControlUI::~CMacroControlUI() {
    // Stops input capture if it was ever created, so no sink calls back into a destroyed page.
    if (m_Input)
        m_Input->stop();
}

QString CMacroControlUI::text(const std::string& key) const {
    // Without a translate delegate the key itself is shown.
    return QString::fromStdString(m_Delegate.translate ? m_Delegate.translate(key) : key);
}

void CMacroControlUI::tell(const std::string& key) const {
    // Passes 0 as the second argument, while the delete confirmation passes 1 and waits for 1
    // back; without an ask delegate the key is only traced.
    if (m_Delegate.ask)
        m_Delegate.ask(key, 0);
    else
        tracef("macro page: %s", key.c_str());
}

void CMacroControlUI::ApplyTexts() {
    if (m_Root == nullptr)
        return;
    // Every child with a "textkey" property gets its translated text. The action rows are then
    // redrawn, because their labels also come from translations.
    for (QWidget* widget : m_Root->findChildren<QWidget*>()) {
        const QString key = widget->property("textkey").toString();
        if (key.isEmpty())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text(key.toStdString()));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text(key.toStdString()));
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            // The column heads show their text; the name edit shows it as its hint.
            edit->isReadOnly() ? edit->setText(text(key.toStdString()))
                               : edit->setPlaceholderText(text(key.toStdString()));
    }
    for (int row = 0; row < static_cast<int>(m_Actions.events.size()); ++row)
        showRow(row);
}

// Returns true for every macro route, even when that route does nothing, and returns false for
// others so the caller can route them elsewhere.
bool CMacroControlUI::RunRoute(Route route) {
    switch (route) {
        case Route::MacroRecordStart: {
            const auto* check = find<QAbstractButton>("macro_check_time");
            StartRecording(
                check != nullptr && check->isChecked() ? TimeMode::Fixed : TimeMode::Recorded,
                Placement::Append);
            return true;
        }
        case Route::MacroRecordStop:
            StopRecording();
            return true;
        case Route::MacroAdd:
            // AddMacro returns an empty name when the store refuses, and in that case no
            // names-changed notice is sent.
            if (!AddMacro().empty() && m_Delegate.namesChanged)
                m_Delegate.namesChanged();
            return true;
        case Route::MacroDelete:
            // With no ask delegate the macro is deleted without confirmation; with one, it is
            // deleted only when the answer is 1.
            if (SelectedMacro() >= 0 && (!m_Delegate.ask || m_Delegate.ask(kConfirmDelete, 1) == 1))
                DeleteMacro();
            return true;
        case Route::MacroRename: {
            // An index below 0 means no selection, no edit or a blank name, and these end
            // silently; an empty name with a valid index means the store refused, which is
            // reported as the name-taken text.
            const auto [name, index] = RenameMacro();
            if (index < 0)
                return true;
            if (name.empty())
                tell(kNameTaken);
            else if (m_Delegate.namesChanged)
                m_Delegate.namesChanged();
            return true;
        }
        case Route::MacroSave:
            SaveMacro();
            return true;
        case Route::MacroCancel:
            ReloadMacro();
            return true;
        case Route::MacroExport: {
            const int index = SelectedMacro();
            // pickFile is asked with true here and with false on import; an empty path ends the
            // route without a message.
            if (index < 0 || !m_Delegate.pickFile)
                return true;
            const QString path = m_Delegate.pickFile(true);
            if (path.isEmpty())
                return true;
            // Saves first, so the export holds the rows and typed delays as they are now on
            // screen.
            SaveMacro();
            if (m_Store.exportTo(static_cast<std::size_t>(index), path.toStdString()) !=
                macros::MacroResult::Done)
                tell(kExportFailed);
            return true;
        }
        case Route::MacroImport: {
            const QString path = m_Delegate.pickFile ? m_Delegate.pickFile(false) : QString();
            if (path.isEmpty())
                return true;
            std::size_t index = 0;
            // On success the store reports the new macro's position, and that row is selected
            // after the list reloads.
            if (m_Store.importFrom(path.toStdString(), &index) != macros::MacroResult::Done) {
                tell(kImportRefused);
                return true;
            }
            LoadMacroList();
            if (auto* names = find<QListWidget>("macro_name_list"))
                names->setCurrentRow(static_cast<int>(index));
            if (m_Delegate.namesChanged)
                m_Delegate.namesChanged();
            return true;
        }
        case Route::MacroStepUp:
            edited(macros::moveActionUp(m_Actions));
            return true;
        case Route::MacroStepDown:
            edited(macros::moveActionDown(m_Actions));
            return true;
        case Route::MacroStepTop:
            edited(macros::moveActionToTop(m_Actions));
            return true;
        case Route::MacroStepBottom:
            edited(macros::moveActionToBottom(m_Actions));
            return true;
        case Route::MacroStepDelete:
            edited(macros::deleteAction(m_Actions));
            return true;
        case Route::MacroStepDeleteAll:
            edited(macros::deleteAllActions(m_Actions));
            return true;
        case Route::MacroInsertMoveLeft:
        case Route::MacroInsertMoveRight:
        case Route::MacroInsertMoveUp:
        case Route::MacroInsertMoveDown:
            // For example, MacroInsertMoveUp gives offset 2, which reads "mouse_y_up_edit".
            InsertPointerMove(static_cast<int>(route) -
                              static_cast<int>(Route::MacroInsertMoveLeft));
            return true;
        case Route::MacroSelect:
            LoadSelectedMacro();
            return true;
        // Saving here is what reads typed delays back into the events and stores them.
        case Route::MacroDelay:
            SaveMacro();
            return true;
        default:
            return false;
    }
}

// Rebuilds the row widgets only when the list operation reports a change.
void CMacroControlUI::edited(bool changed) {
    if (changed)
        showActions();
    // Every such command saves, whether it changed anything or not.
    SaveMacro();
}

// ---- macros ----

void CMacroControlUI::LoadMacroList() {
    // m_Entries is a snapshot whose indices match the list rows, and SelectedMacro depends on
    // that.
    m_Entries = m_Store.list();
    auto* names = find<QListWidget>("macro_name_list");
    if (names == nullptr)
        return;
    // Handlers are suppressed during the refill, then one explicit load shows whatever row is
    // current, or nothing.
    m_Showing = true;
    names->clear();
    for (const macros::MacroEntry& entry : m_Entries) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.name), names);
        // Each item keeps its macro's guid under Qt::UserRole.
        item->setData(Qt::UserRole, QString::fromStdString(entry.guid));
        item->setSizeHint(QSize(0, kRowHeight));
    }
    m_Showing = false;
    LoadSelectedMacro();
}

// Returns -1 when there is no list, the list is empty, no row is current, or the row lies beyond
// m_Entries.
int CMacroControlUI::SelectedMacro() const {
    const auto* names = find<QListWidget>("macro_name_list");
    if (names == nullptr || names->count() == 0)
        return -1;
    const int row = names->currentRow();
    return row >= 0 && static_cast<std::size_t>(row) < m_Entries.size() ? row : -1;
}

void CMacroControlUI::showAreas(bool enabled) {
    for (const char* name : {"macro_action_layout", "mouse_move_layout", "macro_btn_export",
                             "macro_btn_name_sub", "macro_btn_name_edit"}) {
        if (auto* widget = find<QWidget>(name))
            widget->setEnabled(enabled);
    }
}

void CMacroControlUI::LoadSelectedMacro() {
    const int index = SelectedMacro();
    m_Actions = {};
    // An entry with an empty guid counts as not editable: the areas are disabled and no events
    // load, and SaveMacro refuses it too.
    if (index >= 0 && !m_Entries[static_cast<std::size_t>(index)].guid.empty()) {
        showAreas(true);
        m_Actions.events = m_Store.events(static_cast<std::size_t>(index));
    } else {
        showAreas(false);
    }
    showActions();
}

std::string CMacroControlUI::AddMacro() {
    std::size_t index = 0;
    if (m_Store.add({}, &index) != macros::MacroResult::Done)
        return {};  // at the limit: nothing happens
    LoadMacroList();
    // Setting the row fires the name-list handler, which loads the new macro.
    if (auto* names = find<QListWidget>("macro_name_list"))
        names->setCurrentRow(static_cast<int>(index));
    return m_Entries[index].name;
}

int CMacroControlUI::DeleteMacro() {
    const int index = SelectedMacro();
    if (index < 0)
        return -1;
    // A deleteMacro delegate takes the place of the store's remove when it is set.
    const bool removed =
        m_Delegate.deleteMacro
            ? m_Delegate.deleteMacro(static_cast<std::size_t>(index))
            : m_Store.remove(static_cast<std::size_t>(index)) == macros::MacroResult::Done;
    LoadMacroList();
    // After the list reloads, the first row is selected whether or not the removal succeeded.
    if (auto* names = find<QListWidget>("macro_name_list"); names != nullptr && names->count() > 0)
        names->setCurrentRow(0);
    if (removed && m_Delegate.namesChanged)
        m_Delegate.namesChanged();
    return removed ? index : -1;
}

std::pair<std::string, int> CMacroControlUI::RenameMacro() {
    const int index = SelectedMacro();
    auto* edit = find<QLineEdit>("macro_edit_macroname");
    if (index < 0 || edit == nullptr)
        return {{}, -1};
    // The emptiness check uses the trimmed text, but the store receives the text as typed.
    const std::string name = edit->text().trimmed().toStdString();
    if (name.empty())
        return {"IsEmpty", -1};
    if (m_Store.rename(static_cast<std::size_t>(index), edit->text().toStdString()) !=
        macros::MacroResult::Done)
        return {{}, index};
    // The name is read back from the store's list, so the entry and row show what the store kept.
    edit->clear();
    const std::string stored = m_Store.list()[static_cast<std::size_t>(index)].name;
    m_Entries[static_cast<std::size_t>(index)].name = stored;
    if (auto* names = find<QListWidget>("macro_name_list"))
        names->item(index)->setText(QString::fromStdString(stored));
    return {stored, index};
}

void CMacroControlUI::takeDelays() {
    auto* actions = find<QListWidget>("macro_action_list");
    if (actions == nullptr)
        return;
    // Walks only as far as the shorter of the widget rows and the events. This must run before
    // anything rebuilds the rows from m_Actions, or the typed delays are lost.
    for (int row = 0; row < actions->count() && row < static_cast<int>(m_Actions.events.size());
         ++row) {
        QWidget* line = actions->itemWidget(actions->item(row));
        auto* delay =
            line != nullptr ? line->findChild<QLineEdit*>(QStringLiteral("macro_delay")) : nullptr;
        if (delay == nullptr)
            continue;
        const std::string typed = delay->text().toStdString();
        const std::uint16_t value = macros::delayFromText(typed.c_str());
        m_Actions.events[static_cast<std::size_t>(row)].delay = value;
        delay->setText(QString::number(value));  // "" becomes "0", "007" becomes "7"
    }
}

// Returns false without a selected editable macro; a store refusal shows the save-failed text and
// also returns false.
bool CMacroControlUI::SaveMacro() {
    const int index = SelectedMacro();
    if (index < 0 || m_Entries[static_cast<std::size_t>(index)].guid.empty())
        return false;
    takeDelays();
    if (m_Store.setEvents(static_cast<std::size_t>(index), m_Actions.events) !=
        macros::MacroResult::Done) {
        tell(kSaveFailed);
        return false;
    }
    return true;
}

// Cancel drops unsaved edits in m_Actions by loading the events again from the store.
void CMacroControlUI::ReloadMacro() {
    LoadSelectedMacro();
}

// ---- action rows ----

void CMacroControlUI::showActions() {
    // Recreates every row widget, then reselects m_Actions.selected, which the suppressed handler
    // left unchanged.
    auto* actions = find<QListWidget>("macro_action_list");
    if (actions == nullptr)
        return;
    m_Showing = true;
    actions->clear();
    for (int row = 0; row < static_cast<int>(m_Actions.events.size()); ++row)
        insertRowWidget(row);
    m_Showing = false;
    selectRow(m_Actions.selected);
}

// The caller must make sure "macro_action_list" exists, because this method does not check it.
// Each row holds a name label, a state label and a delay edit.
void CMacroControlUI::insertRowWidget(int row) {
    auto* actions = find<QListWidget>("macro_action_list");
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(0, kRowHeight));
    actions->insertItem(row, item);
    auto* line = new QWidget();
    line->setObjectName(QStringLiteral("macro_action"));
    auto* box = new QHBoxLayout(line);
    box->setContentsMargins(4, 0, 4, 0);
    box->setSpacing(4);
    auto* name = new QLabel(line);
    name->setObjectName(QStringLiteral("macro_action_name"));
    auto* action = new QLabel(line);
    action->setObjectName(QStringLiteral("macro_action_state"));
    auto* delay = new QLineEdit(line);
    delay->setObjectName(QStringLiteral("macro_delay"));
    delay->setProperty("class", QStringLiteral("macro_label_text_style"));
    delay->setFixedHeight(kDelayHeight);
    delay->setMaxLength(kDelayDigits);
    // Limited to 0 through kMaxDelay and six characters; the "class" property lets the skin style
    // the edit.
    delay->setValidator(new QIntValidator(0, macros::kMaxDelay, delay));
    box->addWidget(name, 2);
    box->addWidget(action, 1);
    box->addWidget(delay, 1);
    // Leaving a delay edit saves it.
    QObject::connect(delay, &QLineEdit::editingFinished, m_Connections.get(),
                     [this] { SaveMacro(); });
    actions->setItemWidget(item, line);
    showRow(row);
}

void CMacroControlUI::showRow(int row) {
    auto* actions = find<QListWidget>("macro_action_list");
    // Rows outside both the widget list and the events are ignored; for example, showRow(-1) after
    // an insert at row 0 does nothing.
    if (actions == nullptr || row < 0 || row >= actions->count() ||
        row >= static_cast<int>(m_Actions.events.size()))
        return;
    const MacroEvent& event = m_Actions.events[static_cast<std::size_t>(row)];
    QWidget* line = actions->itemWidget(actions->item(row));
    const bool keyboard =
        event.type == macros::MacroType::Key || event.type == macros::MacroType::Modifier;
    const bool move =
        event.type == macros::MacroType::MoveX || event.type == macros::MacroType::MoveY;
    // Types 2 and 3 get an empty state column, like moves but without a number.
    const bool nameless = event.type == 2 || event.type == 3;
    if (auto* name = line->findChild<QLabel*>(QStringLiteral("macro_action_name"))) {
        const std::string_view id = macros::eventTextId(event);
        name->setText(id.empty() ? QString() : text(std::string(id)));
        setStyleClass(name, keyboard ? QStringLiteral("macro_label_keyboard_style")
                                     : QStringLiteral("macro_label_mouse_style"));
    }
    if (auto* action = line->findChild<QLabel*>(QStringLiteral("macro_action_state"))) {
        if (move || nameless) {
            setStyleClass(action, QStringLiteral("macro_label_text_style"));
            // Move rows show the event's button field as a number instead of a down or up state.
            action->setText(move ? QString::number(event.button) : QString());
        } else {
            setStyleClass(action, event.down ? QStringLiteral("macro_label_down_style")
                                             : QStringLiteral("macro_label_up_style"));
            action->setText(text(event.down ? "macro_action_down_text" : "macro_action_up_text"));
        }
    }
    if (auto* delay = line->findChild<QLineEdit*>(QStringLiteral("macro_delay")))
        delay->setText(QString::number(event.delay));
}

void CMacroControlUI::selectRow(int row) {
    auto* actions = find<QListWidget>("macro_action_list");
    if (actions == nullptr)
        return;
    m_Showing = true;
    // An out-of-range row clears the selection. m_Showing keeps the handler from writing -1 into
    // m_Actions.selected.
    actions->setCurrentRow(row >= 0 && row < actions->count() ? row : -1);
    m_Showing = false;
    // The list scrolls to the selected row once the rows are laid out.
    QTimer::singleShot(kScrollDelayMs, m_Connections.get(), [this] {
        auto* list = find<QListWidget>("macro_action_list");
        if (list != nullptr && list->currentItem() != nullptr)
            list->scrollToItem(list->currentItem());
    });
}

void CMacroControlUI::InsertPointerMove(int direction) {
    // Does nothing without a selected macro or when direction is outside 0 to 3.
    if (SelectedMacro() < 0 || direction < 0 || direction > 3)
        return;
    const auto* edit = find<QLineEdit>(kMoveEdits[direction]);
    // A missing or non-numeric edit gives a distance of 0.
    const int distance = edit != nullptr ? edit->text().toInt() : 0;
    takeDelays();
    // The new move takes the recorder's fixed delay, then edited(true) redraws the rows and saves.
    macros::insertAction(m_Actions, macros::pointerMoveEvent(direction, distance),
                         m_Recorder.fixedDelay());
    edited(true);
}

void CMacroControlUI::RunMenuItem(const QString& item) {
    const std::string name = item.toStdString();
    // Recording entries start a recording; any other name is looked up as a mouse item that
    // inserts one or more events.
    for (const RecordItem& record : kRecordItems) {
        if (name != record.name)
            continue;
        const auto* check = find<QAbstractButton>("macro_check_time");
        const TimeMode mode = record.timeMode != 0 ? static_cast<TimeMode>(record.timeMode)
                              : check != nullptr && check->isChecked() ? TimeMode::Fixed
                                                                       : TimeMode::Recorded;
        StartRecording(mode, record.placement);
        return;
    }
    const macros::MenuMouseEvents mouse = macros::mouseEventsForMenuItem(name);
    // Unknown names give a count of 0 and change nothing.
    if (mouse.count == 0 || SelectedMacro() < 0)
        return;
    takeDelays();
    for (int i = 0; i < mouse.count; ++i)
        macros::insertAction(m_Actions, mouse.events[i], m_Recorder.fixedDelay());
    edited(true);
}

void CMacroControlUI::openActionMenu(const QPoint& at) {
    auto* actions = find<QListWidget>("macro_action_list");
    // The menu is not offered while recording or when no macro is selected.
    if (actions == nullptr || SelectedMacro() < 0 || m_Recorder.recording())
        return;
    QMenu menu(actions);
    menu.setObjectName(QStringLiteral("macro_action_menu"));
    const auto add = [&](const char* name) {
        // Each action's objectName holds the item name, so the chosen action maps back in
        // RunMenuItem.
        QAction* action = menu.addAction(text(menuTextKey(name).toStdString()));
        action->setObjectName(QString::fromLatin1(name));
    };
    for (const char* name : kMouseItems)
        add(name);
    menu.addSeparator();
    for (const RecordItem& record : kRecordItems)
        add(record.name);
    // exec blocks until a choice is made and returns null when the menu is dismissed.
    if (QAction* chosen = menu.exec(actions->viewport()->mapToGlobal(at)))
        RunMenuItem(chosen->objectName());
}

// ---- recording ----

macros::MacroRecorder::Millis CMacroControlUI::now() const {
    // Uses the delegate's clock when one is given, otherwise the system clock, so tests can
    // control recorded timing.
    Clock& clock = m_Delegate.clock != nullptr ? *m_Delegate.clock : systemClock();
    return static_cast<macros::MacroRecorder::Millis>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
            .count());
}

// Clamps the typed value to kMaxDelay and writes it back when it differs, with the cursor at the
// end. For example, "0042" becomes 42 and the edit shows "42"; non-numeric text gives 0.
std::uint16_t CMacroControlUI::readFixedDelay() {
    auto* edit = find<QLineEdit>("macro_fixed_time_edit");
    if (edit == nullptr)
        return m_Recorder.fixedDelay();
    const std::uint64_t typed = edit->text().toULongLong();
    const auto value =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(typed, macros::kMaxDelay));
    if (edit->text() != QString::number(value)) {
        edit->setText(QString::number(value));
        edit->end(false);
    }
    return value;
}

void CMacroControlUI::StartRecording(TimeMode mode, Placement placement) {
    if (SelectedMacro() < 0)
        return;
    // Reads typed delays first, because recorded events redraw rows from m_Actions.
    takeDelays();
    const std::uint16_t fixed =
        mode == TimeMode::Fixed ? readFixedDelay() : m_Recorder.fixedDelay();
    m_Recorder.start(mode, placement, fixed, now());
    m_Placement = placement;
    // MacroInput is created once and reused. Each sink records the event count before the call, so
    // onRecorded can tell an insert from an in-place replacement.
    if (!m_Input) {
        MacroInput::Sinks sinks;
        sinks.key = [this](const macros::KeyInput& input) {
            const std::size_t before = m_Actions.events.size();
            onRecorded(m_Recorder.key(input, now(), m_Actions), before);
        };
        sinks.mouse = [this](const macros::MouseInput& input) {
            const std::size_t before = m_Actions.events.size();
            onRecorded(m_Recorder.mouse(input, now(), m_Actions), before);
        };
        m_Input = std::make_unique<MacroInput>(find<QWidget>("macro_btn_stopredio"),
                                               std::move(sinks), m_Delegate.openInputDevices);
    }
    m_Input->start();
    recordingLook(true);
    if (m_Delegate.recordingChanged)
        m_Delegate.recordingChanged(true);
}

void CMacroControlUI::StopRecording() {
    // Does nothing unless recording. It stops capture, restores the idle look, notifies the
    // delegate, then saves the recorded events.
    if (!m_Recorder.recording())
        return;
    m_Recorder.stop();
    if (m_Input)
        m_Input->stop();
    recordingLook(false);
    if (m_Delegate.recordingChanged)
        m_Delegate.recordingChanged(false);
    SaveMacro();
}

void CMacroControlUI::onRecorded(bool changed, std::size_t rowsBefore) {
    if (!changed)
        return;
    // An unchanged count means a key was replaced in place, so only the selected row is redrawn.
    if (m_Actions.events.size() == rowsBefore) {
        showRow(m_Actions.selected);  // a replaced key
        return;
    }
    // One row came in (the selection follows the row before it in the before mode); the row
    // above it may have taken the pause as its delay.
    const int at = m_Placement == Placement::Before ? m_Actions.selected - 1 : m_Actions.selected;
    // For example, in After mode with selected 3, a widget goes in at 3 and row 2 is redrawn; in
    // Before mode the widget goes in at 2 and row 1 is redrawn.
    auto* actions = find<QListWidget>("macro_action_list");
    // Rebuilds all rows when there is no list or the position does not fit the widgets.
    if (actions == nullptr || at < 0 || at > actions->count()) {
        showActions();
        return;
    }
    // Insertion can shift the current row, so the handler is suppressed until the selection is set
    // explicitly.
    m_Showing = true;
    insertRowWidget(at);
    m_Showing = false;
    showRow(at - 1);
    selectRow(m_Actions.selected);
}

void CMacroControlUI::recordingLook(bool recording) {
    // While recording, the name tab and action list ignore the mouse, the edit tabs are disabled,
    // and the start and stop buttons trade places.
    for (const char* name : {"macro_name_tab", "macro_action_list"}) {
        if (auto* widget = find<QWidget>(name))
            widget->setAttribute(Qt::WA_TransparentForMouseEvents, recording);
    }
    for (const char* name : {"macro_tab_macroaction_edit", "macro_tab_macrodelay_edit"}) {
        if (auto* widget = find<QWidget>(name))
            widget->setEnabled(!recording);
    }
    if (auto* start = find<QWidget>("macro_btn_starredio"))
        start->setVisible(!recording);
    if (auto* stop = find<QWidget>("macro_btn_stopredio"))
        stop->setVisible(recording);
}

}  // namespace qm::ui
