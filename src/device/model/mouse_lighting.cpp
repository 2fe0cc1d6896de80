// The mouse's lighting changes: from the lighting page, the command line and synchronised
// lighting, stored as every settings change is (device copy, profile, file, then the block).
#include "device/model/mouse_device.h"

namespace qm {

WorkTicket CTessarinMouseDevice::SetLightInfo(const LightInfo& info) {
    m_LightInfo = info;
    const bool saved = commitSettings();
    ApplyProfile();
    return queueSettingsWrite(saved);
}

WorkTicket CTessarinMouseDevice::SetLightSettings(const light::LightSettings& settings) {
    return SetLightInfo(light::lightInfoWith(m_LightInfo, settings));
}

}  // namespace qm
