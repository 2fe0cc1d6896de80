/*
 * Drives the mousepad's lighting. The profile's lighting goes into the device, the mirror and the
 * host preview, and each lighting change is saved to the profile and then queued as a
 * settings-block write on the worker. A read-back fetches the active slot and its block on the
 * worker, then fills the mirror on the UI thread; the mirror's mode and speed replace the
 * profile's in the preview. Writes and reads share the known-slot flag: once a slot is learnt,
 * later writes skip the extra slot read.
 */
#include "device/model/mousepad_device.h"

#include <array>
#include <memory>
#include <span>

#include "device/model/keyboard_device.h"
#include "device/transport/config_session.h"
#include "lighting/light_lists.h"
#include "platform/trace.h"

namespace qm {

CTessarinMousePadDevice::CTessarinMousePadDevice(DeviceContext& context)
    : CTessarinCabledDevice(context, std::make_unique<CBasicProfiledata>(),
                            light::LightingKind::Mousepad) {}

void CTessarinMousePadDevice::InitPage() {
    CTessarinCabledDevice::InitPage();
    loadModeLists();
}

void CTessarinMousePadDevice::loadModeLists() {
    m_ModeLists =
        loadLightModeLists(DefaultDataFolder() + "default_light.json",
                           UserDataFolder() + m_LightConfigName + ".config", m_DeviceTypeIndex);
}

// ---- profile ----

int CTessarinMousePadDevice::LoadProfile() {
    CTessarinCabledDevice::LoadProfile();
    // The profile's lighting reaches the mirror and the preview as soon as the file is loaded;
    // ApplyProfile's constant 1 is what LoadProfile returns.
    return ApplyProfile();
}

int CTessarinMousePadDevice::ApplyProfile() {
    m_LightInfo = m_ProfileData->ReadLightInfo();
    // Only the lighting fields change here; the slot byte the mirror holds is kept.
    m_Mirror.applyLight(m_LightInfo);
    applyLighting();
    m_Lighting.loadLists(light::readLightLists(*m_ProfileData));
    return 1;
}

void CTessarinMousePadDevice::applyLighting() {
    // A change read back from the pad shows in the preview through the mirror's mode and speed.
    light::LightSettings settings = light::settingsFrom(m_LightInfo);
    settings.mode = m_Mirror.mode();
    settings.speed = m_Mirror.speed();
    m_Lighting.setSettings(settings);
}

void CTessarinMousePadDevice::ApplyToPage() {
    loadModeLists();
    CTessarinCabledDevice::ApplyToPage();
}

// ---- lighting ----

WorkTicket CTessarinMousePadDevice::SetLightInfo(const LightInfo& info) {
    m_LightInfo = info;
    m_ProfileData->WriteLightInfo(info);
    // A failed save does not stop the write: the pad still gets the block, and the ticket reports
    // kResultProfileNotSaved afterwards.
    const bool saved = m_ProfileData->SaveActiveEntry();
    if (!saved)
        tracef("%s: the lighting could not be saved", m_DeviceName.c_str());
    // Reads the lighting back from the profile data, so the mirror and the preview take exactly
    // what WriteLightInfo stored.
    ApplyProfile();
    return queueSettingsWrite(saved);
}

WorkTicket CTessarinMousePadDevice::SetLightSettings(const light::LightSettings& settings) {
    return SetLightInfo(light::lightInfoWith(m_LightInfo, settings));
}

// ---- settings block ----

WorkTicket CTessarinMousePadDevice::WriteParameters() {
    return queueSettingsWrite(true);
}

WorkTicket CTessarinMousePadDevice::queueSettingsWrite(bool profileSaved) {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    // Shared by both lambdas: the worker fills it when it has to read the slot, and the completion
    // copies it into the mirror.
    auto slot = std::make_shared<std::optional<std::uint8_t>>();
    if (m_SlotKnown)
        *slot = m_Mirror.activeSlot();
    // Built now on the UI thread and captured by value, so the worker sends the block as it stood
    // when the write was queued.
    const MousepadSettingsBlock block = SettingsBlock();
    // A newer settings write replaces one still waiting: the block is whole either way.
    return runOnWorker(
        "settings",
        [this, slot, block] {
            if (!m_Transport.IsOpen())
                return kResultNoAnswer;
            if (!*slot) {
                std::array<std::uint8_t, 1> active{};
                if (const int result = m_Transport.ReadParams(kMousepadActiveSlotOffset, active);
                    result != kResultOk)
                    return result;
                *slot = active[0];
            }
            MousepadSettingsBlock sent = block;
            // Byte 0 of slot 0 names the active slot: it must keep naming this one.
            sent[MousepadBlock::kSlot] = **slot;
            return configSession(m_Transport, [&] {
                return m_Transport.WriteParams(mousepadSlotOffset(**slot), sent);
            });
        },
        [this, slot, profileSaved](int result) {
            // A slot the worker had to read is kept, so later writes skip that read; a slot
            // already known is left alone.
            if (*slot && !m_SlotKnown) {
                m_Mirror.setActiveSlot(**slot);
                m_SlotKnown = true;
            }
            if (result != kResultOk)
                tracef("%s: settings block write failed (%d)", m_DeviceName.c_str(), result);
            // A write that returned 1 after a failed save gives kResultProfileNotSaved; a failing
            // write keeps its own result.
            return result == kResultOk && !profileSaved ? kResultProfileNotSaved : result;
        });
}

WorkTicket CTessarinMousePadDevice::ReadSettingsBlock() {
    // Settings read from the pad end synchronised lighting for it.
    JoinSyncLighting(false);
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    struct Read {
        std::array<std::uint8_t, 1> slot{};
        std::array<std::uint8_t, kMousepadSettingsReadSize> block{};
    };
    // Shared so the buffers stay alive until the completion reads them.
    auto read = std::make_shared<Read>();
    return runOnWorker(
        "read-settings",
        [this, read] {
            if (!m_Transport.IsOpen())
                return kResultNoAnswer;
            const int result = m_Transport.ReadParams(kMousepadActiveSlotOffset, read->slot);
            if (result != kResultOk)
                return result;
            return m_Transport.ReadParams(mousepadSlotOffset(read->slot[0]), read->block);
        },
        [this, read](int result) {
            if (result != kResultOk) {
                // The mirror takes no block that did not arrive whole.
                tracef("%s: reading the settings block failed (%d)", m_DeviceName.c_str(), result);
                return result;
            }
            // Only the first kMousepadSettingsSize bytes of what was read go into the mirror.
            m_Mirror.takeReadBack(std::span<const std::uint8_t, kMousepadSettingsSize>(
                                      read->block.data(), kMousepadSettingsSize),
                                  read->slot[0], m_ModeLists.values());
            m_SlotKnown = true;
            // The preview picks up the pad's own mode and speed; LightInfo and the profile are not
            // touched.
            applyLighting();
            notify(DeviceChange::SettingsRead);
            return result;
        });
}

}  // namespace qm
