// The mouse's page controller: the mouse picture with its eleven buttons and the logo, the key
// settings page that assigns a button its function, the list of remapped buttons
// ("device_setkeyinfo_list"), the sensitivity stages (resolution, cycling, colour, the active
// one), the report rate, the desktop's own mouse settings ("windowdeviceset_1", hidden where the
// desktop has none), the slot where the recoil page is hosted ("recoil_page_host") and the
// lighting page ("LightControlItem").
//
// Every change goes to CTessarinMouseDevice, which stores it and writes the mouse on its worker;
// results come back as ticket callbacks on the UI thread, and the device's own changes (reports
// the event readers posted, read-backs) arrive through its observer, on the UI thread too.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/model/device_observer.h"
#include "device/model/mouse_device.h"
#include "device/model/work_ticket.h"
#include "device_page.h"
#include "keys/key_assignment_model.h"
#include "keys/key_caption.h"
#include "recoil_page.h"

#include <QAbstractButton>
class QLabel;
#include <QWidget>

namespace qm::ui {

class CKeySetControlUI;
class PeripheralLightUI;
class KeyCapture;

class MousePage final : public DevicePage, public DeviceObserver {
public:
    // Builds the page's controls into its frames; construct it before the page's notifications
    // are connected. page and device must outlive the controller.
    MousePage(QWidget* page, CTessarinMouseDevice& device, PageServices services);
    ~MousePage() override;
    MousePage(const MousePage&) = delete;
    MousePage& operator=(const MousePage&) = delete;

    bool RunRoute(app::Route route, int index, QObject* sender) override;
    void Refresh() override;
    void OnDeviceChange(CTessarinUSBDevice& device, DeviceChange change) override;

    // The colour a stage's picker gives (nothing when cancelled); the palette dialog unless
    // replaced (tests).
    using PickColour = std::function<std::optional<QColor>(const QColor& start)>;
    void setColourPicker(PickColour pick) { m_PickColour = std::move(pick); }
    // Where the recoil page goes.
    QWidget* recoilHost() const { return m_RecoilHost; }
    // How many times the page showed the device's state (tests: a posted report refreshes it).
    int refreshes() const { return m_Refreshes; }
    // True while a settings write the page asked for is out.
    bool writing() const { return !m_LastWrite.done(); }

private:
    void build();
    void buildPicture(QWidget* frame);
    void buildStages(QWidget* frame);

    // ---- picture and keys ----
    QString buttonName(int position) const;
    void showCaptions();
    bool runKeyRoute(app::Route route, int index);
    void storeSelectedKey();
    void onCapturedKey(int row);
    void writeKeyTable();
    void syncAssignments();
    void showKeyPage();

    // ---- stages and report rate ----
    bool runStageRoute(app::Route route, int index, QObject* sender);
    void showStages();
    // Shows stage n at step without storing it (the slider dragged, or a refresh).
    void showStage(int n, int step);
    void watch(const MouseChange& change);

    void applyTexts();
    QString text(std::string_view key) const;
    void tell(const std::string& text) const;
    template <typename T>
    T* control(const QString& name) const;

    QPointer<QWidget> m_Page;
    CTessarinMouseDevice& m_Device;
    PageServices m_Services;
    keys::TranslateFn m_Translate;
    keys::KeyAssignmentModel m_Model;
    std::vector<QAbstractButton*> m_KeyButtons;  // by position
    QPointer<QAbstractButton> m_Logo;
    QPointer<QWidget> m_KeyInfoList;  // "device_setkeyinfo_list"
    QPointer<QWidget> m_RecoilHost;
    std::unique_ptr<RecoilPage> m_Recoil;
    std::unique_ptr<CKeySetControlUI> m_KeySet;
    std::unique_ptr<KeyCapture> m_Capture;
    std::unique_ptr<PeripheralLightUI> m_Light;
    PickColour m_PickColour;
    WorkTicket m_LastWrite;
    int m_Refreshes = 0;
    QObject m_Connections;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm::ui
