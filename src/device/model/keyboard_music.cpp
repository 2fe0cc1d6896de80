// The keyboard's music lighting (mode 29): its music settings, and the band values the audio
// client hands it.
#include "device/model/keyboard_device.h"
#include "platform/trace.h"

namespace qm {

// Replaces the held music settings with the profile's and passes them to the preview when there is
// one; nothing is saved.
void CTessarinKeyboardDevice::loadMusicInfo() {
    m_AudioLightInfo = m_Profile.ReadAudioLightInfo();
    if (light::KeyboardPreview* preview = m_Lighting.preview())
        preview->setMusicInfo(m_AudioLightInfo);
}

// Memory and preview take the settings before the save, so a failed save leaves them in effect
// while the call returns kResultProfileNotSaved.
int CTessarinKeyboardDevice::SetAudioLightInfo(const AudioLightInfo& info) {
    m_AudioLightInfo = info;
    if (light::KeyboardPreview* preview = m_Lighting.preview())
        preview->setMusicInfo(info);
    m_Profile.WriteAudioLightInfo(info);
    if (!m_Profile.SaveActiveEntry()) {
        tracef("%s: the music settings could not be saved", m_DeviceName.c_str());
        return kResultProfileNotSaved;
    }
    return kResultOk;
}

// Levels and bands (below) go only to the preview; with no preview they are dropped, and neither
// is stored on the device.
void CTessarinKeyboardDevice::OnAudioLevels(std::span<const std::int32_t> levels) {
    if (light::KeyboardPreview* preview = m_Lighting.preview())
        preview->onAudioLevels(levels);
}

void CTessarinKeyboardDevice::OnAudioBands(std::span<const std::int32_t> values) {
    if (light::KeyboardPreview* preview = m_Lighting.preview())
        preview->audio().setBands(values);
}

}  // namespace qm
