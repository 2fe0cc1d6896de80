// The mousepad's page controller: the pad has lighting only, so its page is the lighting page
// ("LightControlItem") under the profile list. Changes go to CTessarinMousePadDevice, which
// stores them and writes the pad on its worker; the pad's own changes arrive through the
// device's observer on the UI thread.
#pragma once

#include <QPointer>

#include <memory>

#include "device/model/device_observer.h"
#include "device_page.h"

class QWidget;

namespace qm {
class CTessarinMousePadDevice;
}

namespace qm::ui {

class PeripheralLightUI;

class MousepadPage final : public DevicePage, public DeviceObserver {
public:
    // page and device must outlive the controller.
    MousepadPage(QWidget* page, CTessarinMousePadDevice& device, PageServices services);
    ~MousepadPage() override;
    MousepadPage(const MousepadPage&) = delete;
    MousepadPage& operator=(const MousepadPage&) = delete;

    bool RunRoute(app::Route route, int index, QObject* sender) override;
    void Refresh() override;
    void OnDeviceChange(CTessarinUSBDevice& device, DeviceChange change) override;

private:
    void applyTexts();

    QPointer<QWidget> m_Page;
    CTessarinMousePadDevice& m_Device;
    PageServices m_Services;
    std::unique_ptr<PeripheralLightUI> m_Light;
};

}  // namespace qm::ui
