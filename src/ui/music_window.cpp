/*
 * Builds the music styles dialog and keeps the styles in m_Settings, loaded from the user file and
 * the default file: checkable tabs and name edits for each style, three 0 to 255 channel sliders
 * and OK and close buttons. The sliders write straight into the selected style's colour, while
 * select and showColour copy that colour back into the sliders with signals blocked, so showing a
 * style never writes it. Nothing reaches the disk until accept, which settles every name, saves
 * the styles and then passes the capture colour values to the sink.
 */
#include "music_window.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "platform/trace.h"

namespace qm::ui {
namespace {

constexpr const char* kSliderNames[] = {"audio_r_slider", "audio_g_slider", "audio_b_slider"};
constexpr const char* kChannelLabels[] = {"R", "G", "B"};

}  // namespace

CMusicWnd::CMusicWnd(std::string userFile, std::string defaultFile, Translate translate,
                     QWidget* parent, ColourSink sink)
    : QDialog(parent),
      m_UserFile(std::move(userFile)),
      m_Settings(app::loadAudioStyles(m_UserFile, defaultFile)),
      m_Sink(std::move(sink)) {
    setObjectName(QStringLiteral("MusicWnd"));
    setWindowTitle(translate("music_window_title"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    auto* names = new QHBoxLayout;
    // Each style index i is the tab's id in the button group, so idClicked hands select the style
    // index itself; the object names count from 1, so i = 0 gives "audio_select_tab1".
    for (int i = 0; i < app::kAudioStyles; ++i) {
        auto* tab = new QPushButton(QString::number(i + 1), this);
        tab->setObjectName(QStringLiteral("audio_select_tab%1").arg(i + 1));
        tab->setCheckable(true);
        group->addButton(tab, i);
        tabs->addWidget(tab);
        m_Tabs[static_cast<std::size_t>(i)] = tab;
        auto* name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("audio_edit_name%1").arg(i + 1));
        name->setText(QString::fromStdString(m_Settings.names[static_cast<std::size_t>(i)]));
        names->addWidget(name);
        m_Names[static_cast<std::size_t>(i)] = name;
        // i is captured by value because the lambda runs long after the loop has finished.
        connect(name, &QLineEdit::editingFinished, this, [this, i] { nameEdited(i); });
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int style) { select(style); });
    layout->addLayout(tabs);
    layout->addLayout(names);
    for (std::size_t c = 0; c < 3; ++c) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QString::fromLatin1(kChannelLabels[c]), this));
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::fromLatin1(kSliderNames[c]));
        slider->setRange(0, 255);
        row->addWidget(slider);
        layout->addLayout(row);
        m_Sliders[c] = slider;
        // The selected style is looked up when the value changes, so a move lands on whatever
        // style is chosen then: with style 2 selected, moving R to 128 sets colours[2].red to 128.
        connect(slider, &QSlider::valueChanged, this, [this, c](int value) {
            app::AudioStyleColour& colour =
                m_Settings.colours[static_cast<std::size_t>(m_Settings.selected)];
            std::uint8_t* channels[] = {&colour.red, &colour.green, &colour.blue};
            *channels[c] = static_cast<std::uint8_t>(value);
        });
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(translate("music_ok_text"), this);
    ok->setObjectName(QStringLiteral("okbtn"));
    auto* close = new QPushButton(translate("music_close_text"), this);
    close->setObjectName(QStringLiteral("closebtn"));
    connect(ok, &QPushButton::clicked, this, &CMusicWnd::accept);
    connect(close, &QPushButton::clicked, this, &CMusicWnd::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Checks the stored style's tab and loads its colour; a stored index outside 0 to
    // kAudioStyles-1 is ignored by select, which leaves no tab checked.
    select(m_Settings.selected);
}

void CMusicWnd::select(int style) {
    // The check guards the array indexing below against a bad id or stored index.
    if (style < 0 || style >= app::kAudioStyles)
        return;
    m_Settings.selected = style;
    m_Tabs[static_cast<std::size_t>(style)]->setChecked(true);
    showColour();
}

void CMusicWnd::showColour() {
    const app::AudioStyleColour& colour =
        m_Settings.colours[static_cast<std::size_t>(m_Settings.selected)];
    const int channels[] = {colour.red, colour.green, colour.blue};
    for (std::size_t c = 0; c < 3; ++c) {
        // The blocker keeps valueChanged quiet, so loading a colour does not run the slider lambda
        // and write it straight back.
        const QSignalBlocker block(m_Sliders[c]);
        m_Sliders[c]->setValue(channels[c]);
    }
}

void CMusicWnd::nameEdited(int style) {
    QLineEdit* edit = m_Names[static_cast<std::size_t>(style)];
    // An emptied edit gets app::defaultStyleName for its index before the name is stored.
    if (edit->text().isEmpty())
        edit->setText(QString::fromStdString(app::defaultStyleName(style)));
    m_Settings.names[static_cast<std::size_t>(style)] = edit->text().toStdString();
}

void CMusicWnd::accept() {
    // Running every name again takes in an edit whose editingFinished has not fired yet, and it
    // restores the defaults of emptied names before saving.
    for (int i = 0; i < app::kAudioStyles; ++i)
        nameEdited(i);
    // A failed save is only traced; the sink is still called and the dialog still closes as
    // accepted.
    if (!app::saveAudioStyles(m_UserFile, m_Settings))
        tracef("music styles: %s could not be written", m_UserFile.c_str());
    // The sink is optional because the constructor defaults it to an empty function.
    if (m_Sink)
        m_Sink(app::captureColourValues(m_Settings));
    QDialog::accept();
}

}  // namespace qm::ui
