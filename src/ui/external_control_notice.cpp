/*
 * Shows which SDK client is streaming colours to a device and lets the user release it. The
 * constructor builds the label and button, puts the frame first in the page's box layout and
 * registers as the device's observer. OnDeviceChange refreshes on ExternalControl changes, and
 * Refresh shows the frame only while ExternalController() names a client. Detach runs from the
 * destructor and from the page controller's destructor. It leaves m_Device null, so later
 * refreshes hide the frame and clicks do nothing.
 */
#include "external_control_notice.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "device/model/tessarin_usb_device.h"

namespace qm::ui {

ExternalControlNotice::ExternalControlNotice(
    QWidget* page, CTessarinUSBDevice& device,
    std::function<std::string(const std::string&)> translate)
    : QFrame(page), m_Device(&device), m_Translate(std::move(translate)) {
    setObjectName(QStringLiteral("sdk_control_notice"));
    auto* row = new QHBoxLayout(this);
    m_Label = new QLabel(this);
    m_Label->setObjectName(QStringLiteral("sdk_control_text"));
    auto* takeBack = new QPushButton(
        QString::fromStdString(text("sdk_take_back_text", "Take control back")), this);
    takeBack->setObjectName(QStringLiteral("sdk_take_back_btn"));
    row->addWidget(m_Label, 1);
    row->addWidget(takeBack);
    connect(takeBack, &QPushButton::clicked, this, [this] {
        if (m_Device != nullptr)
            m_Device->ReleaseExternalColours();
    });
    // Only a box layout takes the frame at index 0. With any other layout, or none, the frame
    // stays a child of the page but is not placed in a layout.
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
        box->insertWidget(0, this);
    device.AddObserver(this);
    // Sets the first visibility and text before any device change arrives.
    Refresh();
}

ExternalControlNotice::~ExternalControlNotice() {
    Detach();
}

void ExternalControlNotice::Detach() {
    if (m_Device == nullptr)
        return;
    m_Device->RemoveObserver(this);
    // Cleared after unregistering, so a second Detach returns early instead of removing the
    // observer twice.
    m_Device = nullptr;
    hide();
}

std::string ExternalControlNotice::text(const std::string& key, const char* fallback) const {
    const std::string translated = m_Translate ? m_Translate(key) : key;
    // Falls back to the built-in text when there is no translator or the translator hands the key
    // back unchanged, as it does for unknown keys.
    return translated == key ? fallback : translated;
}

void ExternalControlNotice::Refresh() {
    const std::optional<std::string> client =
        m_Device != nullptr ? m_Device->ExternalController() : std::nullopt;
    if (client)
        m_Label->setText(QString::fromStdString(
            text("sdk_controlled_text", "controlled by an SDK client:") + " " + *client));
    setVisible(client.has_value());
}

void ExternalControlNotice::OnDeviceChange(CTessarinUSBDevice&, DeviceChange change) {
    if (change == DeviceChange::ExternalControl)
        Refresh();
}

}  // namespace qm::ui
