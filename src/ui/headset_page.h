// The headset's page controller: its two audio pages, the voice page (the equaliser with its
// presets, own curves and ten bands; the microphone and its monitoring) and the voice changer
// page, built into the page's "6533_voice_frame" and "magic_frame" under the layout's control
// names. Every change goes through the headset device; the page shows what the device holds once
// the change is done. Without a headset sound card the audio controls are disabled, with one line
// saying why.
#pragma once

#include <memory>

#include "device/model/device_observer.h"
#include "device_page.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

namespace qm {
class CTessarinHS6533Device;
class WorkTicket;
}  // namespace qm

namespace qm::ui {

class HeadsetPage final : public DevicePage, public DeviceObserver {
public:
    // Construct it before the page's notifications are connected. page and device must outlive
    // the controller.
    HeadsetPage(QWidget* page, CTessarinHS6533Device& device, PageServices services);
    ~HeadsetPage() override;
    HeadsetPage(const HeadsetPage&) = delete;
    HeadsetPage& operator=(const HeadsetPage&) = delete;

    bool RunRoute(app::Route route, int index, QObject* sender) override;
    void Refresh() override;
    void OnDeviceChange(CTessarinUSBDevice& device, DeviceChange change) override;

private:
    void buildVoicePage(QWidget* frame);
    void buildMagicPage(QWidget* frame);
    // Shows the device's state once the change behind ticket is done.
    void refreshWhenDone(const WorkTicket& ticket);

    QWidget* m_Page;
    CTessarinHS6533Device& m_Device;
    PageServices m_Services;
    QAbstractButton* m_EqOptions[13] = {};
    QSlider* m_Bands[10] = {};
    QWidget* m_CustomLayout = nullptr;
    QComboBox* m_Names = nullptr;
    QLineEdit* m_NameEdit = nullptr;
    QAbstractButton* m_MicOption = nullptr;
    QSlider* m_MicSlider = nullptr;
    QAbstractButton* m_MonitorOption = nullptr;
    QSlider* m_MonitorSlider = nullptr;
    QLabel* m_VoiceNote = nullptr;
    QAbstractButton* m_MagicEnable = nullptr;
    QWidget* m_MagicLayout = nullptr;
    QAbstractButton* m_MagicOptions[4] = {};
    QLabel* m_MagicNote = nullptr;
    QWidget* m_VoiceControls = nullptr;
    QWidget* m_MagicControls = nullptr;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm::ui
