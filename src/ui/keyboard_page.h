// The keyboard's page controller: the key picture, the key settings page and the system
// settings, bound to the keyboard device object. It shows the device's key assignments and
// settings, turns the page's routed events into the device's operations, and follows the device
// through its observer. While the page is shown the picture previews the keyboard's lighting:
// the device renders its mode for the preview, and each key shows its LED's colour, taken from
// the device's colour model on the UI thread's timer.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "device/model/device_observer.h"
#include "device/model/keyboard_device.h"
#include "device/model/keyboard_settings.h"
#include "device/model/work_ticket.h"
#include "device_page.h"
#include "keys/key_assignment_model.h"
#include "keys/key_caption.h"
#include "platform/dispatcher.h"

class QAbstractButton;
class QWidget;

namespace qm {
class CTessarinKeyboardDevice;
}

namespace qm::ui {

class CKeyPictureUI;
class CKeySetControlUI;
class CLightControlUI;
class CMacroControlUI;
class KeyCapture;

class KeyboardPage final : public DevicePage, public DeviceObserver {
public:
    // Builds the key settings page into the page's "KeySetControlItem"; construct it before the
    // page's notifications are connected. page and device must outlive the controller.
    KeyboardPage(QWidget* page, CTessarinKeyboardDevice& device, PageServices services);
    ~KeyboardPage() override;
    KeyboardPage(const KeyboardPage&) = delete;
    KeyboardPage& operator=(const KeyboardPage&) = delete;

    bool RunRoute(app::Route route, int index, QObject* sender) override;
    void Refresh() override;
    void OnDeviceChange(CTessarinUSBDevice& device, DeviceChange change) override;
    void StopRecording() override;

    // The lighting page.
    CLightControlUI* lightPage() const { return m_Light.get(); }
    // The key settings page's state (selected key, records, controls).
    const keys::KeyAssignmentModel& model() const { return m_Model; }
    // The macro editor of the macro tab.
    CMacroControlUI& macros() { return *m_Macros; }
    // True from "key_butt_prosave" until the page has heard how its key table write went.
    bool keyTableWriting() const { return !m_KeyTableWrite.done(); }
    // Whether the picture previews the lighting now (the page is shown).
    bool previewing() const { return m_Previewing; }

private:
    // ---- picture ----
    QString ownCaption(int position) const;
    void showCaptions();
    void showCaption(int position);
    // Which keys can be clicked: the keys the keyboard has (once its layout is read), and FN only
    // while the picture edits lighting.
    void showKeysEnabled();
    // The page was shown or hidden (the window too): the preview starts or stops.
    void setPreviewing(bool shown);
    // Each key's light from the colour model, then again after the refresh period.
    void showLights();

    // ---- key settings page ----
    bool runKeyRoute(app::Route route, int index);
    bool selectKey(int position);
    // The model's current record of the selected key goes to the device and its profile.
    void storeSelectedKey();
    void onCapturedKey(int row);
    // The function tab shown now (lighting when nobody says).
    int functionPage() const;
    void writeKeyTable();
    // sent: the key list as it was when the write was asked for.
    void keyTableWritten(const KeyTableSave& save, const std::vector<KeyAssignmentRecord>& sent,
                         int keyTableResult);
    // Takes the device's key list and macro names when they changed underneath the page.
    void syncAssignments();
    void showKeyPage();
    // ---- macros ----
    void buildMacroPage();
    // Deletes a macro with its key references, then tells how the block and key table went.
    bool deleteMacro(std::size_t index);

    // ---- system settings ----
    bool runSystemRoute(app::Route route, int index, QObject* sender);
    void setSetting(KeyboardSetting setting, int value);
    // clearTryOut: the repeat try-out box is emptied too (when the device's state is shown anew).
    void showSystem(bool clearTryOut);

    void applyTexts();
    QString text(std::string_view key) const;
    // Shows a message; a language key or a plain text.
    void tell(const std::string& text) const;
    template <typename T>
    T* control(const char* name) const;

    QPointer<QWidget> m_Page;
    CTessarinKeyboardDevice& m_Device;
    PageServices m_Services;
    keys::TranslateFn m_Translate;
    keys::KeyAssignmentModel m_Model;
    std::unique_ptr<CKeyPictureUI> m_Picture;
    std::unique_ptr<CKeySetControlUI> m_KeySet;
    std::unique_ptr<KeyCapture> m_Capture;
    std::unique_ptr<CLightControlUI> m_Light;  // the lighting page ("LightControlItem")
    std::unique_ptr<CMacroControlUI> m_Macros;
    WorkTicket m_KeyTableWrite;             // the last key table write (done when none is out)
    QObject m_Connections;                  // context of the page's signal connections
    std::unique_ptr<QObject> m_ShownWatch;  // hears the page's show and hide events
    bool m_Previewing = false;
    Dispatcher::TimerId m_LightTimer = 0;
    // Device work results that arrive after the page is gone find this expired.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm::ui
