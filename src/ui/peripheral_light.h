// The lighting page of the mouse and the mousepad ("LightControlItem"): the mode list from the
// device's mode lists, brightness and speed, the colour edits, palette and preset colours, the
// 7-colour check and the direction, each mode showing exactly the controls of its row in the
// device's enable table. A change goes through the change reducer to the device's SetLightInfo,
// which stores it and writes the settings block on the device's worker; the page shows the
// device again when its owner passes on the device's notifications (Refresh).
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "app/event_routes.h"
#include "app/light_changes.h"
#include "app/light_controls.h"
#include "device/model/light_mode_lists.h"
#include "device/model/work_ticket.h"
#include "device_page.h"

class QColor;
class QWidget;

namespace qm {
class CTessarinMouseDevice;
class CTessarinMousePadDevice;
class CTessarinUSBDevice;
}  // namespace qm

namespace qm::ui {

class ColourPalette;

// What the page needs of a device with on-board lighting.
struct LightTarget {
    CTessarinUSBDevice* device = nullptr;  // leaves synchronised lighting on a change
    std::function<const LightInfo&()> info;
    std::function<WorkTicket(const LightInfo&)> store;
    std::function<const LightModeLists&()> modes;
    const app::LightControlRow& (*rows)(int mode) = nullptr;
};
LightTarget mouseLightTarget(CTessarinMouseDevice& mouse);
LightTarget mousepadLightTarget(CTessarinMousePadDevice& pad);

class PeripheralLightUI {
public:
    // Builds "LightControl.ui" into the page's "LightControlItem".
    PeripheralLightUI(QWidget* page, LightTarget target, const PageServices& services);
    ~PeripheralLightUI();
    PeripheralLightUI(const PeripheralLightUI&) = delete;
    PeripheralLightUI& operator=(const PeripheralLightUI&) = delete;

    // The lighting routes; false for others.
    bool RunRoute(app::Route route, int index, QObject* sender);
    // Shows the device's LightInfo and applies the mode's row.
    void Refresh();
    QWidget* root() const { return m_Root; }

private:
    void apply(const app::LightChange& change);
    void applyColour(app::LightControl which, const QColor& colour);
    void watch(const WorkTicket& ticket);
    void fillModes();
    void showColour();
    void showPresets();
    void openPicker();
    template <typename T>
    T* control(const char* name) const;
    QString text(const char* key) const;

    QPointer<QWidget> m_Root;
    LightTarget m_Target;
    PageServices m_Services;
    std::string m_ColourFile;
    std::string m_DefaultColourFile;
    ColourPalette* m_Palette = nullptr;
    QObject m_Connections;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm::ui
