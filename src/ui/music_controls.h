// The lighting page's music controls (mode 29): the music style combo, the colour type options
// (foreground or background), the colour wheel check, the channel edits, the preset colours and
// the palette of the music colours, the capture styles button ("MusicWnd") and the one-line
// notice about the sound source. Each event reads the page into the device's AudioLightInfo,
// changes it (app::reduceAudioLight) and stores it (SetAudioLightInfo), then shows it again.
#pragma once

#include <QObject>
#include <QPointer>

#include <string>

#include "app/audio_light_changes.h"
#include "app/event_routes.h"
#include "device_page.h"

class QWidget;

namespace qm {
class CTessarinKeyboardDevice;
}

namespace qm::ui {

class ColourPalette;

class MusicControls {
public:
    // root: the lighting page's layout. colourFile and defaultColourFile: the preset colours.
    MusicControls(QWidget* root, CTessarinKeyboardDevice& device, const PageServices& services,
                  std::string colourFile, std::string defaultColourFile);
    ~MusicControls();
    MusicControls(const MusicControls&) = delete;
    MusicControls& operator=(const MusicControls&) = delete;

    // The music routes; false for others.
    bool RunRoute(app::Route route, int index, QObject* sender);
    // SetAudioLightInfo's page side: shows the device's record.
    void Refresh();

private:
    void apply(const app::AudioLightChange& change);
    app::AudioPageState pageState() const;
    void fillStyles();
    void openStyles();
    template <typename T>
    T* control(const char* name) const;
    QString text(const char* key) const;

    QPointer<QWidget> m_Root;
    CTessarinKeyboardDevice& m_Device;
    PageServices m_Services;
    std::string m_ColourFile;
    std::string m_DefaultColourFile;
    ColourPalette* m_Palette = nullptr;
    app::Rgb8 m_Shown;  // the colour "deng_audiocolordp_btn" shows
    QObject m_Connections;
};

}  // namespace qm::ui
