/*
 * Drives the shared "LightControl.ui" for any device with on-board lighting through a LightTarget,
 * whose callbacks read the current LightInfo, store a changed copy and return a WorkTicket, list
 * the modes and give each mode's control row. Every user event ends in apply, which runs
 * app::reduceLight on the current info, may leave synchronised lighting, stores the result,
 * watches its ticket and then calls Refresh. Refresh and its helpers rebuild every control from
 * m_Target.info() with the widgets' signals blocked, so redrawing the page never feeds back into
 * apply. Connections belong to m_Connections, and m_Alive lets late ticket callbacks see that the
 * page is gone.
 */
#include "peripheral_light.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QBoxLayout>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "app/colour_options.h"
#include "app/light_mode_choice.h"
#include "colour_palette.h"
#include "colour_picker.h"
#include "device/model/mouse_device.h"
#include "device/model/mousepad_device.h"
#include "light_row.h"
#include "platform/data_paths.h"
#include "platform/trace.h"
#include "skin.h"

namespace qm::ui {
namespace {

using app::LightControl;
using app::Route;

// Index 0, 1 and 2 are red, green and blue; the channel edit route's index and
// LightChange::channel both pick from this table.
constexpr const char* kChannelEdits[] = {"deng_edit_R", "deng_edit_G", "deng_edit_B"};
constexpr const char* kWriteFailed = "setting_write_failed_text";
constexpr const char* kNotSaved = "setting_save_failed_text";

QColor lightColour(const LightInfo& info) {
    return {info.Red, info.Green, info.Blue};
}

app::Rgb8 rgb8(const QColor& colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

}  // namespace

// The lambdas hold the device by reference, so the target must not outlive the device it was made
// for.
LightTarget mouseLightTarget(CTessarinMouseDevice& mouse) {
    return {&mouse, [&mouse]() -> const LightInfo& { return mouse.GetLightInfo(); },
            [&mouse](const LightInfo& info) { return mouse.SetLightInfo(info); },
            [&mouse]() -> const LightModeLists& { return mouse.ModeLists(); },
            &app::mouseLightControls};
}

LightTarget mousepadLightTarget(CTessarinMousePadDevice& pad) {
    return {&pad, [&pad]() -> const LightInfo& { return pad.GetLightInfo(); },
            [&pad](const LightInfo& info) { return pad.SetLightInfo(info); },
            [&pad]() -> const LightModeLists& { return pad.ModeLists(); },
            &app::mousepadLightControls};
}

PeripheralLightUI::PeripheralLightUI(QWidget* page, LightTarget target,
                                     const PageServices& services)
    : m_Target(std::move(target)),
      m_Services(services),
      m_ColourFile(productDataFolder() + app::kColourOptionsFile),
      m_DefaultColourFile(defaultDataFolder() + app::kColourOptionsFile) {
    // With no page or no "LightControlItem", m_Root stays null and the page is inert: RunRoute
    // returns false and Refresh does nothing.
    QWidget* item =
        page != nullptr ? page->findChild<QWidget*>(QStringLiteral("LightControlItem")) : nullptr;
    if (item == nullptr)
        return;
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    m_Root = shell::loadLayout(QStringLiteral("LightControl.ui"), item);
    if (m_Root == nullptr)
        return;
    layout->addWidget(m_Root);
    // The keyboard's own parts of the layout: custom groups, ZZCC and the music styles.
    for (const char* name : {"lightcustom_layout", "light_combo_ZZCCmodeSelectLayout",
                             "light_combo_AudiomodeSelectLayout"}) {
        if (auto* widget = control<QWidget>(name))
            widget->hide();
    }
    // The palette exists only if the layout has its holder; m_Palette stays null otherwise, which
    // showColour checks.
    if (auto* holder = control<QWidget>("colorpallet_layout")) {
        m_Palette = new ColourPalette(holder);
        m_Palette->setObjectName(QStringLiteral("deng_Color_Pallet"));
        m_Palette->setMinimumSize(220, 72);
        // A holder with no layout gets a vertical one, since addWidget below needs a layout.
        if (holder->layout() == nullptr)
            new QVBoxLayout(holder);
        holder->layout()->addWidget(m_Palette);
        // The connection is owned by m_Connections, a member, so it is dropped when the page is
        // destroyed.
        QObject::connect(
            m_Palette, &ColourPalette::colourPicked, &m_Connections,
            [this](const QColor& colour) { applyColour(LightControl::Palette, colour); });
    }
    if (auto* button = control<QAbstractButton>("deng_colordp_btn"))
        QObject::connect(button, &QAbstractButton::clicked, &m_Connections,
                         [this] { openPicker(); });
    // Releases are routed; keys, the wheel and clicks on the groove move a slider too.
    for (const char* name : {"deng_light_slider", "deng_speed_slider"}) {
        auto* slider = control<QAbstractSlider>(name);
        if (slider == nullptr)
            continue;
        // The flag picks both the LightInfo field the slider is compared with and the control it
        // sends.
        const bool brightness = std::string_view(name) == "deng_light_slider";
        QObject::connect(
            slider, &QAbstractSlider::actionTriggered, &m_Connections, [this, slider, brightness] {
                // The action is handled on the next event loop pass, after the slider has taken
                // its new value; the QPointer covers a slider deleted in between.
                QTimer::singleShot(
                    0, &m_Connections, [this, slider = QPointer(slider), brightness] {
                        // While the handle is held down nothing is sent; the release comes in
                        // through the Brightness or Speed route instead.
                        if (slider == nullptr || slider->isSliderDown())
                            return;
                        const LightInfo& info = m_Target.info();
                        // Only a value that differs from the device's is sent, so a key press at
                        // the end of the range or a release already applied (Light 3 and slider 3)
                        // stores nothing.
                        if (slider->value() != (brightness ? info.Light : info.Speed))
                            apply({brightness ? LightControl::Brightness : LightControl::Speed,
                                   slider->value()});
                    });
            });
    }
    Refresh();
}

PeripheralLightUI::~PeripheralLightUI() = default;

// Looks a widget up by object name under m_Root; it is null when the root is missing or the layout
// has no such name, so each caller checks.
template <typename T>
T* PeripheralLightUI::control(const char* name) const {
    return m_Root != nullptr ? m_Root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

QString PeripheralLightUI::text(const char* key) const {
    // Without a translate service the key itself is shown.
    return QString::fromStdString(m_Services.translate ? m_Services.translate(key) : key);
}

void PeripheralLightUI::fillModes() {
    auto* combo = control<QComboBox>("light_combo_modeSelect");
    if (combo == nullptr)
        return;
    const app::TranslateText translate = [this](std::string_view key) {
        return m_Services.translate ? m_Services.translate(std::string(key)) : std::string(key);
    };
    const LightInfo& info = m_Target.info();
    const QSignalBlocker block(combo);
    // The combo is refilled with each entry's index in the mode list as item data, so rows and
    // mode indexes differ once hidden modes are skipped: with modes 0 to 4, mode 2 hidden and
    // SelectItem 3, the rows hold 0, 1, 3, 4 and row 2 is current.
    combo->clear();
    const std::vector<LightModeEntry>& modes = m_Target.modes().modes;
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
    // A SelectItem that matched no row leaves current at -1, which clears the combo's selection.
    combo->setCurrentIndex(current);
}

void PeripheralLightUI::showColour() {
    const LightInfo& info = m_Target.info();
    const int channels[] = {info.Red, info.Green, info.Blue};
    for (std::size_t i = 0; i < 3; ++i) {
        if (auto* edit = control<QLineEdit>(kChannelEdits[i])) {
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

void PeripheralLightUI::showPresets() {
    // The presets are read from the files on each call, so changes made elsewhere, such as in the
    // picker, show up.
    const app::ColourOptions options = app::loadColourOptions(m_ColourFile, m_DefaultColourFile);
    for (int i = 0; i < app::kColourOptions; ++i) {
        const QString name = QStringLiteral("color_option_%1").arg(i);
        auto* option = m_Root->findChild<QAbstractButton*>(name);
        if (option == nullptr)
            continue;
        // The colour is also kept as the button's "colour" property, which the PresetColour route
        // reads back when the button is clicked.
        const QColor colour = QColor::fromRgba(options.presets[static_cast<std::size_t>(i)]);
        option->setProperty("colour", colour);
        option->setStyleSheet(swatchStyle(colour, false));
    }
}

void PeripheralLightUI::Refresh() {
    if (m_Root == nullptr)
        return;
    const LightInfo& info = m_Target.info();
    fillModes();
    for (const auto& [name, value] : {std::pair{"deng_light_slider", int{info.Light}},
                                      std::pair{"deng_speed_slider", int{info.Speed}}}) {
        if (auto* slider = control<QAbstractSlider>(name)) {
            const QSignalBlocker block(slider);
            slider->setValue(value);
        }
    }
    // The two checks mirror Fx as a pair: a non-zero Fx checks "deng_FXL_check" and a zero Fx
    // checks "deng_FXR_check".
    for (const auto& [name, on] :
         {std::pair{"deng_FXL_check", info.Fx != 0}, std::pair{"deng_FXR_check", info.Fx == 0}}) {
        if (auto* button = control<QAbstractButton>(name)) {
            const QSignalBlocker block(button);
            button->setChecked(on);
        }
    }
    showColour();
    showPresets();
    // A missing syncAllowed callback counts as allowed.
    const bool sameModeAllowed = !m_Services.syncAllowed || m_Services.syncAllowed();
    // showLightRow shows exactly the controls of the current mode's row in the enable table.
    showLightRow(m_Root, m_Target.rows(info.SelectItem), sameModeAllowed,
                 [this](const char* key) { return text(key); });
}

void PeripheralLightUI::watch(const WorkTicket& ticket) {
    // The weak pointer expires when the page and its m_Alive are destroyed, so a write that
    // finishes later does nothing.
    std::weak_ptr<bool> alive = m_Alive;
    ticket.onDone([this, alive](int result) {
        if (alive.expired())
            return;
        // kResultProfileNotSaved asks with the not-saved text and any other result than 0 or 1
        // with the write-failed text; with no ask service, or for 0, anything but 1 is only
        // traced.
        if (result == kResultProfileNotSaved && m_Services.ask)
            m_Services.ask(kNotSaved, 0);
        else if (result != 1 && result != 0 && m_Services.ask)
            m_Services.ask(kWriteFailed, 0);
        else if (result != 1)
            tracef("lighting page: write gave %d", result);
    });
}

void PeripheralLightUI::apply(const app::LightChange& change) {
    // reduceLight works out the new LightInfo from the current one and the change; the page itself
    // stores nothing but what it returns.
    const app::LightChangeResult result = app::reduceLight(m_Target.info(), change);
    // Synchronised lighting is left before the new settings are stored.
    if (result.endsSync && m_Target.device != nullptr)
        m_Target.device->JoinSyncLighting(false);
    watch(m_Target.store(result.info));
    Refresh();
    // Refresh has just written the stored number into every channel edit; the edit being typed in
    // gets result.editText instead, the text the reducer chose for it.
    if (change.control == LightControl::ChannelEdit && change.channel >= 0 && change.channel < 3) {
        if (auto* edit = control<QLineEdit>(kChannelEdits[change.channel])) {
            const QSignalBlocker block(edit);
            edit->setText(QString::fromStdString(result.editText));
        }
    }
}

void PeripheralLightUI::applyColour(LightControl which, const QColor& colour) {
    // An invalid colour, such as the one a preset button without a "colour" property gives,
    // changes nothing.
    if (colour.isValid())
        apply(app::LightChange::withColour(which, rgb8(colour)));
}

bool PeripheralLightUI::RunRoute(Route route, int index, QObject* sender) {
    if (m_Root == nullptr)
        return false;
    // Any of these casts can be null, and each case checks the one it needs.
    const auto* combo = qobject_cast<QComboBox*>(sender);
    const auto* slider = qobject_cast<QAbstractSlider*>(sender);
    switch (route) {
        case Route::LightingMode:
            // The item data is the mode list index set by fillModes, not the combo row.
            if (combo != nullptr && combo->currentIndex() >= 0)
                apply({LightControl::Mode, combo->currentData().toInt()});
            return true;
        case Route::Brightness:
        case Route::Speed:
            if (slider != nullptr)
                apply({route == Route::Brightness ? LightControl::Brightness : LightControl::Speed,
                       slider->value()});
            return true;
        case Route::ColourChannelEdit:
            // Only indexes 0 to 2 from a line edit are taken, matching kChannelEdits.
            if (const auto* edit = qobject_cast<QLineEdit*>(sender);
                edit != nullptr && index >= 0 && index <= 2)
                apply(app::LightChange::channelEdit(index, edit->text().toStdString()));
            return true;
        case Route::PresetColour:
            if (const auto* option = qobject_cast<QAbstractButton*>(sender))
                applyColour(LightControl::PresetColour, option->property("colour").value<QColor>());
            return true;
        case Route::MultiColour: {
            const auto* check = qobject_cast<QAbstractButton*>(sender);
            // A sender that is not a button counts as unchecked and sends 0.
            apply({LightControl::MultiColour, check != nullptr && check->isChecked() ? 1 : 0});
            return true;
        }
        case Route::DirectionLeft:
            apply({LightControl::DirectionLeft});
            return true;
        case Route::DirectionRight:
            apply({LightControl::DirectionRight});
            return true;
        // Other routes return false so the owner can offer them to other pages.
        default:
            return false;
    }
}

void PeripheralLightUI::openPicker() {
    const LightInfo& info = m_Target.info();
    // The picker is told whether the current mode's row offers the 7-colour choice and starts at
    // the device's colour; exec blocks until it closes.
    CColorSelectWnd picker(
        m_ColourFile, m_DefaultColourFile, m_Target.rows(info.SelectItem).sevenColour,
        lightColour(info), [this](const char* key) { return text(key); }, m_Root->window());
    if (picker.exec() == QDialog::Accepted) {
        // Choosing 7 colours turns MultiColour on and leaves the colour as it was; otherwise the
        // picked colour is applied as a palette colour.
        if (picker.sevenColour())
            apply({LightControl::MultiColour, 1});
        else
            applyColour(LightControl::Palette, picker.colour());
    }
    // The picker may have changed the presets the page shows.
    showPresets();
}

}  // namespace qm::ui
