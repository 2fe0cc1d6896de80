// The headset (kind 7): its audio (microphone level and mute, monitoring, the equaliser and the
// voice changer) through the audio bridge, its settings block in parameter memory, and its host
// lighting as twelve HID output reports a frame.
//
// Every call to the audio backend and every exchange with the headset runs on the device's worker;
// the profile is changed and saved on the UI thread, in the order each change asks for: the
// microphone and monitoring write the backend first and save only when it took the value.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/audio_bridge.h"
#include "device/model/cabled_device.h"
#include "device/model/headset_eq_presets.h"
#include "device/model/keyboard_device.h"
#include "device/model/light_mode_lists.h"
#include "profile/hs6533_profile_data.h"
#include "protocol/headset_settings_block.h"

namespace qm {

// The audio backend refused or failed a change.
inline constexpr int kResultAudioFailed = -301;

// What the audio backend holds, as last read or written; none where a read failed.
struct HeadsetAudioState {
    std::optional<int> eqEnabled;
    std::array<std::optional<int>, kHeadsetBands> bands{};
    std::optional<int> micMuted;
    std::optional<int> micLevel;  // percent
    bool monitorPresent = false;
    std::optional<int> monitorMuted;
    std::optional<int> monitorLevel;  // percent
    std::optional<int> magicEnabled;
    std::optional<int> magicSelection;  // 0-3
};

class CTessarinHS6533Device final : public CTessarinCabledDevice {
public:
    explicit CTessarinHS6533Device(DeviceContext& context);
    ~CTessarinHS6533Device() override;

    void InitPage() override;
    WorkTicket OnAttached() override;
    int LoadProfile() override;
    int ApplyProfile() override;
    WorkTicket WriteParameters() override;
    // The read-back after the headset reported a change: leaves synchronised lighting, reads the
    // settings block of the active profile; the held block (and the effect's mode and speed)
    // changes only when both reads went through.
    void DeferredOperation1() override { ReadBackSettings(); }
    WorkTicket ReadBackSettings();
    int SendFrame() override;

    // Lighting settings from the lighting page or the command line: into the profile (saved),
    // the device's lighting and the settings block on the headset.
    WorkTicket SetLighting(const LightInfo& info);

    // The equaliser. n 1-12 a preset: the switch and the ten bands to the backend, the profile
    // says "EqType" n and holds the curve. 13: the own curve selected (SelectCustomEq).
    WorkTicket SetEqType(int n);
    // One band (0-9) to the backend; the page switches to the own curve without a selection; the
    // profile is not changed.
    WorkTicket SetEqBand(int band, int value);
    // Own curve n: its bands to the backend, "CustomEqSeletIndex" n, saved.
    WorkTicket SelectCustomEq(int n);
    // Saves the bands the page shows as a new own curve (1), or refuses: 0 the name is taken
    // (ignoring case), -1 nothing done (empty name, 20 curves already). No backend call.
    int SaveCustomEq(const std::string& name);
    // Renames own curve n: 1, 0 the name is taken by another curve, -1 nothing done.
    int RenameCustomEq(int n, const std::string& name);
    // Deletes own curve n with its name; the rest stay paired. No backend call. -1 when n is no
    // curve.
    int DeleteCustomEq(int n);
    // Own curve index by name, ignoring case; -1 when none.
    int FindCustomEq(const std::string& name) const;

    // The microphone and its monitoring: level 0-100 and mute. Refused (kResultInvalidParam)
    // outside the range; the profile changes only when the backend took the value.
    WorkTicket SetMicLevel(int percent);
    WorkTicket SetMicMuted(bool muted);
    WorkTicket SetMonitorLevel(int percent);
    WorkTicket SetMonitorMuted(bool muted);
    // The voice changer: on or off, and its effect 1-4 (others refused).
    WorkTicket SetMagicEnabled(bool enabled);
    WorkTicket SetMagicType(int type);

    // What the page shows.
    const SystemSetStages& AudioSettings() const { return m_AudioSettings; }
    const std::vector<int>& EqBands() const { return m_EqBands; }
    // The band values the sliders show: the backend's where known, else the profile's.
    std::vector<int> ShownBands() const;
    const std::vector<std::string>& EqNames() const { return m_EqNames; }
    const HeadsetAudioState& BackendState() const { return m_Backend; }
    // Whether the audio backend can be used; the line saying why not.
    bool AudioAvailable() const { return m_AudioReason.empty(); }
    const std::string& AudioUnavailableReason() const { return m_AudioReason; }
    const HeadsetSettingsBlock& SettingsBlock() const { return m_SettingsBlock; }
    const LightModeLists& ModeLists() const { return m_ModeLists; }
    // Calls that reached the audio backend (worker side counter, read after the work is done).
    std::uint64_t AudioBackendCalls() const;

protected:
    bool StreamsFrames() const override { return true; }

private:
    CHs6533Profiledata& profile();
    // UI thread: "SystemSetStages" into the held entry, then the file. kResultOk or
    // kResultProfileNotSaved.
    int saveAudioSettings();
    // Worker side: the bridge, started on first use.
    audio::AudioBridge& bridge();
    // Worker side: reads the backend's state.
    HeadsetAudioState readAudioState(std::string& unavailable);
    // UI thread: the read state into the settings (each value only when its read succeeded).
    void applyAudioState(const HeadsetAudioState& state);
    WorkTicket writeLevel(bool monitor, int percent);
    WorkTicket writeMute(bool monitor, bool muted);
    // Worker: writes the switch and the ten bands; false when any write failed.
    bool writeBands(const std::vector<int>& bands);

    std::unique_ptr<audio::AudioBackend> m_OwnAudio;  // a real headset's own sound card
    audio::AudioBackend* m_AudioBackend = nullptr;
    std::unique_ptr<audio::AudioBridge> m_Bridge;  // worker only

    SystemSetStages m_AudioSettings{};
    std::vector<int> m_EqBands = std::vector<int>(kHeadsetBands, 0);
    std::vector<std::string> m_EqNames;
    int m_MicMute = 0;
    int m_MonitorMute = 0;
    HeadsetAudioState m_Backend;
    std::string m_AudioReason = "the headset is not attached";
    HeadsetSettingsBlock m_SettingsBlock{};
    LightModeLists m_ModeLists;
};

}  // namespace qm
