/*
 * Builds a colour dialog in code: a palette, three channel edits with a preview swatch, a grid of
 * preset and a grid of collected swatches, an optional seven-colour switch, and OK and Cancel. The
 * options come from loadColourOptions, and changes are written back only when that load set
 * m_Writable. m_Colour is the current colour. Each way of choosing one sets it, and showEdits and
 * showOptions then redraw the edits and swatches from it and m_Options.
 */
#include "colour_picker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/light_changes.h"
#include "colour_palette.h"

namespace qm::ui {
namespace {

constexpr int kSwatch = 22;
constexpr int kPerRow = 10;

QColor fromArgb(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

std::uint32_t argbOf(const QColor& colour) {
    // Alpha is always forced to 0xFF. For example, QColor(255,128,0) gives 0xFFFF8000.
    return 0xFF000000U | (static_cast<std::uint32_t>(colour.red()) << 16) |
           (static_cast<std::uint32_t>(colour.green()) << 8) |
           static_cast<std::uint32_t>(colour.blue());
}

QPushButton* swatch(QWidget* parent, const QString& name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(kSwatch, kSwatch);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

QString swatchStyle(const QColor& colour, bool selected) {
    const QString border =
        selected ? QStringLiteral("2px solid #ffffff") : QStringLiteral("1px solid #3a3d45");
    // An invalid colour, such as an empty collected slot, draws as a transparent swatch. A
    // selected one gets the 2px white border.
    if (!colour.isValid())
        return QStringLiteral("background: transparent; border: %1; border-radius: 3px;")
            .arg(border);
    return QStringLiteral("background: %1; border: %2; border-radius: 3px;")
        .arg(colour.name(QColor::HexRgb), border);
}

CColorSelectWnd::CColorSelectWnd(std::string userFile, std::string defaultFile,
                                 bool offerSevenColour, const QColor& start,
                                 const Translate& translate, QWidget* parent)
    : QDialog(parent), m_UserFile(std::move(userFile)), m_Colour(start) {
    setObjectName(QStringLiteral("ColorSelectWnd"));
    setWindowTitle(translate("color_select_title_text"));
    // Also reports through m_Writable whether save may replace the user file.
    m_Options = app::loadColourOptions(m_UserFile, defaultFile, &m_Writable);

    auto* layout = new QVBoxLayout(this);
    m_Palette = new ColourPalette(this);
    m_Palette->setObjectName(QStringLiteral("Pallet"));
    m_Palette->setMinimumSize(300, 120);
    layout->addWidget(m_Palette);
    connect(m_Palette, &ColourPalette::colourPicked, this,
            [this](const QColor& colour) { pickFromPalette(colour); });

    auto* channels = new QHBoxLayout;
    const char* names[] = {"color_edit_r", "color_edit_g", "color_edit_b"};
    const char* captions[] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        channels->addWidget(new QLabel(QString::fromLatin1(captions[i]), this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(names[i]));
        edit->setMaximumWidth(56);
        // Five characters let out-of-range values be typed; commitChannels folds them back into
        // 0–255.
        edit->setMaxLength(5);
        connect(edit, &QLineEdit::editingFinished, this, [this] { commitChannels(); });
        m_Edits[static_cast<std::size_t>(i)] = edit;
        channels->addWidget(edit);
    }
    m_Show = swatch(this, QStringLiteral("color_show_btn"));
    m_Show->setFixedSize(48, kSwatch);
    channels->addWidget(m_Show);
    channels->addStretch();
    layout->addLayout(channels);

    // Builds one captioned grid of kColourOptions swatches named prefix plus index, kPerRow to a
    // row. Index 13 lands at row 1, column 3. The member pointer lets both grids share this code.
    auto grid = [this, layout](const QString& caption, const char* prefix,
                               std::array<QAbstractButton*, app::kColourOptions>& buttons,
                               void (CColorSelectWnd::*click)(int)) {
        layout->addWidget(new QLabel(caption, this));
        auto* rows = new QGridLayout;
        rows->setSpacing(4);
        for (int i = 0; i < app::kColourOptions; ++i) {
            QPushButton* button = swatch(this, QString::fromLatin1(prefix) + QString::number(i));
            connect(button, &QPushButton::clicked, this, [this, click, i] { (this->*click)(i); });
            buttons[static_cast<std::size_t>(i)] = button;
            rows->addWidget(button, i / kPerRow, i % kPerRow);
        }
        // The stretch column after the last swatch keeps the grid packed to the left.
        rows->setColumnStretch(kPerRow, 1);
        layout->addLayout(rows);
    };
    grid(translate("color_option_text"), "color_option_", m_Presets, &CColorSelectWnd::clickPreset);
    grid(translate("collect_color_option_text"), "collect_color_option_", m_Collected,
         &CColorSelectWnd::clickCollected);

    auto* sevenLayout = new QWidget(this);
    sevenLayout->setObjectName(QStringLiteral("7color_layout"));
    auto* sevenBox = new QHBoxLayout(sevenLayout);
    sevenBox->setContentsMargins(0, 0, 0, 0);
    auto* seven = new QCheckBox(translate("deng_7color_text"), sevenLayout);
    seven->setObjectName(QStringLiteral("7color"));
    m_Seven = seven;
    connect(seven, &QCheckBox::clicked, this, [this](bool on) { chooseSevenColour(on); });
    sevenBox->addWidget(seven);
    sevenBox->addStretch();
    layout->addWidget(sevenLayout);
    // When not offered, the switch is disabled as well as hidden, and chooseSevenColour refuses
    // it.
    seven->setEnabled(offerSevenColour);
    sevenLayout->setVisible(offerSevenColour);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(translate("ok_text"), this);
    ok->setObjectName(QStringLiteral("okbtn"));
    auto* close = new QPushButton(translate("cancel_text"), this);
    close->setObjectName(QStringLiteral("closebtn"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    m_Palette->setColour(m_Colour);
    showEdits();
    showOptions();
}

void CColorSelectWnd::setCurrent(const QColor& colour) {
    // Drops any alpha, so the stored and saved colour is always opaque.
    m_Colour = QColor(colour.red(), colour.green(), colour.blue());
    collect();
}

void CColorSelectWnd::collect() {
    // The chosen colour also goes into the selected collected slot. With no slot selected, nothing
    // is stored or saved.
    const int slot = m_Options.collectedSelected;
    if (slot >= 0 && slot < app::kColourOptions) {
        m_Options.collected[static_cast<std::size_t>(slot)] = argbOf(m_Colour);
        save();
    }
    // Any concrete choice turns seven-colour off.
    m_SevenColour = false;
    if (m_Seven != nullptr) {
        const QSignalBlocker block(m_Seven);
        m_Seven->setChecked(false);
    }
    showOptions();
}

void CColorSelectWnd::pickFromPalette(const QColor& colour) {
    setCurrent(colour);
    // The palette already shows the picked colour, so only the edits need refreshing.
    showEdits();
}

void CColorSelectWnd::commitChannels() {
    // Out of range and non-numeric channels read as 255 and 0, and the edits show so.
    std::array<int, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i)
        rgb[i] = app::channelValue(m_Edits[i]->text().toStdString());
    setCurrent(QColor(rgb[0], rgb[1], rgb[2]));
    // The colour came from the edits, so the palette marker has to follow it.
    m_Palette->setColour(m_Colour);
    showEdits();
}

void CColorSelectWnd::clickPreset(int index) {
    if (index < 0 || index >= app::kColourOptions)
        return;
    // The preset selection is saved, and setCurrent then also copies the preset into the selected
    // collected slot.
    m_Options.presetSelected = index;
    save();
    setCurrent(fromArgb(m_Options.presets[static_cast<std::size_t>(index)]));
    m_Palette->setColour(m_Colour);
    showEdits();
}

void CColorSelectWnd::clickCollected(int index) {
    if (index < 0 || index >= app::kColourOptions)
        return;
    m_Options.collectedSelected = index;
    const std::optional<std::uint32_t> held = m_Options.collected[static_cast<std::size_t>(index)];
    // An empty slot only becomes the selected one, in memory, so the next chosen colour fills it.
    // The current colour stays.
    if (held) {
        save();
        const QColor colour = fromArgb(*held);
        // Set directly rather than through setCurrent, so a held colour is not written back into
        // its own slot.
        m_Colour = QColor(colour.red(), colour.green(), colour.blue());
        m_SevenColour = false;
        if (m_Seven != nullptr) {
            const QSignalBlocker block(m_Seven);
            m_Seven->setChecked(false);
        }
        m_Palette->setColour(m_Colour);
        showEdits();
    }
    showOptions();
}

void CColorSelectWnd::chooseSevenColour(bool on) {
    if (m_Seven == nullptr || !m_Seven->isEnabled())
        return;
    m_SevenColour = on;
    // Blocked so that setting the box by code cannot re-enter through clicked.
    const QSignalBlocker block(m_Seven);
    m_Seven->setChecked(on);
    showOptions();
}

void CColorSelectWnd::showEdits() {
    const int values[] = {m_Colour.red(), m_Colour.green(), m_Colour.blue()};
    for (std::size_t i = 0; i < 3; ++i) {
        // Blocked so the rewrite emits nothing from the edits.
        const QSignalBlocker block(m_Edits[i]);
        m_Edits[i]->setText(QString::number(values[i]));
    }
}

void CColorSelectWnd::showOptions() {
    // In seven-colour mode the preview shows a gradient instead of m_Colour.
    m_Show->setStyleSheet(m_SevenColour
                              ? QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, "
                                               "y2:0, stop:0 red, stop:0.33 lime, stop:0.66 "
                                               "blue, stop:1 magenta); border: none;")
                              : swatchStyle(m_Colour, false));
    for (int i = 0; i < app::kColourOptions; ++i) {
        const auto at = static_cast<std::size_t>(i);
        m_Presets[at]->setStyleSheet(
            swatchStyle(fromArgb(m_Options.presets[at]), i == m_Options.presetSelected));
        const std::optional<std::uint32_t> held = m_Options.collected[at];
        m_Collected[at]->setStyleSheet(
            swatchStyle(held ? fromArgb(*held) : QColor(), i == m_Options.collectedSelected));
    }
}

void CColorSelectWnd::save() {
    // A file that could be neither read nor kept aside is not replaced unread.
    if (m_Writable)
        app::saveColourOptions(m_UserFile, m_Options);
}

}  // namespace qm::ui
