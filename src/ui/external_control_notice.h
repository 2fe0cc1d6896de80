// The line a device page shows while an SDK client streams colours to the device ("controlled by
// an SDK client: NAME") with a button that takes control back. It sits at the top of the page and
// hides while nobody streams.
#pragma once

#include <QFrame>
#include <functional>
#include <string>

#include "device/model/device_observer.h"

class QLabel;

namespace qm::ui {

class ExternalControlNotice final : public QFrame, private DeviceObserver {
public:
    // Added to the top of page (a child of it); device must outlive it.
    ExternalControlNotice(QWidget* page, CTessarinUSBDevice& device,
                          std::function<std::string(const std::string&)> translate);
    ~ExternalControlNotice() override;

    void Refresh();
    // Stops following the device and hides: its page controller ends, and the device may go
    // before the page does.
    void Detach();

private:
    void OnDeviceChange(CTessarinUSBDevice& device, DeviceChange change) override;
    std::string text(const std::string& key, const char* fallback) const;

    CTessarinUSBDevice* m_Device;  // null once detached
    std::function<std::string(const std::string&)> m_Translate;
    QLabel* m_Label = nullptr;
};

}  // namespace qm::ui
