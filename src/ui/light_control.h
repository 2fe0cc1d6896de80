// CLightControlUI: the keyboard's lighting page ("LightControlItem"): the mode list, brightness
// and speed, colour edits, palette and preset colours, the 7-colour check, the direction, the
// ZZCC and custom group combos, the per-key colours of custom mode 19 (clicks and the rubber band
// on the picture, fill and clear) and the colour picker. Each mode shows exactly the controls its
// row of the enable table uses; every change goes through the change reducer and is stored as
// every settings change is (device copy, profile, save, preview, then the settings block).
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "app/event_routes.h"
#include "app/light_changes.h"
#include "device/model/work_ticket.h"
#include "device_page.h"

class QWidget;

namespace qm {
class CTessarinKeyboardDevice;
}

namespace qm::ui {

class ColourPalette;
class KeyRubberBand;
class MusicControls;

class CLightControlUI {
public:
    // Builds "LightControl.ui" into the page's "LightControlItem". colourFile and
    // defaultColourFile: the picker's "color_option_info.config" and its shipped copy.
    CLightControlUI(QWidget* page, CTessarinKeyboardDevice& device, const PageServices& services,
                    std::string colourFile, std::string defaultColourFile);
    ~CLightControlUI();
    CLightControlUI(const CLightControlUI&) = delete;
    CLightControlUI& operator=(const CLightControlUI&) = delete;

    // The page's routes (and SelectKey while the picture edits lighting); false for others.
    bool RunRoute(app::Route route, int index, QObject* sender);
    // Shows the device's LightInfo and applies the mode's row.
    void Refresh();
    // The rubber band's selection: in mode 19 the keys take the page's colour.
    void ColourKeys(const std::vector<int>& positions);
    // The colour picker's answer, applied like a palette pick (or the 7-colour choice).
    void ApplyPicked(const QColor& colour, bool sevenColour);
    QWidget* root() const { return m_Root; }
    KeyRubberBand* rubberBand() const { return m_Band.get(); }

private:
    void apply(const app::LightChange& change);
    void watch(const WorkTicket& ticket);
    void fillCombos();
    void showRow(int mode);
    void showColour();
    void showPresets();
    void openPicker();
    bool lightingShown() const;
    template <typename T>
    T* control(const char* name) const;
    QString text(const char* key) const;

    QPointer<QWidget> m_Page;
    QPointer<QWidget> m_Root;
    CTessarinKeyboardDevice& m_Device;
    PageServices m_Services;
    std::string m_ColourFile;
    std::string m_DefaultColourFile;
    ColourPalette* m_Palette = nullptr;
    std::unique_ptr<KeyRubberBand> m_Band;
    std::unique_ptr<MusicControls> m_Music;
    QObject m_Connections;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm::ui
