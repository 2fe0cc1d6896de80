// The mousepad (kind 3): lighting only. Its on-board lighting is the 21-byte block of the
// mousepad's mirror, written after every lighting change and read back when the pad reports a
// change made on it; the preview and the frames run the mode and speed the mirror holds, with the
// rest of the lighting from the profile. On its cable only.
//
// The model lives on the UI thread; every exchange runs on the device's worker and its result
// comes back to the UI thread before it touches the model.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "device/model/cabled_device.h"
#include "device/model/light_mode_lists.h"
#include "device/model/mousepad_settings.h"
#include "lighting/light_settings.h"

namespace qm {

class CTessarinMousePadDevice final : public CTessarinCabledDevice {
public:
    explicit CTessarinMousePadDevice(DeviceContext& context);
    ~CTessarinMousePadDevice() override { StopThreads(); }

    // ---- base operations ----
    // The profile list, then the mode lists of "default_light.json" and the own effects.
    void InitPage() override;
    // The active profile file, then ApplyProfile. Returns 1.
    int LoadProfile() override;
    // The profile's lighting into the device, the mirror's bytes 1-8 and the host lighting, with
    // the LED list and the own effect's steps. Returns 1.
    int ApplyProfile() override;
    // Reloads the mode lists, then tells the page to show the device again.
    void ApplyToPage() override;
    // The read-back the pad asked for (event 0x401).
    void DeferredOperation1() override { ReadSettingsBlock(); }
    // The mirror's block, with the mode's device code and the speed counted down, written to the
    // active slot's block (offset slot x 64). While the slot is not known (no read-back yet, or
    // after a detach) it is read first, so the write neither lands in a block the pad does not
    // show nor switches the pad to another one. The ticket gives 1, the first failing result
    // (end still follows a begin that went out), or 0 when not attached.
    WorkTicket WriteParameters() override;

    // ---- lighting ----
    const LightInfo& GetLightInfo() const { return m_LightInfo; }
    // Stores a whole LightInfo (device, profile, file), applies it and writes the block. The
    // ticket as for WriteParameters, or kResultProfileNotSaved when the pad took it but the
    // profile file could not be saved.
    WorkTicket SetLightInfo(const LightInfo& info);
    // The lighting fields of settings into LightInfo, stored and written as SetLightInfo does
    // (synchronised lighting).
    WorkTicket SetLightSettings(const light::LightSettings& settings) override;

    // ---- settings block ----
    // Leaves synchronised lighting, then reads the active slot and its block back into the
    // mirror: the preview's mode and speed follow; the profile and LightInfo stay. A failed read
    // changes nothing. The ticket gives 1, the failing result, or 0 when not attached.
    WorkTicket ReadSettingsBlock();
    const MousepadMirror& SettingsMirror() const { return m_Mirror; }
    // The block the next write sends.
    MousepadSettingsBlock SettingsBlock() const { return m_Mirror.block(m_ModeLists.values()); }
    const LightModeLists& ModeLists() const { return m_ModeLists; }

protected:
    // The pad may come back on another profile: the next write reads the slot first. The mirror
    // keeps its bytes.
    void OnDetached() override { m_SlotKnown = false; }

private:
    void loadModeLists();
    // The host lighting: LightInfo with the mirror's mode and speed.
    void applyLighting();
    WorkTicket queueSettingsWrite(bool profileSaved);

    MousepadMirror m_Mirror;
    bool m_SlotKnown = false;
    LightInfo m_LightInfo;
    LightModeLists m_ModeLists;
};

}  // namespace qm
