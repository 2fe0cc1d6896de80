/*
 * Builds "KeySetControl.ui" into a placeholder and moves a KeyPageControls between the model and
 * the widgets in both directions. Construction caches the named widgets and stores each combo
 * item's language key so ApplyTexts can translate again for any language. It also tags the
 * function combo's items with category numbers, drops the categories the device lacks, and fills
 * the table-driven combos. ShowControls writes values with signals blocked, and ReadControls reads
 * them back on top of a copy of the current controls. runKeyEditRoute filters the page's edit
 * routes and hands each one to the model, storing the key when its code changed.
 */
#include "key_set_control.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <span>

#include "keys/key_function_tables.h"
#include "skin.h"

namespace qm::ui {
namespace {

using keys::KeyPageControls;

// Combo items keep the language key of their text in this role (Qt::UserRole holds the
// function combo's category).
constexpr int kTextKeyRole = Qt::UserRole + 1;
// ShowControls checks the option whose index equals modifierOption; ReadControls returns the last
// checked index, or Unselected when none is checked.
constexpr int kModifierOptions = 5;  // "key_ComBox_check_" 0-4

QString text(const keys::TranslateFn& translate, const QString& key) {
    return QString::fromStdString(keys::Translated(translate, key.toStdString()));
}

// Each item first shows its raw textId, which is also kept in kTextKeyRole for ApplyTexts to
// translate. The item index equals the table row, so rowOf and selectRow work in table rows.
void fillFromTable(QComboBox* combo, std::span<const keys::FunctionRow> rows) {
    if (combo == nullptr)
        return;
    const QSignalBlocker block(combo);
    combo->clear();
    for (const keys::FunctionRow& row : rows) {
        const QString key = QString::fromUtf8(row.textId.data(), qsizetype(row.textId.size()));
        combo->addItem(key);
        combo->setItemData(combo->count() - 1, key, kTextKeyRole);
    }
    combo->setCurrentIndex(-1);
}

// Selects item row, or no item when the row is not in the combo.
void selectRow(QComboBox* combo, int row) {
    if (combo == nullptr)
        return;
    const QSignalBlocker block(combo);
    // For example, row 7 in a combo of 5 items, or row -1, leaves the combo with no current item.
    combo->setCurrentIndex(row >= 0 && row < combo->count() ? row : -1);
}

// -1 stands both for a missing combo and for a combo with no current item.
int rowOf(const QComboBox* combo) {
    return combo != nullptr ? combo->currentIndex() : -1;
}

// An edit the user is typing in keeps its text until it loses the focus (which applies it).
void showNumber(QLineEdit* edit, int value) {
    // Without the focus check, a refresh during typing would overwrite the unfinished number.
    if (edit == nullptr || edit->hasFocus())
        return;
    const QSignalBlocker block(edit);
    edit->setText(QString::number(value));
}

// A missing edit returns fallback, so ReadControls keeps the current value; parsing the text is
// keys::ReadEditNumber's job.
int numberOf(const QLineEdit* edit, int fallback) {
    return edit != nullptr ? keys::ReadEditNumber(edit->text().toStdString()) : fallback;
}

}  // namespace

template <typename T>
T* CKeySetControlUI::find(const char* name) const {
    // Searches all descendants of the root by object name. It gives null before the root exists or
    // when no widget has that name and type.
    return m_Root != nullptr ? m_Root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

CKeySetControlUI::CKeySetControlUI(QWidget* placeholder, int deviceType) {
    if (placeholder == nullptr)
        return;
    // A null root makes every later method do nothing, because each one checks it or the cached
    // widgets.
    m_Root = shell::loadLayout(QStringLiteral("KeySetControl.ui"), placeholder);
    if (m_Root == nullptr)
        return;
    // A placeholder without a layout gets a zero-margin vertical box. One whose layout is not a
    // box keeps that layout, and the root is not added to it.
    auto* box = qobject_cast<QBoxLayout*>(placeholder->layout());
    if (box == nullptr && placeholder->layout() == nullptr) {
        box = new QVBoxLayout(placeholder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    if (box != nullptr)
        box->addWidget(m_Root);
    m_Layout = find<QWidget>("keyset_layout");
    m_Hint = find<QWidget>("keyset_hint_label");
    m_KeyTitle = find<QLabel>("keyset_key_label");
    m_Function = find<QComboBox>("keyset_function_combo");
    m_Tabs = find<QStackedWidget>("function_switch_tablayout");
    m_KeyEdit = find<QLineEdit>("keyset_keyboard_text_edit");
    m_MacroCycle = find<QWidget>("keyset_macro_cycle_layout");

    // Combos whose items are language keys remember them, so every language can show them.
    for (QComboBox* combo : m_Root->findChildren<QComboBox*>()) {
        // Only combos marked "translateitems" are covered; their text from the .ui file is taken
        // as the language key.
        if (!combo->property("translateitems").toBool())
            continue;
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemData(i, combo->itemText(i), kTextKeyRole);
    }
    if (m_Function != nullptr) {
        // The "itemdata" list gives item i its category at Qt::UserRole. For example, "0, 3,5"
        // tags items 0, 1 and 2 with 0, 3 and 5. This has to run before hideCategories, which
        // reads these numbers.
        const QStringList categories =
            m_Function->property("itemdata").toString().split(',', Qt::SkipEmptyParts);
        for (int i = 0; i < m_Function->count() && i < categories.size(); ++i)
            m_Function->setItemData(i, categories[i].trimmed().toInt());
        hideCategories(deviceType);
    }
    fillFromTable(find<QComboBox>("keyset_mousekey_combo"), keys::kMouseKeys);
    fillFromTable(find<QComboBox>("keyset_mousedpi_combo"), keys::kDpiFunctions);
    fillFromTable(find<QComboBox>("keyset_media_combo"), keys::kMediaKeys);
    fillFromTable(find<QComboBox>("keyset_system_combo"), keys::kSystemKeys);
    ShowPage(false);
    EnableActions(false);
}

void CKeySetControlUI::hideCategories(int deviceType) {
    const QSignalBlocker block(m_Function);
    // Walking backwards means removing item i only shifts items that were already checked.
    for (int i = m_Function->count() - 1; i >= 0; --i) {
        if (!keys::IsCategoryVisible(deviceType, m_Function->itemData(i).toInt()))
            m_Function->removeItem(i);
    }
    // The combo starts with no category chosen; ShowControls picks one later.
    m_Function->setCurrentIndex(-1);
}

void CKeySetControlUI::ApplyTexts(const keys::TranslateFn& translate) {
    if (m_Root == nullptr)
        return;
    // Translation always starts from the stored keys, never from the shown text, so the language
    // can change any number of times.
    for (QWidget* control : m_Root->findChildren<QWidget*>()) {
        const QString key = control->property("textkey").toString();
        if (!key.isEmpty()) {
            if (auto* label = qobject_cast<QLabel*>(control))
                label->setText(text(translate, key));
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                button->setText(text(translate, key));
        }
        const QString placeholder = control->property("placeholderkey").toString();
        if (auto* edit = qobject_cast<QLineEdit*>(control);
            edit != nullptr && !placeholder.isEmpty())
            edit->setPlaceholderText(text(translate, placeholder));
        // Signals are blocked because setItemText on the current item would otherwise look like a
        // user change.
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const QSignalBlocker block(combo);
            for (int i = 0; i < combo->count(); ++i) {
                const QString itemKey = combo->itemData(i, kTextKeyRole).toString();
                if (!itemKey.isEmpty())
                    combo->setItemText(i, text(translate, itemKey));
            }
        }
    }
}

// Item i is names[i], so the macro combo's row is an index into the given list.
void CKeySetControlUI::FillMacroList(const std::vector<std::string>& names) {
    auto* combo = find<QComboBox>("keyset_macro_combo");
    if (combo == nullptr)
        return;
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& name : names)
        combo->addItem(QString::fromStdString(name));
    combo->setCurrentIndex(-1);
}

void CKeySetControlUI::ShowPage(bool keySelected) {
    if (m_Layout != nullptr)
        m_Layout->setVisible(keySelected);
    if (m_Hint != nullptr)
        m_Hint->setVisible(!keySelected);
}

void CKeySetControlUI::ShowKeyTitle(const QString& title) {
    if (m_KeyTitle != nullptr)
        m_KeyTitle->setText(title);
}

void CKeySetControlUI::ShowControls(const KeyPageControls& controls,
                                    const keys::TranslateFn& translate) {
    if (m_Root == nullptr)
        return;
    // findData looks the category up at Qt::UserRole. A category that hideCategories removed gives
    // -1, and the combo is left empty.
    const int item = m_Function != nullptr ? m_Function->findData(controls.category) : -1;
    if (m_Function != nullptr) {
        const QSignalBlocker block(m_Function);
        m_Function->setCurrentIndex(item);
    }
    // A category the combo does not offer shows the empty page; the key keeps its code.
    if (m_Tabs != nullptr && item >= 0 && controls.category < m_Tabs->count())
        m_Tabs->setCurrentIndex(controls.category);
    else if (m_Tabs != nullptr)
        m_Tabs->setCurrentIndex(0);

    selectRow(find<QComboBox>("keyset_mousekey_combo"), controls.mouseKeyRow);
    selectRow(find<QComboBox>("keyset_mouseswing_combo"), controls.swingDirection);
    showNumber(find<QLineEdit>("keyset_mouseswing_num_edit"), controls.swingCount);
    showNumber(find<QLineEdit>("keyset_mouseswing_delay_edit"), controls.swingDelay);
    showNumber(find<QLineEdit>("keyset_mouseswing_speed_edit"), controls.swingSpeed);
    selectRow(find<QComboBox>("keyset_mousewheel_combo"), controls.wheelDirection);
    showNumber(find<QLineEdit>("keyset_mousewheel_num_edit"), controls.wheelCount);
    showNumber(find<QLineEdit>("keyset_mousewheel_delay_edit"), controls.wheelDelay);
    showNumber(find<QLineEdit>("keyset_mousewheel_speed_edit"), controls.wheelSpeed);
    selectRow(find<QComboBox>("keyset_mousedpi_combo"), controls.dpiRow);
    showNumber(find<QLineEdit>("keyset_mousefire_interval_edit"), controls.fireInterval);
    showNumber(find<QLineEdit>("keyset_mousefire_num_edit"), controls.fireShots);
    // For example, a modifierOption of Unselected matches none of 0 to 4, so all five buttons end
    // up unchecked.
    for (int option = 0; option < kModifierOptions; ++option) {
        const std::string name = "key_ComBox_check_" + std::to_string(option);
        auto* button = find<QAbstractButton>(name.c_str());
        if (button == nullptr)
            continue;
        const QSignalBlocker block(button);
        // Exclusive options cannot all be cleared while they are exclusive.
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(option == controls.modifierOption);
        button->setAutoExclusive(exclusive);
    }
    // Unlike showNumber, this edit is set even while it has the focus; its caption comes from
    // keys::KeyEditCaption.
    if (m_KeyEdit != nullptr) {
        const QSignalBlocker block(m_KeyEdit);
        m_KeyEdit->setText(QString::fromStdString(keys::KeyEditCaption(controls, translate)));
    }
    selectRow(find<QComboBox>("keyset_media_combo"), controls.mediaRow);
    selectRow(find<QComboBox>("keyset_system_combo"), controls.systemRow);
    selectRow(find<QComboBox>("keyset_macro_combo"), controls.macroRow);
    selectRow(find<QComboBox>("keyset_macro_over_combo"), controls.macroPlayMode);
    showNumber(find<QLineEdit>("keyset_macro_cycle_edit"), controls.macroRepeat);
    // Whether the repeat count is shown is the model's rule, keys::MacroRepeatVisible, applied to
    // the shown controls.
    if (m_MacroCycle != nullptr)
        m_MacroCycle->setVisible(keys::MacroRepeatVisible(controls));
    selectRow(find<QComboBox>("keyset_gunkey_combo"), controls.gunKeyRow);
    selectRow(find<QComboBox>("keyset_combokey_combo"), controls.combinationRow);
}

int CKeySetControlUI::SelectedCategory() const {
    // With no current item, the category is None rather than the data of an item.
    if (m_Function == nullptr || m_Function->currentIndex() < 0)
        return keys::KeyCategory::None;
    return m_Function->currentData().toInt();
}

KeyPageControls CKeySetControlUI::ReadControls(const KeyPageControls& current) const {
    // Starting from a copy of current keeps the fields no widget holds, and any value whose widget
    // is missing.
    KeyPageControls read = current;
    if (m_Root == nullptr)
        return read;
    read.category = SelectedCategory();
    read.mouseKeyRow = rowOf(find<QComboBox>("keyset_mousekey_combo"));
    read.swingDirection = rowOf(find<QComboBox>("keyset_mouseswing_combo"));
    read.swingCount = numberOf(find<QLineEdit>("keyset_mouseswing_num_edit"), read.swingCount);
    read.swingDelay = numberOf(find<QLineEdit>("keyset_mouseswing_delay_edit"), read.swingDelay);
    read.swingSpeed = numberOf(find<QLineEdit>("keyset_mouseswing_speed_edit"), read.swingSpeed);
    read.wheelDirection = rowOf(find<QComboBox>("keyset_mousewheel_combo"));
    read.wheelCount = numberOf(find<QLineEdit>("keyset_mousewheel_num_edit"), read.wheelCount);
    read.wheelDelay = numberOf(find<QLineEdit>("keyset_mousewheel_delay_edit"), read.wheelDelay);
    read.wheelSpeed = numberOf(find<QLineEdit>("keyset_mousewheel_speed_edit"), read.wheelSpeed);
    read.dpiRow = rowOf(find<QComboBox>("keyset_mousedpi_combo"));
    read.fireInterval =
        numberOf(find<QLineEdit>("keyset_mousefire_interval_edit"), read.fireInterval);
    read.fireShots = numberOf(find<QLineEdit>("keyset_mousefire_num_edit"), read.fireShots);
    // The reset matters: without it, clearing every option would give back the previous selection.
    read.modifierOption = keys::ModifierOption::Unselected;
    for (int option = 0; option < kModifierOptions; ++option) {
        const std::string name = "key_ComBox_check_" + std::to_string(option);
        if (auto* button = find<QAbstractButton>(name.c_str()); button && button->isChecked())
            read.modifierOption = option;
    }
    read.mediaRow = rowOf(find<QComboBox>("keyset_media_combo"));
    read.systemRow = rowOf(find<QComboBox>("keyset_system_combo"));
    read.macroRow = rowOf(find<QComboBox>("keyset_macro_combo"));
    read.macroPlayMode = rowOf(find<QComboBox>("keyset_macro_over_combo"));
    read.macroRepeat = numberOf(find<QLineEdit>("keyset_macro_cycle_edit"), read.macroRepeat);
    read.gunKeyRow = rowOf(find<QComboBox>("keyset_gunkey_combo"));
    read.combinationRow = rowOf(find<QComboBox>("keyset_combokey_combo"));
    return read;
}

void CKeySetControlUI::EnableActions(bool enabled) {
    // The save, cancel and profile-save buttons; a missing one is skipped.
    for (const char* name : {"key_butt_keysave", "key_butt_keycancel", "key_butt_prosave"}) {
        if (auto* button = find<QAbstractButton>(name))
            button->setEnabled(enabled);
    }
}

KeyEditResult runKeyEditRoute(app::Route route, keys::KeyAssignmentModel& model,
                              CKeySetControlUI& keySet,
                              const std::function<void()>& storeSelectedKey) {
    using app::Route;
    // The first switch only decides whether the route belongs to the key page; KeySave and the
    // control routes are handled by the second switch's default.
    switch (route) {
        case Route::KeySave:
        case Route::KeyDefault:
        case Route::KeyCancel:
        case Route::KeyComboCheck:
        case Route::KeyFunctionType:
        case Route::KeyMacroRepeatMode:
        case Route::KeyMouseButton:
        case Route::KeyMouseSwing:
        case Route::KeyMouseWheel:
        case Route::KeyMouseDpi:
        case Route::KeyMedia:
        case Route::KeySystem:
        case Route::KeyMacro:
        case Route::KeyGunKey:
        case Route::KeyComboKey:
        case Route::KeyText:
        case Route::KeySwingCount:
        case Route::KeySwingDelay:
        case Route::KeySwingSpeed:
        case Route::KeyWheelCount:
        case Route::KeyWheelDelay:
        case Route::KeyWheelSpeed:
        case Route::KeyFireInterval:
        case Route::KeyFireCount:
        case Route::KeyMacroCycles:
            break;
        default:
            return KeyEditResult::NotAnEditRoute;
    }
    // Without a selected key the model is not touched, even for Cancel or Default.
    if (model.selectedPosition() < 0)
        return KeyEditResult::NoKeySelected;
    switch (route) {
        case Route::KeyDefault:
            model.ShowDefault();
            break;
        case Route::KeyCancel:
            // storeSelectedKey runs only when Cancel reports a change to the selected key.
            if (model.Cancel())
                storeSelectedKey();
            break;
        case Route::KeyFunctionType: {
            const keys::KeyPageControls read = keySet.ReadControls(model.controls());
            // Qt reports a re-pick of the shown category too; only another one changes the key.
            if (read.category == model.controls().category)
                break;
            // The read controls go to the model first, and ChangeCategory then switches the
            // category. The key is stored only when that switch reports a change.
            model.SetControls(read);
            if (model.ChangeCategory(read.category))
                storeSelectedKey();
            break;
        }
        default:
            // Save and every single control read the whole page, not only the widget that changed,
            // and ApplySelection builds the key from it.
            model.SetControls(keySet.ReadControls(model.controls()));
            if (model.ApplySelection())
                storeSelectedKey();
            break;
    }
    return KeyEditResult::Applied;
}

}  // namespace qm::ui
