/*
 * Runs the keyboard's lighting page: it loads "LightControl.ui" into the page's "LightControlItem"
 * and shows the device's LightInfo in its combos, sliders, checks, channel edits and preset
 * swatches. Routed events, palette clicks, slider actions and the colour picker become
 * app::LightChange values, which app::reduceLight turns into a new LightInfo for SetLightInfo.
 * Each device write returns a WorkTicket that watch() hears, and m_Alive keeps late results from
 * reaching a destroyed page. After each change Refresh redraws every control from the device's
 * state, with signals blocked so that showing a value routes nothing back. The music controls see
 * each route first, and the rubber band colours keys only in custom mode.
 */
#include "light_control.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <array>

#include "app/colour_options.h"
#include "app/function_page.h"
#include "app/light_controls.h"
#include "app/light_mode_choice.h"
#include "colour_palette.h"
#include "colour_picker.h"
#include "device/model/keyboard_device.h"
#include "key_rubber_band.h"
#include "light_row.h"
#include "music_controls.h"
#include "platform/trace.h"
#include "skin.h"

namespace qm::ui {
namespace {

using app::LightControl;
using app::Route;

// The ZZCC combo offers these four items with data 0-3; a device value outside that range leaves
// the combo with no selection.
constexpr int kZzccModes = 4;
// Indexed by channel, 0 red, 1 green, 2 blue; a ColourChannelEdit route's index and
// LightChange::channel both pick from this array.
constexpr const char* kChannelEdits[] = {"deng_edit_R", "deng_edit_G", "deng_edit_B"};
// Messages (language keys), shared with the other settings of the page.
constexpr const char* kWriteFailed = "setting_write_failed_text";
constexpr const char* kNotSaved = "setting_save_failed_text";

// Only the three channels are used; brightness (Light) is not applied to the colour.
QColor lightColour(const LightInfo& info) {
    return {info.Red, info.Green, info.Blue};
}

// A sender that is not a button counts as unchecked, so the route then applies 0.
bool isChecked(QObject* sender) {
    const auto* button = qobject_cast<QAbstractButton*>(sender);
    return button != nullptr && button->isChecked();
}

}  // namespace

// The root layout must be loaded before anything else here, because control() searches m_Root; the
// palette, buttons and sliders are found only after that.
CLightControlUI::CLightControlUI(QWidget* page, CTessarinKeyboardDevice& device,
                                 const PageServices& services, std::string colourFile,
                                 std::string defaultColourFile)
    : m_Page(page),
      m_Device(device),
      m_Services(services),
      m_ColourFile(std::move(colourFile)),
      m_DefaultColourFile(std::move(defaultColourFile)) {
    // Without "LightControlItem" m_Root stays null: every control() lookup then returns null,
    // Refresh does nothing and RunRoute refuses every route.
    QWidget* item =
        page != nullptr ? page->findChild<QWidget*>(QStringLiteral("LightControlItem")) : nullptr;
    if (item != nullptr) {
        auto* layout = new QVBoxLayout(item);
        layout->setContentsMargins(0, 0, 0, 0);
        m_Root = shell::loadLayout(QStringLiteral("LightControl.ui"), item);
        if (m_Root != nullptr)
            layout->addWidget(m_Root);
    }
    if (auto* holder = control<QWidget>("colorpallet_layout")) {
        m_Palette = new ColourPalette(holder);
        m_Palette->setObjectName(QStringLiteral("deng_Color_Pallet"));
        m_Palette->setMinimumSize(220, 72);
        // A holder without a layout gets a vertical one, so the palette always has a layout to be
        // added to.
        if (holder->layout() == nullptr)
            new QVBoxLayout(holder);
        holder->layout()->addWidget(m_Palette);
        QObject::connect(m_Palette, &ColourPalette::colourPicked, &m_Connections,
                         [this](const QColor& colour) {
                             // QColor components lie in 0-255, so the casts to std::uint8_t keep
                             // their values.
                             app::LightChange change{LightControl::Palette};
                             change.colour = {static_cast<std::uint8_t>(colour.red()),
                                              static_cast<std::uint8_t>(colour.green()),
                                              static_cast<std::uint8_t>(colour.blue())};
                             apply(change);
                         });
    }
    if (auto* button = control<QAbstractButton>("deng_colordp_btn"))
        QObject::connect(button, &QAbstractButton::clicked, &m_Connections,
                         [this] { openPicker(); });
    // Releases are routed; keys, the wheel and clicks on the groove move a slider too.
    for (const char* name : {"deng_light_slider", "deng_speed_slider"}) {
        auto* slider = control<QAbstractSlider>(name);
        if (slider == nullptr)
            continue;
        // Decides both which LightInfo field the value is compared with and which control the
        // change names.
        const bool brightness = std::string_view(name) == "deng_light_slider";
        QObject::connect(
            slider, &QAbstractSlider::actionTriggered, &m_Connections, [this, slider, brightness] {
                // actionTriggered fires before the slider takes its new value, so the check waits
                // for the event loop; a drag in progress is skipped because its release is routed,
                // and a value equal to the device's, for example a key press at the end of the
                // range, writes nothing.
                QTimer::singleShot(
                    0, &m_Connections, [this, slider = QPointer(slider), brightness] {
                        // The QPointer turns null if the slider was destroyed before the deferred
                        // call ran.
                        if (slider == nullptr || slider->isSliderDown())
                            return;
                        const LightInfo& info = m_Device.GetLightInfo();
                        if (slider->value() != (brightness ? info.Light : info.Speed))
                            apply({brightness ? LightControl::Brightness : LightControl::Speed,
                                   slider->value()});
                    });
            });
    }
    // Built on m_Root, which may be null when the layout did not load.
    m_Music = std::make_unique<MusicControls>(m_Root, device, services, m_ColourFile,
                                              m_DefaultColourFile);
    // The band asks lightingShown() first, so dragging over keys while the key tab is shown
    // colours nothing.
    if (page != nullptr)
        m_Band = std::make_unique<KeyRubberBand>(
            page, [this] { return lightingShown(); },
            [this](const std::vector<int>& positions) { ColourKeys(positions); });
    Refresh();
}

CLightControlUI::~CLightControlUI() = default;

template <typename T>
T* CLightControlUI::control(const char* name) const {
    // Only widgets of the loaded LightControl layout are found, not other widgets of the page.
    return m_Root != nullptr ? m_Root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

QString CLightControlUI::text(const char* key) const {
    // With no translate service the language key itself is shown.
    return QString::fromStdString(m_Services.translate ? m_Services.translate(key) : key);
}

bool CLightControlUI::lightingShown() const {
    // With no functionPage service the lighting tab counts as shown, as in
    // KeyboardPage::functionPage.
    const int page = m_Services.functionPage ? m_Services.functionPage() : app::kTabLighting;
    return page == app::kTabLighting && m_Root != nullptr;
}

void CLightControlUI::fillCombos() {
    const app::TranslateText translate = [this](std::string_view key) {
        return m_Services.translate ? m_Services.translate(std::string(key)) : std::string(key);
    };
    const LightInfo& info = m_Device.GetLightInfo();
    if (auto* combo = control<QComboBox>("light_combo_modeSelect")) {
        const QSignalBlocker block(combo);
        combo->clear();
        // Each item's data is the index into the mode list, not its combo row. Example: five modes
        // with mode 2 hidden and SelectItem 3 give items for modes 0, 1, 3 and 4, and the current
        // row is 2.
        const std::vector<LightModeEntry>& modes = m_Device.ModeLists().modes;
        int current = -1;
        for (std::size_t i = 0; i < modes.size(); ++i) {
            // A mode the list hides is shown while the profile has it, never offered otherwise.
            if (!modes[i].visible && i != info.SelectItem)
                continue;
            const QString name = QString::fromStdString(app::lightModeName(modes[i], translate));
            combo->addItem(name, static_cast<int>(i));
            combo->setItemData(combo->count() - 1, name, Qt::ToolTipRole);
            if (i == info.SelectItem)
                current = combo->count() - 1;
        }
        // If SelectItem is not in the list, current stays -1 and no mode is shown selected.
        combo->setCurrentIndex(current);
    }
    if (auto* combo = control<QComboBox>("light_combo_ZZCCmodeSelect")) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; i < kZzccModes; ++i)
            combo->addItem(text("light_zzcc_item_text") + QStringLiteral(" %1").arg(i + 1), i);
        combo->setCurrentIndex(info.ZZCCLedMode < kZzccModes ? info.ZZCCLedMode : -1);
    }
    if (auto* combo = control<QComboBox>("light_combo_custommodeSelect")) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; i < kKeyboardCustomGroups; ++i)
            combo->addItem(text("light_custom_group_item_text") + QStringLiteral(" %1").arg(i + 1),
                           i);
        // A custom group outside the offered groups leaves the combo with no selection.
        combo->setCurrentIndex(info.CustomGroup < kKeyboardCustomGroups ? info.CustomGroup : -1);
    }
}

void CLightControlUI::showRow(int mode) {
    // With no syncAllowed service the row counts as allowing sync.
    const bool sameModeAllowed = !m_Services.syncAllowed || m_Services.syncAllowed();
    // app::keyboardLightControls(mode) describes which controls the given mode uses; showLightRow
    // shows the row to match.
    showLightRow(m_Root, app::keyboardLightControls(mode), sameModeAllowed,
                 [this](const char* key) { return text(key); });
}

void CLightControlUI::showColour() {
    const LightInfo& info = m_Device.GetLightInfo();
    const int channels[] = {info.Red, info.Green, info.Blue};
    for (std::size_t i = 0; i < 3; ++i) {
        if (auto* edit = control<QLineEdit>(kChannelEdits[i])) {
            // Blocking keeps the redraw from reaching the edit's own handlers, which could route a
            // ColourChannelEdit.
            const QSignalBlocker block(edit);
            edit->setText(QString::number(channels[i]));
        }
    }
    if (auto* button = control<QAbstractButton>("deng_colordp_btn"))
        button->setStyleSheet(swatchStyle(lightColour(info), false));
    if (auto* check = control<QAbstractButton>("deng_7color_check")) {
        const QSignalBlocker block(check);
        check->setChecked(info.MultiColor != 0);
    }
    if (m_Palette != nullptr)
        m_Palette->setColour(lightColour(info));
}

void CLightControlUI::showPresets() {
    // The presets are read from the two colour files each time, so changes made in the picker show
    // on the next call.
    const app::ColourOptions options = app::loadColourOptions(m_ColourFile, m_DefaultColourFile);
    for (int i = 0; i < app::kColourOptions; ++i) {
        const QString name = QStringLiteral("color_option_%1").arg(i);
        auto* option = m_Root != nullptr ? m_Root->findChild<QAbstractButton*>(name) : nullptr;
        if (option == nullptr)
            continue;
        const QColor colour = QColor::fromRgba(options.presets[static_cast<std::size_t>(i)]);
        // RunRoute's PresetColour case reads this property back to learn the swatch's colour.
        option->setProperty("colour", colour);
        option->setStyleSheet(swatchStyle(colour, false));
    }
}

void CLightControlUI::Refresh() {
    if (m_Root == nullptr)
        return;
    const LightInfo& info = m_Device.GetLightInfo();
    fillCombos();
    for (const auto& [name, value] : {std::pair{"deng_light_slider", int{info.Light}},
                                      std::pair{"deng_speed_slider", int{info.Speed}}}) {
        if (auto* slider = control<QAbstractSlider>(name)) {
            const QSignalBlocker block(slider);
            slider->setValue(value);
        }
    }
    // The two direction checks are exclusive: a non-zero Fx checks the left one, zero checks the
    // right one.
    if (auto* left = control<QAbstractButton>("deng_FXL_check")) {
        const QSignalBlocker block(left);
        left->setChecked(info.Fx != 0);
    }
    if (auto* right = control<QAbstractButton>("deng_FXR_check")) {
        const QSignalBlocker block(right);
        right->setChecked(info.Fx == 0);
    }
    showColour();
    showPresets();
    // Shown after the combos, from the same SelectItem that selected the mode.
    showRow(info.SelectItem);
    if (m_Music)
        m_Music->Refresh();
}

// Result 1 is success and 0 is only traced. Without an ask service every result other than 1 is
// traced; with one, kResultProfileNotSaved shows the not-saved message and any other result shows
// the write-failed message.
void CLightControlUI::watch(const WorkTicket& ticket) {
    std::weak_ptr<bool> alive = m_Alive;
    ticket.onDone([this, alive](int result) {
        if (alive.expired())
            return;
        if (result == kResultProfileNotSaved && m_Services.ask)
            m_Services.ask(kNotSaved, 0);
        else if (result != 1 && result != 0 && m_Services.ask)
            m_Services.ask(kWriteFailed, 0);
        else if (result != 1)
            tracef("lighting page: write gave %d", result);
    });
}

void CLightControlUI::apply(const app::LightChange& change) {
    // reduceLight derives the new LightInfo from the device's current one and the change; when it
    // ends sync lighting, the device leaves sync before the new info is written.
    const app::LightChangeResult result = app::reduceLight(m_Device.GetLightInfo(), change);
    if (result.endsSync)
        m_Device.JoinSyncLighting(false);
    watch(m_Device.SetLightInfo(result.info));
    // A channel edit shows the text the reduction produced (result.editText), which may differ
    // from what was typed.
    if (change.control == LightControl::ChannelEdit && change.channel >= 0 && change.channel < 3) {
        if (auto* edit = control<QLineEdit>(kChannelEdits[change.channel])) {
            const QSignalBlocker block(edit);
            edit->setText(QString::fromStdString(result.editText));
        }
    }
    // Redraws every control, so combos, sliders and checks follow what the reduction chose.
    Refresh();
}

bool CLightControlUI::RunRoute(Route route, int index, QObject* sender) {
    // Returning false lets KeyboardPage hand the route on to the macro, key and system handlers.
    if (m_Root == nullptr)
        return false;
    if (m_Music && m_Music->RunRoute(route, index, sender))
        return true;
    // Yields the selected item's data (the mode or group index) rather than its row; -1 when the
    // sender is not a combo or nothing is selected.
    auto comboValue = [sender] {
        const auto* combo = qobject_cast<QComboBox*>(sender);
        if (combo == nullptr || combo->currentIndex() < 0)
            return -1;
        return combo->currentData().toInt();
    };
    // -1 when the sender is not a slider, which the negative checks below ignore.
    auto sliderValue = [sender] {
        const auto* slider = qobject_cast<QAbstractSlider*>(sender);
        return slider != nullptr ? slider->value() : -1;
    };
    switch (route) {
        case Route::LightingMode:
            if (const int mode = comboValue(); mode >= 0)
                apply({LightControl::Mode, mode});
            return true;
        case Route::Brightness:
            if (const int value = sliderValue(); value >= 0)
                apply({LightControl::Brightness, value});
            return true;
        case Route::Speed:
            if (const int value = sliderValue(); value >= 0)
                apply({LightControl::Speed, value});
            return true;
        case Route::ColourChannelEdit: {
            const auto* edit = qobject_cast<QLineEdit*>(sender);
            // An edit route with no edit or a bad index is still taken, so no later handler runs
            // it.
            if (edit == nullptr || index < 0 || index > 2)
                return true;
            app::LightChange change{LightControl::ChannelEdit};
            change.channel = index;
            change.text = edit->text().toStdString();
            apply(change);
            return true;
        }
        case Route::PresetColour: {
            const auto* option = qobject_cast<QAbstractButton*>(sender);
            const QColor colour =
                option != nullptr ? option->property("colour").value<QColor>() : QColor();
            // A button without the "colour" property gives an invalid QColor, and nothing is
            // applied.
            if (!colour.isValid())
                return true;
            app::LightChange change{LightControl::PresetColour};
            change.colour = {static_cast<std::uint8_t>(colour.red()),
                             static_cast<std::uint8_t>(colour.green()),
                             static_cast<std::uint8_t>(colour.blue())};
            apply(change);
            return true;
        }
        case Route::MultiColour:
            apply({LightControl::MultiColour, isChecked(sender) ? 1 : 0});
            return true;
        case Route::DirectionLeft:
            apply({LightControl::DirectionLeft});
            return true;
        case Route::DirectionRight:
            apply({LightControl::DirectionRight});
            return true;
        case Route::ZzccLightingMode:
            if (const int mode = comboValue(); mode >= 0)
                apply({LightControl::Zzcc, mode});
            return true;
        case Route::CustomLightingMode:
            // Only the groups the combo offers: each is a page of the keyboard's memory.
            if (const int group = comboValue(); group >= 0 && group < kKeyboardCustomGroups)
                apply({LightControl::CustomGroup, group});
            return true;
        case Route::CustomOnColour: {
            const LightInfo& info = m_Device.GetLightInfo();
            // Fills the custom colours with the current RGB at alpha 0xFF; CustomOffColour below
            // passes a default-constructed colour instead.
            watch(m_Device.FillCustomColours({info.Red, info.Green, info.Blue, 0xFF}));
            return true;
        }
        case Route::CustomOffColour:
            watch(m_Device.FillCustomColours({}));
            return true;
        case Route::SelectKey:
            // While the picture edits lighting a click colours the key in custom mode.
            if (!lightingShown())
                return false;
            // The clicked position becomes a one-key list; ColourKeys ignores it unless custom
            // mode is selected.
            ColourKeys({index});
            return true;
        case Route::RubberBandSelect:
            return true;  // the page's own band colours the keys (ColourKeys)
        default:
            return false;
    }
}

void CLightControlUI::ColourKeys(const std::vector<int>& positions) {
    const LightInfo& info = m_Device.GetLightInfo();
    // Only custom mode stores per-key colours; in any other mode, or for an empty selection,
    // nothing is written.
    if (info.SelectItem != kKeyboardCustomMode || positions.empty())
        return;
    watch(m_Device.SetCustomColours(positions, {info.Red, info.Green, info.Blue, 0xFF}));
}

void CLightControlUI::ApplyPicked(const QColor& colour, bool sevenColour) {
    // The seven-colour choice only switches multi-colour on; the picked colour is then not
    // applied.
    if (sevenColour) {
        apply({LightControl::MultiColour, 1});
        return;
    }
    app::LightChange change{LightControl::Palette};
    change.colour = {static_cast<std::uint8_t>(colour.red()),
                     static_cast<std::uint8_t>(colour.green()),
                     static_cast<std::uint8_t>(colour.blue())};
    apply(change);
}

void CLightControlUI::openPicker() {
    const LightInfo& info = m_Device.GetLightInfo();
    // The seven-colour option is offered only when the selected mode's controls include it.
    const bool offerSeven = app::keyboardLightControls(info.SelectItem).sevenColour;
    CColorSelectWnd picker(
        m_ColourFile, m_DefaultColourFile, offerSeven, lightColour(info),
        [this](const char* key) { return text(key); },
        m_Root != nullptr ? m_Root->window() : nullptr);
    // exec() is modal: the page waits here until the picker is closed.
    const bool accepted = picker.exec() == QDialog::Accepted;
    if (accepted)
        ApplyPicked(picker.colour(), picker.sevenColour());
    // The picker may have changed the presets the page shows.
    showPresets();
}

}  // namespace qm::ui
