/*
 * Drives the mousepad's page by handing almost everything to one lighting controller: routes go
 * straight to it, and a refresh re-applies translated captions and then the lighting state. The
 * page registers as a device observer in its constructor and unregisters in its destructor; the
 * change kinds listed in OnDeviceChange trigger a full refresh, and any other kind is ignored.
 */
#include "mousepad_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <utility>

#include "device/model/mousepad_device.h"
#include "peripheral_light.h"

namespace qm::ui {

MousepadPage::MousepadPage(QWidget* page, CTessarinMousePadDevice& device, PageServices services)
    : m_Page(page), m_Device(device), m_Services(std::move(services)) {
    // The lighting controller is built before the observer is added and before Refresh runs,
    // because both paths dereference m_Light.
    m_Light = std::make_unique<PeripheralLightUI>(page, mousepadLightTarget(device), m_Services);
    m_Device.AddObserver(this);
    Refresh();
}

MousepadPage::~MousepadPage() {
    m_Device.RemoveObserver(this);
}

bool MousepadPage::RunRoute(app::Route route, int index, QObject* sender) {
    return m_Light->RunRoute(route, index, sender);
}

void MousepadPage::Refresh() {
    applyTexts();
    m_Light->Refresh();
}

void MousepadPage::OnDeviceChange(CTessarinUSBDevice& /*device*/, DeviceChange change) {
    switch (change) {
        case DeviceChange::Attached:
        case DeviceChange::ProfileLoaded:
        case DeviceChange::PageRefresh:
        case DeviceChange::SettingsRead:
        case DeviceChange::SlotChanged:
            Refresh();
            break;
        default:
            break;
    }
}

void MousepadPage::applyTexts() {
    if (m_Page == nullptr)
        return;
    // Only labels and buttons with a non-empty "textkey" are rewritten; without a translate
    // service the key itself is shown.
    for (QWidget* widget : m_Page->findChildren<QWidget*>()) {
        const QString key = widget->property("textkey").toString();
        if (key.isEmpty())
            continue;
        const QString text = QString::fromStdString(
            m_Services.translate ? m_Services.translate(key.toStdString()) : key.toStdString());
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text);
    }
}

}  // namespace qm::ui
