/*
 * Runs one headset model on the cabled device base: it loads the profile, reads the information
 * block and the audio state when attached, writes and reads back the lighting settings block,
 * sends host lighting frames, and drives the equaliser, microphone, monitor and voice changer
 * through a lazily made audio bridge. Changes to the headset go through runOnWorker as two steps:
 * an exchange that talks to the transport or the bridge, and a finish step that updates held state
 * from its result. m_Backend holds what the headset last reported or accepted, m_AudioSettings the
 * profile's stages.
 */
#include "device/model/headset_device.h"

#include <algorithm>

#include "audio/alsa_mixer_backend.h"
#include "audio/audio_properties.h"
#include "device/transport/config_session.h"
#include "platform/ascii_text.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "protocol/headset_light_reports.h"

namespace qm {
namespace {

constexpr std::int32_t kParamMaster[] = {-1};
constexpr std::int32_t kParamMonitor[] = {0};
constexpr std::int32_t kParamMonitorDb[] = {1};
// The page and the profile number voice changer types 1 to kLastMagicType while the bridge takes
// them one lower, so SetMagicType writes type - 1 and applyAudioState stores selection + 1 (bridge
// 2 becomes profile 3).
constexpr int kLastMagicType = 4;
constexpr int kFrameReportTimeoutMs = 100;

}  // namespace

// profile() casts m_ProfileData back to CHs6533Profiledata, which holds because this constructor
// hands the base that type.
CTessarinHS6533Device::CTessarinHS6533Device(DeviceContext& context)
    : CTessarinCabledDevice(context, std::make_unique<CHs6533Profiledata>(),
                            light::LightingKind::Headset) {}

// Runs in the destructor body, before any member of this class is destroyed.
CTessarinHS6533Device::~CTessarinHS6533Device() {
    StopThreads();
}

CHs6533Profiledata& CTessarinHS6533Device::profile() {
    return static_cast<CHs6533Profiledata&>(*m_ProfileData);
}

void CTessarinHS6533Device::InitPage() {
    CTessarinCabledDevice::InitPage();
    // The mode lists come from the shipped defaults and the user's file for this light
    // configuration; encodeHeadsetSettings and decodeHeadsetSettings both take their values.
    m_ModeLists =
        loadLightModeLists(DefaultDataFolder() + "default_light.json",
                           UserDataFolder() + m_LightConfigName + ".config", m_DeviceTypeIndex);
}

// ---- profile ----

int CTessarinHS6533Device::LoadProfile() {
    m_ProfileData->LoadActiveEntry(m_ProfileData->GetProfilePath());
    // ApplyProfile copies the lighting into the settings block before the audio stages and the
    // curve are read.
    ApplyProfile();
    m_AudioSettings = profile().ReadSystemSetStages();
    const int eqType = m_AudioSettings[SystemSetIndex::EqType];
    // The held curve depends on the EQ type: the own-curve type reads the custom curve at the
    // selected index, any other type reads that type's preset.
    m_EqBands = eqType == kHeadsetOwnCurveType
                    ? profile().ReadCustomEq(m_AudioSettings[SystemSetIndex::CustomEqSeletIndex])
                    : profile().ReadPresetEq(eqType);
    m_EqNames = profile().ReadCustomEqNames();
    notify(DeviceChange::ProfileLoaded);
    return 1;
}

int CTessarinHS6533Device::ApplyProfile() {
    CTessarinCabledDevice::ApplyProfile();
    const LightInfo info = m_ProfileData->ReadLightInfo();
    // Only these seven lighting slots are set here; WriteParameters and SetLighting encode the
    // block as it then stands.
    m_SettingsBlock[HeadsetBlock::kMode] = info.SelectItem;
    m_SettingsBlock[HeadsetBlock::kBrightness] = info.Light;
    m_SettingsBlock[HeadsetBlock::kSpeed] = info.Speed;
    m_SettingsBlock[HeadsetBlock::kMultiColour] = info.MultiColor;
    m_SettingsBlock[HeadsetBlock::kRed] = info.Red;
    m_SettingsBlock[HeadsetBlock::kGreen] = info.Green;
    m_SettingsBlock[HeadsetBlock::kBlue] = info.Blue;
    return 1;
}

int CTessarinHS6533Device::saveAudioSettings() {
    profile().WriteSystemSetStages(m_AudioSettings);
    // The finish steps pass this result on when the headset part succeeded.
    if (!m_ProfileData->SaveActiveEntry()) {
        tracef("%s: the audio settings could not be saved", m_DeviceName.c_str());
        return kResultProfileNotSaved;
    }
    return kResultOk;
}

// ---- attach and the settings block ----

audio::AudioBridge& CTessarinHS6533Device::bridge() {
    // Built on the first call, which comes from an exchange step: the default backend when there
    // is one, else an own backend keyed by the cable interface's vendor and product IDs, whose
    // state file is left unnamed when stateHome is empty. m_OwnAudio keeps that backend alive for
    // the raw pointer the bridge is given.
    if (!m_Bridge) {
        m_AudioBackend = audio::defaultAudioBackend();
        if (m_AudioBackend == nullptr) {
            const HidAttributes& ids = m_Transport.CableInterface().GetAttributes();
            const std::string state = stateHome();
            m_OwnAudio = audio::makeHeadsetAudioBackend(
                ids.VendorID, ids.ProductID, "/proc/asound",
                state.empty() ? std::string() : state + "/Quillmark/headset-audio.json");
            m_AudioBackend = m_OwnAudio.get();
        }
        m_Bridge = std::make_unique<audio::AudioBridge>(m_AudioBackend);
        m_Bridge->InitAudio();
    }
    return *m_Bridge;
}

std::uint64_t CTessarinHS6533Device::AudioBackendCalls() const {
    // 0 until some exchange has built the bridge.
    return m_Bridge ? m_Bridge->backendCalls() : 0;
}

HeadsetAudioState CTessarinHS6533Device::readAudioState(std::string& unavailable) {
    using namespace audio;
    HeadsetAudioState state;
    AudioBridge& audio = bridge();
    // With a reason set, the state comes back with nothing read.
    unavailable = audio.unavailableReason();
    if (!unavailable.empty())
        return state;
    // The range and the level in dB are read as the chip expects; the answers are not used.
    audio.readFloat(prop::kMaxVol);
    audio.readFloat(prop::kMinVol);
    audio.readFloat(prop::kVolStep);
    audio.readFloat(prop::kVolume, kParamMaster);
    // A field left empty by its read is skipped by applyAudioState, which then keeps the profile's
    // stage as loaded.
    state.micMuted = audio.readInt(prop::kMute);
    if (auto level = audio.readFloat(prop::kVolumeScalar, kParamMaster))
        state.micLevel = scalarToPercent(*level);
    // The monitor group is read only when its maximum answers; monitorPresent records that it did.
    if (audio.readFloat(prop::kMonitorMaxVol)) {
        state.monitorPresent = true;
        audio.readFloat(prop::kMonitorMinVol);
        audio.readFloat(prop::kMonitorVolStep);
        audio.readFloat(prop::kMonitorVolume, kParamMonitor);
        state.monitorMuted = audio.readInt(prop::kMonitorMute);
        if (auto level = audio.readFloat(prop::kMonitorVolumeScalar, kParamMonitor))
            state.monitorLevel = scalarToPercent(*level);
    }
    // The enable flag is read only when the first capture feature word has the voice-state bit;
    // the selection and the equaliser are read either way.
    if (audio.features(Endpoint::Capture)[0] & kFeatureMagicVoiceState)
        state.magicEnabled = audio.readInt(prop::kMagicEnable);
    state.magicSelection = audio.readInt(prop::kMagicSelection);
    state.eqEnabled = audio.readInt(prop::kEqEnable);
    for (std::size_t b = 0; b < kHeadsetBands; ++b)
        state.bands[b] = audio.readInt(eqSliderName(static_cast<int>(b)));
    return state;
}

void CTessarinHS6533Device::applyAudioState(const HeadsetAudioState& state) {
    // The whole reading is kept in m_Backend; the stages store mute as a select flag the other way
    // round: muted 1 gives select 0, muted 0 gives select 1.
    m_Backend = state;
    if (state.micMuted) {
        m_MicMute = *state.micMuted;
        m_AudioSettings[SystemSetIndex::MicInSelect] = *state.micMuted == 0 ? 1 : 0;
    }
    if (state.micLevel)
        m_AudioSettings[SystemSetIndex::MicInValue] = *state.micLevel;
    if (state.monitorMuted) {
        m_MonitorMute = *state.monitorMuted;
        m_AudioSettings[SystemSetIndex::MicMoniterSelect] = *state.monitorMuted == 0 ? 1 : 0;
    }
    if (state.monitorLevel)
        m_AudioSettings[SystemSetIndex::MicMoniterValue] = *state.monitorLevel;
    if (state.magicEnabled)
        m_AudioSettings[SystemSetIndex::MagicEnable] = *state.magicEnabled;
    // Selections outside 0 to kLastMagicType - 1 leave MagicType as it was.
    if (state.magicSelection && *state.magicSelection >= 0 &&
        *state.magicSelection < kLastMagicType)
        m_AudioSettings[SystemSetIndex::MagicType] = *state.magicSelection + 1;
}

WorkTicket CTessarinHS6533Device::OnAttached() {
    struct AttachRead {
        InfoBlock info{};
        HeadsetAudioState audio;
        std::string unavailable;
    };
    // The shared block carries the readings from the exchange to the finish step; both lambdas
    // hold it, so it lives until the later of the two is gone.
    auto read = std::make_shared<AttachRead>();
    return runOnWorker(
        "attach",
        [this, read] {
            // The audio state is read even when the information block failed, and the ticket gets
            // the block's result.
            const int result = readInfoBlock(read->info);
            read->audio = readAudioState(read->unavailable);
            return result;
        },
        [this, read](int result) {
            // On failure m_DeviceInfo keeps what it had, but attaching still goes on.
            if (result == kResultOk)
                m_DeviceInfo = read->info;
            else
                tracef("%s: reading the information block failed (%d)", m_DeviceName.c_str(),
                       result);
            // The profile loads first so the headset's own readings in applyAudioState then
            // override its audio stages; the page and the light thread start from the merged
            // state.
            LoadProfile();
            m_AudioReason = read->unavailable;
            applyAudioState(read->audio);
            ApplyToPage();
            StartLightThread();
            notify(DeviceChange::Attached);
            return result;
        });
}

WorkTicket CTessarinHS6533Device::WriteParameters() {
    // Encoded here, before queuing, so the exchange works on its own copy; it uses the same
    // "settings" key as SetLighting.
    const HeadsetSettingsBlock sent = encodeHeadsetSettings(m_SettingsBlock, m_ModeLists.values());
    return runOnWorker("settings", [this, sent] {
        // A closed transport answers kResultNoAnswer without opening a session.
        if (!m_Transport.IsOpen())
            return kResultNoAnswer;
        return configSession(m_Transport, [&] {
            return m_Transport.WriteParams(kHeadsetActiveProfileOffset, sent);
        });
    });
}

WorkTicket CTessarinHS6533Device::SetLighting(const LightInfo& info) {
    // The profile is written and the block rebuilt before the exchange is queued, so the light
    // values are kept even when the headset write fails.
    m_ProfileData->WriteLightInfo(info);
    const bool saved = m_ProfileData->SaveActiveEntry();
    ApplyProfile();
    const HeadsetSettingsBlock sent = encodeHeadsetSettings(m_SettingsBlock, m_ModeLists.values());
    return runOnWorker(
        "settings",
        [this, sent] {
            if (!m_Transport.IsOpen())
                return kResultNoAnswer;
            return configSession(m_Transport, [&] {
                return m_Transport.WriteParams(kHeadsetActiveProfileOffset, sent);
            });
        },
        [saved](int result) {
            // A transport error wins; only a good write with a failed save reports
            // kResultProfileNotSaved.
            return result == kResultOk && !saved ? kResultProfileNotSaved : result;
        });
}

WorkTicket CTessarinHS6533Device::ReadBackSettings() {
    m_Transport.SetSyncMember(false);
    struct ReadBack {
        std::uint8_t active = 0;
        std::array<std::uint8_t, kHeadsetReadBackSize> block{};
    };
    auto read = std::make_shared<ReadBack>();
    // Copied on this thread so the finish step decodes with the lists as they were at queuing.
    const std::vector<int> modeValues = m_ModeLists.values();
    return runOnWorker(
        "read-back",
        [this, read] {
            if (!m_Transport.IsOpen())
                return kResultNoAnswer;
            return configSession(m_Transport, [&] {
                std::uint8_t active = 0;
                // Both reads share one config session: first the active slot, then that slot's
                // block at active * kHeadsetSlotStride, e.g. slot 2 reads from 2 *
                // kHeadsetSlotStride; a failing first read ends the session with its result.
                if (const int r = m_Transport.ReadParams(kHeadsetActiveProfileOffset, {&active, 1});
                    r != kResultOk)
                    return r;
                read->active = active;
                return m_Transport.ReadParams(
                    static_cast<std::uint16_t>(active * kHeadsetSlotStride), read->block);
            });
        },
        [this, read, modeValues](int result) {
            // The held block changes only when both reads went through.
            if (result != kResultOk) {
                tracef("%s: reading the settings back failed (%d)", m_DeviceName.c_str(), result);
                return result;
            }
            m_SettingsBlock = decodeHeadsetSettings(read->block, read->active, modeValues);
            // Only mode and speed of the lighting engine take the read-back values; its other
            // settings stay.
            light::LightSettings settings = m_Lighting.engine().settings();
            settings.mode = m_SettingsBlock[HeadsetBlock::kMode];
            settings.speed = m_SettingsBlock[HeadsetBlock::kSpeed];
            m_Lighting.setSettings(settings);
            ApplyToPage();
            return result;
        });
}

int CTessarinHS6533Device::SendFrame() {
    // kFrameNothingToSend makes FramePacer::sent count the frame as neither sent nor failed.
    if (!FramesWanted())
        return kFrameNothingToSend;
    const std::vector<LedColour> leds = FrameColours();
    const HeadsetLightFrame frame = encodeHeadsetLightFrame(leds);
    // All twelve go even when one fails, so the headset never keeps half a frame's channels.
    int result = kResultOk;
    for (const HeadsetLightReport& report : frame)
        if (!m_Transport.CableInterface().SetOutputReport(report.data(), report.size(),
                                                          kFrameReportTimeoutMs))
            result = kResultNoAnswer;
    // A single refused report makes the whole frame kResultNoAnswer.
    return result;
}

// ---- the equaliser ----

std::vector<int> CTessarinHS6533Device::ShownBands() const {
    // The profile curve is padded with 0 or cut to kHeadsetBands, then each band the headset
    // reported or accepted overrides it, so a band set by SetEqBand shows before any save.
    std::vector<int> bands = m_EqBands;
    bands.resize(kHeadsetBands, 0);
    for (std::size_t b = 0; b < kHeadsetBands; ++b)
        if (m_Backend.bands[b])
            bands[b] = *m_Backend.bands[b];
    return bands;
}

bool CTessarinHS6533Device::writeBands(const std::vector<int>& bands) {
    // The enable comes first; each band is written even after a failure, since the write is
    // evaluated before && ok, and any failure makes the result false. Bands past the end of the
    // list are not written.
    audio::AudioBridge& audio = bridge();
    bool ok = audio.writeInt(audio::prop::kEqEnable, 1);
    for (std::size_t b = 0; b < kHeadsetBands && b < bands.size(); ++b)
        ok = audio.writeInt(audio::eqSliderName(static_cast<int>(b)), bands[b]) && ok;
    return ok;
}

WorkTicket CTessarinHS6533Device::SetEqType(int n) {
    // Types run 1 to kHeadsetOwnCurveType, the last meaning the user's own curves.
    if (n < 1 || n > kHeadsetOwnCurveType)
        return WorkTicket::completed(kResultInvalidParam);
    // The own-curve type sends the selected custom curve when the selection is valid; otherwise it
    // completes at once with the save result and nothing reaches the headset.
    if (n == kHeadsetOwnCurveType) {
        m_AudioSettings[SystemSetIndex::EqType] = kHeadsetOwnCurveType;
        const int selected = m_AudioSettings[SystemSetIndex::CustomEqSeletIndex];
        if (selected >= 0 && selected < static_cast<int>(m_EqNames.size()))
            return SelectCustomEq(selected);
        return WorkTicket::completed(m_ProfileData->SaveActiveEntry() ? kResultOk
                                                                      : kResultProfileNotSaved);
    }
    const HeadsetEqCurve& preset = headsetPresetCurve(n);
    // Shared so the exchange and the finish step see the same list.
    auto bands = std::make_shared<std::vector<int>>(preset.begin(), preset.end());
    return runOnWorker(
        {}, [this, bands] { return writeBands(*bands) ? kResultOk : kResultAudioFailed; },
        [this, bands, n](int result) {
            // The profile takes the preset even when the backend refused: it is what the page
            // shows and what the next attach sends.
            m_EqBands = *bands;
            if (result == kResultOk) {
                // m_Backend changes only on success, so ShownBands keeps showing what the headset
                // has.
                m_Backend.eqEnabled = 1;
                for (std::size_t b = 0; b < kHeadsetBands; ++b)
                    m_Backend.bands[b] = (*bands)[b];
            }
            m_AudioSettings[SystemSetIndex::EqType] = n;
            profile().WriteSystemSetStages(m_AudioSettings);
            profile().WritePresetEq(n, m_EqBands);
            const bool saved = m_ProfileData->SaveActiveEntry();
            ApplyToPage();
            // A headset failure wins over a save failure.
            if (result != kResultOk)
                return result;
            return saved ? kResultOk : kResultProfileNotSaved;
        });
}

WorkTicket CTessarinHS6533Device::SetEqBand(int band, int value) {
    // Out-of-range bands fail at once without queuing.
    if (band < 0 || band >= static_cast<int>(kHeadsetBands))
        return WorkTicket::completed(kResultInvalidParam);
    return runOnWorker(
        {},
        [this, band, value] {
            return bridge().writeInt(audio::eqSliderName(band), value) ? kResultOk
                                                                       : kResultAudioFailed;
        },
        [this, band, value](int result) {
            if (result != kResultOk)
                return result;
            // m_EqBands is left as it was; ShownBands shows the new value through m_Backend.
            m_Backend.bands[static_cast<std::size_t>(band)] = value;
            // The page now shows a curve of the user's, not yet saved: nothing reaches the file.
            if (m_AudioSettings[SystemSetIndex::EqType] != kHeadsetOwnCurveType) {
                m_AudioSettings[SystemSetIndex::EqType] = kHeadsetOwnCurveType;
                // Index -1 marks a curve that matches no saved custom curve.
                m_AudioSettings[SystemSetIndex::CustomEqSeletIndex] = -1;
            }
            ApplyToPage();
            return result;
        });
}

WorkTicket CTessarinHS6533Device::SelectCustomEq(int n) {
    if (n < 0 || n >= static_cast<int>(m_EqNames.size()))
        return WorkTicket::completed(kResultInvalidParam);
    // The curve is read on this thread, before queuing.
    auto bands = std::make_shared<std::vector<int>>(profile().ReadCustomEq(n));
    return runOnWorker(
        {}, [this, bands] { return writeBands(*bands) ? kResultOk : kResultAudioFailed; },
        [this, bands, n](int result) {
            m_EqBands = *bands;
            if (result == kResultOk) {
                m_Backend.eqEnabled = 1;
                for (std::size_t b = 0; b < kHeadsetBands; ++b)
                    m_Backend.bands[b] = (*bands)[b];
            }
            m_AudioSettings[SystemSetIndex::EqType] = kHeadsetOwnCurveType;
            m_AudioSettings[SystemSetIndex::CustomEqSeletIndex] = n;
            // Saved even when the headset refused, as for presets; a headset failure wins over the
            // save result.
            const int saved = saveAudioSettings();
            ApplyToPage();
            return result != kResultOk ? result : saved;
        });
}

int CTessarinHS6533Device::FindCustomEq(const std::string& name) const {
    // Names compare without ASCII case, so "Bass" and "bass" are one curve; -1 when none matches.
    for (std::size_t i = 0; i < m_EqNames.size(); ++i)
        if (equalsIgnoringAsciiCase(m_EqNames[i], name))
            return static_cast<int>(i);
    return -1;
}

int CTessarinHS6533Device::SaveCustomEq(const std::string& name) {
    // Returns -1 for an empty name or a full list, 0 when the name is taken, else 1 or
    // kResultProfileNotSaved; nothing is sent to the headset.
    if (name.empty())
        return -1;
    if (static_cast<int>(m_EqNames.size()) >= kMaxCustomEqCurves)
        return -1;
    if (FindCustomEq(name) >= 0)
        return 0;
    m_EqNames.push_back(name);
    // The new curve is whatever the page shows now, headset values included, appended at the end
    // and selected.
    m_EqBands = ShownBands();
    const int index = static_cast<int>(m_EqNames.size()) - 1;
    m_AudioSettings[SystemSetIndex::CustomEqSeletIndex] = index;
    profile().WriteSystemSetStages(m_AudioSettings);
    profile().WriteCustomEq(index, m_EqBands);
    profile().WriteCustomEqNames(m_EqNames);
    const bool saved = m_ProfileData->SaveActiveEntry();
    ApplyToPage();
    return saved ? 1 : kResultProfileNotSaved;
}

int CTessarinHS6533Device::RenameCustomEq(int n, const std::string& name) {
    if (n < 0 || n >= static_cast<int>(m_EqNames.size()) || name.empty())
        return -1;
    const int taken = FindCustomEq(name);
    // Renaming a curve to its own name in another case is allowed; another curve's name gives 0.
    if (taken >= 0 && taken != n)
        return 0;
    m_EqNames[static_cast<std::size_t>(n)] = name;
    profile().WriteCustomEqNames(m_EqNames);
    const bool saved = m_ProfileData->SaveActiveEntry();
    ApplyToPage();
    return saved ? 1 : kResultProfileNotSaved;
}

int CTessarinHS6533Device::DeleteCustomEq(int n) {
    if (n < 0 || n >= static_cast<int>(m_EqNames.size()))
        return -1;
    // The curve and its name go together, so the rest stay paired.
    profile().RemoveCustomEq(n);
    m_EqNames.erase(m_EqNames.begin() + n);
    // With no curves left, type 1's preset becomes the held curve; otherwise the names are read
    // back from the profile and curve 0 is selected, whichever was deleted. Nothing is sent to the
    // headset.
    if (m_EqNames.empty()) {
        m_AudioSettings[SystemSetIndex::EqType] = 1;
        profile().WriteSystemSetStages(m_AudioSettings);
        m_EqBands = profile().ReadPresetEq(1);
    } else {
        m_EqNames = profile().ReadCustomEqNames();
        m_AudioSettings[SystemSetIndex::CustomEqSeletIndex] = 0;
        profile().WriteSystemSetStages(m_AudioSettings);
        m_EqBands = profile().ReadCustomEq(0);
        profile().WriteCustomEqNames(m_EqNames);
    }
    const bool saved = m_ProfileData->SaveActiveEntry();
    ApplyToPage();
    return saved ? 1 : kResultProfileNotSaved;
}

// ---- the microphone and the voice changer ----

WorkTicket CTessarinHS6533Device::writeLevel(bool monitor, int percent) {
    // Levels run 0 to 100 percent and go to the bridge as a scalar, e.g. 75 becomes 0.75.
    if (percent < 0 || percent > 100)
        return WorkTicket::completed(kResultInvalidParam);
    return runOnWorker(
        {},
        [this, monitor, percent] {
            using namespace audio;
            AudioBridge& audio = bridge();
            const float scalar = static_cast<float>(percent) / 100.0f;
            const bool ok =
                monitor ? audio.writeFloat(prop::kMonitorVolumeScalar, scalar, kParamMonitor)
                        : audio.writeFloat(prop::kVolumeScalar, scalar, kParamMaster);
            if (!ok)
                return kResultAudioFailed;
            // The level in dB, read as the chip expects after a change; not used.
            if (monitor)
                audio.readFloat(prop::kMonitorVolume, kParamMonitorDb);
            else
                audio.readFloat(prop::kVolume, kParamMaster);
            return kResultOk;
        },
        [this, monitor, percent](int result) {
            // A failed write leaves the held level and the profile untouched.
            if (result != kResultOk)
                return result;
            (monitor ? m_Backend.monitorLevel : m_Backend.micLevel) = percent;
            m_AudioSettings[monitor ? SystemSetIndex::MicMoniterValue
                                    : SystemSetIndex::MicInValue] = percent;
            return saveAudioSettings();
        });
}

WorkTicket CTessarinHS6533Device::writeMute(bool monitor, bool muted) {
    // The flag and the page change before the exchange runs, so the page answers at once; before
    // keeps the old value to go back to.
    int& flag = monitor ? m_MonitorMute : m_MicMute;
    const int before = flag;
    flag = muted ? 1 : 0;
    ApplyToPage();
    return runOnWorker(
        {},
        [this, monitor, muted] {
            const std::string_view name = monitor ? audio::prop::kMonitorMute : audio::prop::kMute;
            return bridge().writeInt(name, muted ? 1 : 0) ? kResultOk : kResultAudioFailed;
        },
        [this, monitor, muted, before](int result) {
            int& flag = monitor ? m_MonitorMute : m_MicMute;
            if (result != kResultOk) {
                // The headset did not take it: the flag and the page show what it still has.
                flag = before;
                ApplyToPage();
                return result;
            }
            (monitor ? m_Backend.monitorMuted : m_Backend.micMuted) = muted ? 1 : 0;
            // Stored inverted as in applyAudioState: muted writes select 0.
            m_AudioSettings[monitor ? SystemSetIndex::MicMoniterSelect
                                    : SystemSetIndex::MicInSelect] = muted ? 0 : 1;
            return saveAudioSettings();
        });
}

// false selects the microphone, true the monitor.
WorkTicket CTessarinHS6533Device::SetMicLevel(int percent) {
    return writeLevel(false, percent);
}
WorkTicket CTessarinHS6533Device::SetMonitorLevel(int percent) {
    return writeLevel(true, percent);
}
WorkTicket CTessarinHS6533Device::SetMicMuted(bool muted) {
    return writeMute(false, muted);
}
WorkTicket CTessarinHS6533Device::SetMonitorMuted(bool muted) {
    return writeMute(true, muted);
}

WorkTicket CTessarinHS6533Device::SetMagicEnabled(bool enabled) {
    return runOnWorker(
        {},
        [this, enabled] {
            audio::AudioBridge& audio = bridge();
            bool ok = audio.writeInt(audio::prop::kMagicEnable, enabled ? 1 : 0);
            // Turning the voice changer on also writes kMicEcho 0; both writes are tried and
            // either failing fails the job.
            if (enabled)
                ok = audio.writeInt(audio::prop::kMicEcho, 0) && ok;
            return ok ? kResultOk : kResultAudioFailed;
        },
        [this, enabled](int result) {
            // Kept in the profile as the page shows it, whatever the backend said.
            if (result == kResultOk)
                m_Backend.magicEnabled = enabled ? 1 : 0;
            m_AudioSettings[SystemSetIndex::MagicEnable] = enabled ? 1 : 0;
            const int saved = saveAudioSettings();
            ApplyToPage();
            return result != kResultOk ? result : saved;
        });
}

WorkTicket CTessarinHS6533Device::SetMagicType(int type) {
    // Types 1 to kLastMagicType; the bridge gets 0 to kLastMagicType - 1.
    if (type < 1 || type > kLastMagicType)
        return WorkTicket::completed(kResultInvalidParam);
    return runOnWorker(
        {},
        [this, type] {
            return bridge().writeInt(audio::prop::kMagicSelection, type - 1) ? kResultOk
                                                                             : kResultAudioFailed;
        },
        [this, type](int result) {
            // m_Backend follows only an accepted write; the stage and the profile take the type
            // either way.
            if (result == kResultOk)
                m_Backend.magicSelection = type - 1;
            m_AudioSettings[SystemSetIndex::MagicType] = type;
            const int saved = saveAudioSettings();
            ApplyToPage();
            return result != kResultOk ? result : saved;
        });
}

}  // namespace qm
