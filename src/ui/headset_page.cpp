/*
 * Builds and drives the headset's voice and voice changer controls. The constructor builds each
 * frame it finds by name into the page, starts observing the device and shows its state. RunRoute
 * turns each routed event into a device call, and for calls that return a WorkTicket it refreshes
 * once the work is done. Refresh writes the device's audio settings into the controls with their
 * signals blocked, so showing state does not emit the controls' own signals. The done callbacks
 * hold m_Alive only weakly, which stops a callback from refreshing a controller that has gone.
 */
#include "headset_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "device/model/peripheral_devices.h"

namespace qm::ui {
namespace {

// Band sliders run from -20 to 20. Of the 13 EQ options, the last is the own curve, which Refresh
// recognises as EqType 13.
constexpr int kBandLimit = 20;
constexpr int kEqOptions = 13;
constexpr int kMagicOptions = 4;

QPushButton* option(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCheckable(true);
    return button;
}

QSlider* slider(QWidget* parent, const QString& name, Qt::Orientation orientation, int low,
                int high) {
    auto* s = new QSlider(orientation, parent);
    s->setObjectName(name);
    s->setRange(low, high);
    // Without tracking, valueChanged comes only when the user releases the handle, so a drag makes
    // one device call instead of one per step.
    s->setTracking(false);
    return s;
}

void setChecked(QAbstractButton* button, bool checked) {
    if (button == nullptr)
        return;
    // Blocking signals keeps a programmatic update from looking like a user click and starting
    // another device change.
    const QSignalBlocker quiet(button);
    button->setChecked(checked);
}

void setValue(QSlider* s, int value) {
    if (s == nullptr)
        return;
    const QSignalBlocker quiet(s);
    s->setValue(value);
}

QLayout* frameLayout(QWidget* frame) {
    // A frame without a layout gets a vertical one, so the widgets added to it are laid out.
    if (frame->layout() == nullptr)
        new QVBoxLayout(frame);
    return frame->layout();
}

}  // namespace

HeadsetPage::HeadsetPage(QWidget* page, CTessarinHS6533Device& device, PageServices services)
    : m_Page(page), m_Device(device), m_Services(std::move(services)) {
    // A page layout without either frame leaves those controls null, and the later uses check for
    // null.
    if (auto* voice = m_Page->findChild<QWidget*>(QStringLiteral("6533_voice_frame")))
        buildVoicePage(voice);
    if (auto* magic = m_Page->findChild<QWidget*>(QStringLiteral("magic_frame")))
        buildMagicPage(magic);
    m_Device.AddObserver(this);
    Refresh();
}

HeadsetPage::~HeadsetPage() {
    // The device outlives the controller, so it must stop calling this observer before the
    // controller goes.
    m_Device.RemoveObserver(this);
}

void HeadsetPage::buildVoicePage(QWidget* frame) {
    m_VoiceNote = new QLabel(frame);
    m_VoiceNote->setObjectName(QStringLiteral("6533_audio_note"));
    m_VoiceNote->setWordWrap(true);
    frameLayout(frame)->addWidget(m_VoiceNote);

    m_VoiceControls = new QWidget(frame);
    auto* column = new QVBoxLayout(m_VoiceControls);
    auto* presets = new QGridLayout;
    for (int n = 1; n <= kEqOptions; ++n) {
        m_EqOptions[n - 1] =
            option(m_VoiceControls, QStringLiteral("6533_eq_option_%1").arg(n),
                   n == kEqOptions ? QStringLiteral("Own") : QStringLiteral("EQ %1").arg(n));
        // Options sit seven to a row: option n goes to row (n-1)/7, column (n-1)%7, so options 1
        // to 7 fill row 0 and 8 to 13 fill row 1.
        presets->addWidget(m_EqOptions[n - 1], (n - 1) / 7, (n - 1) % 7);
    }
    column->addLayout(presets);

    auto* bands = new QHBoxLayout;
    static const char* kFrequencies[] = {"31", "62", "125", "250", "500",
                                         "1k", "2k", "4k",  "8k",  "16k"};
    // Ten sliders, suffixed 0 to 9, matching kFrequencies. Refresh expects ShownBands to hold at
    // least ten values for them.
    for (int b = 0; b < 10; ++b) {
        auto* cell = new QVBoxLayout;
        m_Bands[b] = slider(m_VoiceControls, QStringLiteral("6533_eq_hz_slider_%1").arg(b),
                            Qt::Vertical, -kBandLimit, kBandLimit);
        m_Bands[b]->setMinimumHeight(110);
        cell->addWidget(m_Bands[b], 0, Qt::AlignHCenter);
        cell->addWidget(new QLabel(QString::fromLatin1(kFrequencies[b]), m_VoiceControls), 0,
                        Qt::AlignHCenter);
        bands->addLayout(cell);
    }
    column->addLayout(bands);

    // The name combo, the edit and the save and delete buttons share one widget, so Refresh can
    // enable them together only for the own curve.
    m_CustomLayout = new QWidget(m_VoiceControls);
    m_CustomLayout->setObjectName(QStringLiteral("custom_eq_option_layout"));
    auto* custom = new QHBoxLayout(m_CustomLayout);
    m_Names = new QComboBox(m_CustomLayout);
    m_Names->setObjectName(QStringLiteral("custom_eq_name_combo"));
    m_Names->setMinimumWidth(140);
    m_NameEdit = new QLineEdit(m_CustomLayout);
    m_NameEdit->setObjectName(QStringLiteral("custom_eq_name_edit"));
    m_NameEdit->setPlaceholderText(QStringLiteral("name"));
    auto* save = new QPushButton(QStringLiteral("Save"), m_CustomLayout);
    save->setObjectName(QStringLiteral("hs_EQ_btn_save"));
    auto* remove = new QPushButton(QStringLiteral("Delete"), m_CustomLayout);
    remove->setObjectName(QStringLiteral("hs_EQ_btn_delete"));
    custom->addWidget(m_Names);
    custom->addWidget(m_NameEdit);
    custom->addWidget(save);
    custom->addWidget(remove);
    column->addWidget(m_CustomLayout);

    auto* mic = new QGridLayout;
    m_MicOption =
        option(m_VoiceControls, QStringLiteral("6533_MicIn_option"), QStringLiteral("Microphone"));
    m_MicSlider =
        slider(m_VoiceControls, QStringLiteral("6533_MicIn_slider"), Qt::Horizontal, 0, 100);
    m_MonitorOption = option(m_VoiceControls, QStringLiteral("6533_MicMoniter_option"),
                             QStringLiteral("Monitoring"));
    m_MonitorSlider =
        slider(m_VoiceControls, QStringLiteral("6533_MicMoniter_slider"), Qt::Horizontal, 0, 100);
    mic->addWidget(m_MicOption, 0, 0);
    mic->addWidget(m_MicSlider, 0, 1);
    mic->addWidget(m_MonitorOption, 1, 0);
    mic->addWidget(m_MonitorSlider, 1, 1);
    column->addLayout(mic);
    frameLayout(frame)->addWidget(m_VoiceControls);
}

void HeadsetPage::buildMagicPage(QWidget* frame) {
    m_MagicNote = new QLabel(frame);
    m_MagicNote->setObjectName(QStringLiteral("magic_audio_note"));
    m_MagicNote->setWordWrap(true);
    frameLayout(frame)->addWidget(m_MagicNote);
    m_MagicControls = new QWidget(frame);
    auto* column = new QVBoxLayout(m_MagicControls);
    m_MagicEnable = option(m_MagicControls, QStringLiteral("magic_enable_option"),
                           QStringLiteral("Voice changer"));
    column->addWidget(m_MagicEnable);
    m_MagicLayout = new QWidget(m_MagicControls);
    m_MagicLayout->setObjectName(QStringLiteral("magic_option_layout"));
    auto* effects = new QHBoxLayout(m_MagicLayout);
    for (int n = 1; n <= kMagicOptions; ++n) {
        m_MagicOptions[n - 1] = option(m_MagicLayout, QStringLiteral("magic_option_%1").arg(n),
                                       QStringLiteral("Effect %1").arg(n));
        effects->addWidget(m_MagicOptions[n - 1]);
    }
    column->addWidget(m_MagicLayout);
    column->addStretch();
    frameLayout(frame)->addWidget(m_MagicControls);
}

void HeadsetPage::refreshWhenDone(const WorkTicket& ticket) {
    std::weak_ptr<bool> alive = m_Alive;
    // The callback keeps only a weak_ptr to m_Alive. Once the controller is destroyed its
    // shared_ptr goes, lock() fails and the raw this is never touched.
    ticket.onDone([this, alive](int) {
        if (alive.lock())
            Refresh();
    });
}

bool HeadsetPage::RunRoute(app::Route route, int index, QObject* sender) {
    using app::Route;
    // The sender is cast both ways. A route that needs a button or a slider does nothing when the
    // sender is the other type, yet still reports the route as handled.
    auto* button = qobject_cast<QAbstractButton*>(sender);
    auto* s = qobject_cast<QSlider*>(sender);
    switch (route) {
        case Route::EqPreset:
            refreshWhenDone(m_Device.SetEqType(index));
            return true;
        case Route::EqBandSlider:
            if (s != nullptr)
                refreshWhenDone(m_Device.SetEqBand(index, s->value()));
            return true;
        case Route::EqPresetSelect:
            if (m_Names != nullptr && m_Names->currentIndex() >= 0)
                refreshWhenDone(m_Device.SelectCustomEq(m_Names->currentIndex()));
            return true;
        case Route::EqPresetSave: {
            const std::string name = m_NameEdit != nullptr ? m_NameEdit->text().toStdString() : "";
            // A missing edit saves under an empty name. A zero result from SaveCustomEq shows
            // message_text_5 with only a confirm button.
            if (m_Device.SaveCustomEq(name) == 0 && m_Services.ask)
                m_Services.ask("message_text_5", 0);
            // Save and delete return no ticket, so the page refreshes at once.
            Refresh();
            return true;
        }
        case Route::EqPresetDelete:
            if (m_Names != nullptr)
                m_Device.DeleteCustomEq(m_Names->currentIndex());
            Refresh();
            return true;
        case Route::MicInEnable:
            if (button != nullptr)
                refreshWhenDone(m_Device.SetMicMuted(!button->isChecked()));
            return true;
        case Route::MicMonitorEnable:
            if (button != nullptr)
                refreshWhenDone(m_Device.SetMonitorMuted(!button->isChecked()));
            return true;
        case Route::MicInLevel:
            if (s != nullptr)
                refreshWhenDone(m_Device.SetMicLevel(s->value()));
            return true;
        case Route::MicMonitorLevel:
            if (s != nullptr)
                refreshWhenDone(m_Device.SetMonitorLevel(s->value()));
            return true;
        case Route::VoiceChangerEnable:
            if (button != nullptr)
                refreshWhenDone(m_Device.SetMagicEnabled(button->isChecked()));
            return true;
        case Route::VoiceChangerPreset:
            refreshWhenDone(m_Device.SetMagicType(index));
            return true;
        default:
            return false;
    }
}

void HeadsetPage::Refresh() {
    const SystemSetStages& stages = m_Device.AudioSettings();
    // EqType 13 is the own curve. Only then does the combo show the stored own-curve index and the
    // custom controls become enabled; otherwise the combo shows no selection (-1).
    const int eqType = stages[SystemSetIndex::EqType];
    for (int n = 1; n <= kEqOptions; ++n)
        setChecked(m_EqOptions[n - 1], n == eqType);
    const std::vector<int> bands = m_Device.ShownBands();
    for (int b = 0; b < 10; ++b)
        setValue(m_Bands[b], bands[static_cast<std::size_t>(b)]);
    if (m_Names != nullptr) {
        const QSignalBlocker quiet(m_Names);
        // The name list is rebuilt on each refresh from EqNames, so saved or deleted names show
        // straight away.
        m_Names->clear();
        for (const std::string& name : m_Device.EqNames())
            m_Names->addItem(QString::fromStdString(name));
        m_Names->setCurrentIndex(eqType == 13 ? stages[SystemSetIndex::CustomEqSeletIndex] : -1);
    }
    if (m_CustomLayout != nullptr)
        m_CustomLayout->setEnabled(eqType == 13);
    const HeadsetAudioState& held = m_Device.BackendState();
    setChecked(m_MicOption, stages[SystemSetIndex::MicInSelect] != 0);
    setValue(m_MicSlider, stages[SystemSetIndex::MicInValue]);
    setChecked(m_MonitorOption, stages[SystemSetIndex::MicMoniterSelect] != 0);
    setValue(m_MonitorSlider, stages[SystemSetIndex::MicMoniterValue]);
    // Both monitoring controls follow the backend's monitorPresent, while still showing the stored
    // values.
    if (m_MonitorOption != nullptr) {
        m_MonitorOption->setEnabled(held.monitorPresent);
        m_MonitorSlider->setEnabled(held.monitorPresent);
    }
    const bool magic = stages[SystemSetIndex::MagicEnable] != 0;
    setChecked(m_MagicEnable, magic);
    if (m_MagicLayout != nullptr)
        m_MagicLayout->setEnabled(magic);
    for (int n = 1; n <= kMagicOptions; ++n)
        setChecked(m_MagicOptions[n - 1], n == stages[SystemSetIndex::MagicType]);

    // Without the headset's sound card nothing here would reach it.
    const bool available = m_Device.AudioAvailable();
    const QString why = QString::fromStdString(m_Device.AudioUnavailableReason());
    // Disabling a container disables all its children whatever their own enabled state, so this
    // applies on top of the enabling done above.
    for (QWidget* controls : {m_VoiceControls, m_MagicControls})
        if (controls != nullptr)
            controls->setEnabled(available);
    for (QLabel* note : {m_VoiceNote, m_MagicNote}) {
        if (note == nullptr)
            continue;
        // The reason is shown only while audio is unavailable, and the note is hidden otherwise.
        note->setText(available ? QString() : why);
        note->setVisible(!available);
    }
}

void HeadsetPage::OnDeviceChange(CTessarinUSBDevice&, DeviceChange change) {
    // Other changes, such as ExternalControl, do not redraw this page.
    if (change == DeviceChange::Attached || change == DeviceChange::ProfileLoaded ||
        change == DeviceChange::PageRefresh)
        Refresh();
}

}  // namespace qm::ui
