/*
 * Keeps the keyboard's audio-lighting controls in step with the device. Refresh reads the device's
 * AudioLightInfo and writes it into the style combo, type checks, channel edits, swatches, palette
 * and preset buttons, blocking signals so that showing state never loops back as a change. Every
 * user action goes through RunRoute or the palette into apply, which folds the device info, the
 * page's current state and the requested change into a new AudioLightInfo with reduceAudioLight,
 * stores it on the device and then refreshes. Controls are looked up by object name under the
 * root, and a missing one is skipped.
 */
#include "music_controls.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

#include "app/audio_file.h"
#include "app/colour_options.h"
#include "colour_palette.h"
#include "colour_picker.h"
#include "device/model/keyboard_device.h"
#include "music_window.h"
#include "platform/data_paths.h"
#include "platform/trace.h"

namespace qm::ui {
namespace {

using app::AudioLightControl;
using app::Route;

// These counts set how many combo entries and preset buttons, "audiocolor_option_0" to
// "audiocolor_option_9", are filled.
constexpr int kStyles = 7;
constexpr int kPresets = 10;
constexpr int kRingsStyle = 3;  // draws from the colour wheel only
constexpr const char* kChannelEdits[] = {"deng_audioedit_R", "deng_audioedit_G",
                                         "deng_audioedit_B"};
// Translation key passed to ask when the device refuses an audio-light write.
constexpr const char* kNotSaved = "setting_save_failed_text";

QColor qcolour(app::Rgb8 c) {
    return {c.red, c.green, c.blue};
}

// QColor channels lie in 0 to 255, so these narrowing casts keep the value.
app::Rgb8 rgb8(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

// A missing control reads as unchecked, so pageState treats absent check boxes as off.
bool checked(const QAbstractButton* button) {
    return button != nullptr && button->isChecked();
}

}  // namespace

MusicControls::MusicControls(QWidget* root, CTessarinKeyboardDevice& device,
                             const PageServices& services, std::string colourFile,
                             std::string defaultColourFile)
    : m_Root(root),
      m_Device(device),
      m_Services(services),
      m_ColourFile(std::move(colourFile)),
      m_DefaultColourFile(std::move(defaultColourFile)) {
    // The palette is made only when its holder exists, and a holder without a layout gets a
    // vertical one so the palette is placed. Its picks are connected through m_Connections, so the
    // connection ends with these controls, and each pick goes through apply as a Palette change.
    if (auto* holder = control<QWidget>("audiocolorpallet_layout")) {
        m_Palette = new ColourPalette(holder);
        m_Palette->setObjectName(QStringLiteral("deng_audioColor_Pallet"));
        m_Palette->setMinimumSize(220, 72);
        if (holder->layout() == nullptr)
            new QVBoxLayout(holder);
        holder->layout()->addWidget(m_Palette);
        QObject::connect(m_Palette, &ColourPalette::colourPicked, &m_Connections,
                         [this](const QColor& colour) {
                             apply({AudioLightControl::Palette, 0, {}, rgb8(colour)});
                         });
    }
    // Runs after the palette is built so that it starts with the device's current colour.
    Refresh();
}

MusicControls::~MusicControls() = default;

template <typename T>
T* MusicControls::control(const char* name) const {
    return m_Root != nullptr ? m_Root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

QString MusicControls::text(const char* key) const {
    return QString::fromStdString(m_Services.translate ? m_Services.translate(key) : key);
}

void MusicControls::fillStyles() {
    auto* combo = control<QComboBox>("light_combo_audiomodeSelect");
    if (combo == nullptr)
        return;
    // Clearing and refilling the combo would otherwise emit index changes that could come back as
    // a mode change.
    const QSignalBlocker block(combo);
    combo->clear();
    for (int i = 0; i < kStyles; ++i) {
        const std::string key = "light_audio_style_" + std::to_string(i);
        combo->addItem(text(key.c_str()), i);
    }
    const int style = m_Device.GetAudioLightInfo().AudioMode;
    // A mode from 0 to 6 selects its entry; a larger one, such as 9, selects nothing.
    combo->setCurrentIndex(style < kStyles ? style : -1);
}

void MusicControls::Refresh() {
    if (m_Root == nullptr)
        return;
    const AudioLightInfo& info = m_Device.GetAudioLightInfo();
    fillStyles();
    // Any non-zero ColorTypeFlags means foreground: the two type checks are set opposite each
    // other, and the colour-wheel check is enabled only in foreground mode.
    const bool foreground = info.ColorTypeFlags != 0;
    // m_Shown is the colour the edits and swatches display; pageState hands it back so
    // reduceAudioLight works from what the user saw.
    m_Shown = app::editedColour(info);
    for (const auto& [name, on] : {std::pair{"audio_FgColor_check", foreground},
                                   std::pair{"audio_BkColor_check", !foreground}}) {
        if (auto* option = control<QAbstractButton>(name)) {
            const QSignalBlocker block(option);
            option->setChecked(on);
        }
    }
    if (auto* wheel = control<QAbstractButton>("deng_7audiocolor_check")) {
        const QSignalBlocker block(wheel);
        wheel->setChecked(info.SevenColorFlags != 0);
        wheel->setEnabled(foreground);
    }
    const int channels[] = {m_Shown.red, m_Shown.green, m_Shown.blue};
    for (std::size_t i = 0; i < 3; ++i) {
        if (auto* edit = control<QLineEdit>(kChannelEdits[i])) {
            const QSignalBlocker block(edit);
            edit->setText(QString::number(channels[i]));
        }
    }
    if (auto* button = control<QAbstractButton>("deng_audiocolordp_btn"))
        button->setStyleSheet(swatchStyle(qcolour(m_Shown), false));
    if (m_Palette != nullptr)
        m_Palette->setColour(qcolour(m_Shown));
    // Presets are read again on every refresh. Each colour is stored in the button's "colour"
    // property, which the preset route reads back.
    const app::ColourOptions options = app::loadColourOptions(m_ColourFile, m_DefaultColourFile);
    for (int i = 0; i < kPresets; ++i) {
        const QString name = QStringLiteral("audiocolor_option_%1").arg(i);
        auto* option = m_Root->findChild<QAbstractButton*>(name);
        if (option == nullptr)
            continue;
        const QColor colour = QColor::fromRgba(options.presets[static_cast<std::size_t>(i)]);
        option->setProperty("colour", colour);
        option->setStyleSheet(swatchStyle(colour, false));
    }
    // Style 3 draws from the colour wheel only: its colours are not edited.
    const bool colours = info.AudioMode != kRingsStyle;
    for (const char* name : {"light_audiocolor_layout", "audiocolorpallet_layout",
                             "light_audio_presets_layout", "light_audio_type_layout"}) {
        if (auto* layout = control<QWidget>(name))
            layout->setEnabled(colours);
    }
    // The notice is shown only when musicNotice yields a non-empty key; without the service, or
    // with an empty key, it is hidden.
    if (auto* notice = control<QLabel>("light_audio_status_label")) {
        const std::string key = m_Services.musicNotice ? m_Services.musicNotice() : std::string();
        notice->setText(key.empty() ? QString() : text(key.c_str()));
        notice->setVisible(!key.empty());
    }
}

app::AudioPageState MusicControls::pageState() const {
    app::AudioPageState page;
    const auto* combo = control<QComboBox>("light_combo_audiomodeSelect");
    // With an entry selected the mode comes from the combo's item data; with nothing selected, for
    // example after an out-of-range mode, the device's own mode is used.
    page.mode = combo != nullptr && combo->currentIndex() >= 0
                    ? combo->currentData().toInt()
                    : m_Device.GetAudioLightInfo().AudioMode;
    page.wheel = checked(control<QAbstractButton>("deng_7audiocolor_check"));
    page.backgroundChecked = checked(control<QAbstractButton>("audio_BkColor_check"));
    page.foregroundChecked = checked(control<QAbstractButton>("audio_FgColor_check"));
    page.shown = m_Shown;
    return page;
}

void MusicControls::apply(const app::AudioLightChange& change) {
    const AudioLightInfo info =
        app::reduceAudioLight(m_Device.GetAudioLightInfo(), pageState(), change);
    // When the store fails, the user is asked with the not-saved text. Refresh still runs, so the
    // controls show whatever the device now holds.
    if (m_Device.SetAudioLightInfo(info) != kResultOk && m_Services.ask)
        m_Services.ask(kNotSaved, 0);
    Refresh();
}

void MusicControls::openStyles() {
    // The styles window is modal and exec blocks until it closes; it is given the audio file in
    // both the product and default data folders and translates through this page.
    CMusicWnd window(
        productDataFolder() + app::kAudioFile, defaultDataFolder() + app::kAudioFile,
        [this](const char* key) { return text(key); },
        m_Root != nullptr ? m_Root->window() : nullptr);
    window.exec();
}

bool MusicControls::RunRoute(Route route, int index, QObject* sender) {
    // Once the root widget is gone no route is handled, so the caller sees false.
    if (m_Root == nullptr)
        return false;
    switch (route) {
        case Route::AudioLightingMode:
            apply({AudioLightControl::Mode, 0, {}, {}});
            return true;
        case Route::AudioMultiColour:
            apply({AudioLightControl::MultiColour, 0, {}, {}});
            return true;
        case Route::AudioBackgroundColour:
            apply({AudioLightControl::Background, 0, {}, {}});
            return true;
        case Route::AudioForegroundColour:
            apply({AudioLightControl::Foreground, 0, {}, {}});
            return true;
        // index picks the red, green or blue edit (0 to 2). The edit's text is passed on as a
        // string, and any other index or sender is consumed without a change.
        case Route::AudioColourChannelEdit: {
            const auto* edit = qobject_cast<QLineEdit*>(sender);
            if (edit != nullptr && index >= 0 && index <= 2)
                apply({AudioLightControl::ChannelEdit, index, edit->text().toStdString(), {}});
            return true;
        }
        case Route::AudioPresetColour: {
            const auto* option = qobject_cast<QAbstractButton*>(sender);
            const QColor colour =
                option != nullptr ? option->property("colour").value<QColor>() : QColor();
            // A missing option gives black, as its missing background colour would.
            apply(
                {AudioLightControl::Preset, 0, {}, colour.isValid() ? rgb8(colour) : app::Rgb8{}});
            // Traces which preset button was pressed, followed by a fixed marker.
            tracef("audiocolor_option_%d", index);
            trace("GetLightAudioColor");
            return true;
        }
        case Route::OpenMusicLighting:
            openStyles();
            return true;
        // Routes that are not for the audio controls return false so that the caller can offer
        // them elsewhere.
        default:
            return false;
    }
}

}  // namespace qm::ui
