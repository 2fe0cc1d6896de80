/*
 * The mouse device builds on the linked device. It loads light-mode lists and macro names for its
 * page, reads the key code table and settings block on attach, and keeps profile, mirror and
 * hardware in step. Each exchange goes through runOnWorker: the first lambda talks to the
 * transport on the worker, and the second gets its result and updates state. shared_ptr buffers
 * carry data between the two lambdas. A stage, report-rate or lighting change is committed to the
 * profile first, then the whole settings block is queued for the active slot. Notifications either
 * flash reactive lighting or report a slot or stage change.
 */
#include "device/model/mouse_device.h"

#include <memory>

#include "lighting/light_lists.h"
#include "lighting/mouse_effects.h"
#include "mouse/mouse_settings.h"
#include "platform/trace.h"
#include "protocol/device_info_block.h"

namespace qm {
namespace {

// A button press while the mouse is in its reactive lighting mode.
constexpr std::uint16_t kReactivePress = 0x0403;

}  // namespace

// m_Profile is bound after the base has been built, so m_ProfileData already holds the object made
// just above as a CMouseProfiledata, and the cast matches its type.
CTessarinMouseDevice::CTessarinMouseDevice(DeviceContext& context)
    : CTessarinLinkedDevice(context, std::make_unique<CMouseProfiledata>(),
                            light::LightingKind::Mouse),
      m_Profile(static_cast<CMouseProfiledata&>(*m_ProfileData)) {}

// The lists load after the base's InitPage here, but before the base's ApplyToPage in the method
// below.
void CTessarinMouseDevice::InitPage() {
    CTessarinLinkedDevice::InitPage();
    m_ModeLists =
        loadLightModeLists(DefaultDataFolder() + "default_light.json",
                           UserDataFolder() + m_LightConfigName + ".config", m_DeviceTypeIndex);
    m_MacroNames = loadMacroNames(macroConfigFile());
}

void CTessarinMouseDevice::ApplyToPage() {
    m_ModeLists =
        loadLightModeLists(DefaultDataFolder() + "default_light.json",
                           UserDataFolder() + m_LightConfigName + ".config", m_DeviceTypeIndex);
    m_MacroNames = loadMacroNames(macroConfigFile());
    CTessarinLinkedDevice::ApplyToPage();
}

// ---- attach ----

WorkTicket CTessarinMouseDevice::OnAttached() {
    // A closed transport gives a ticket already completed with kResultNoAnswer; no worker job runs
    // and the profile is not loaded.
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    struct AttachRead {
        MouseKeyMemory::Read keys;
        int infoResult = kResultNoAnswer;
        MouseSettingsMirror::Read settings;
        int settingsResult = kResultNoAnswer;
    };
    // Shared so that the worker lambda fills the same buffers the completion lambda reads.
    auto read = std::make_shared<AttachRead>();
    return runOnWorker(
        "attach",
        [this, read] {
            // Behind its receiver a switched-off mouse is not asked.
            if (!linkOnline())
                return kResultNoAnswer;
            // The information block and the key code table, in one session.
            read->infoResult = MouseKeyMemory::read(m_Transport, m_DeviceName, read->keys);
            read->settingsResult = MouseSettingsMirror::read(m_Transport, read->settings);
            // An information-block failure is reported in preference to a settings failure.
            return read->infoResult != kResultOk ? read->infoResult : read->settingsResult;
        },
        [this, read](int result) {
            // When the link is offline both results stay kResultNoAnswer. The completion still
            // loads the profile, forgets the slot, starts the light thread and sends Attached.
            if (read->keys.infoRead)
                m_DeviceInfo = read->keys.info;
            if (read->infoResult != kResultOk)
                tracef("%s: reading the information block and key table failed (%d)",
                       m_DeviceName.c_str(), read->infoResult);
            // A table that did not arrive whole maps no button: no key table write can follow.
            if (!m_Keys.apply(read->keys))
                tracef("%s: the key code table was not read; key table writes are refused",
                       m_DeviceName.c_str());
            // The profile loads before applySettings, so the block read from the mouse overrides
            // the profile's lighting and active stage and is then committed.
            LoadProfile();
            if (read->settingsResult == kResultOk) {
                applySettings(read->settings);
            } else {
                tracef("%s: reading the settings block failed (%d)", m_DeviceName.c_str(),
                       read->settingsResult);
                // Without a slot, the next settings write reads the active slot before writing.
                m_Settings.forgetSlot();
            }
            ApplyToPage();
            StartLightThread();
            notify(DeviceChange::Attached);
            return result;
        });
}

// ---- profile ----

int CTessarinMouseDevice::LoadProfile() {
    // Order: base profile, key list, stages, then ApplyProfile, which reads LightInfo last.
    CTessarinLinkedDevice::LoadProfile();
    m_Profile.ReadKeyList();
    readStages();
    return ApplyProfile();
}

// Loads the default profile as the active entry and saves it. When the save fails the in-memory
// state is already the defaults; false is returned and ProfileLoaded is still sent.
bool CTessarinMouseDevice::ReloadProfile() {
    m_Profile.LoadActiveEntry(m_Profile.GetDefaultPath());
    m_Profile.ReadKeyList();
    readStages();
    ApplyProfile();
    const bool saved = m_Profile.SaveActiveEntry();
    if (!saved)
        tracef("%s: the factory settings could not be saved", m_DeviceName.c_str());
    notify(DeviceChange::ProfileLoaded);
    return saved;
}

void CTessarinMouseDevice::readStages() {
    m_Stages = mouse::DpiStages(m_Profile.ReadDpiStages(), m_Profile.GetActiveDpiStage());
    m_System = mouse::MouseSystemStages::fromWords(m_Profile.ReadMouseSystemStages());
    m_Corrections = m_Profile.ReadCorrectInfo();
}

int CTessarinMouseDevice::ApplyProfile() {
    m_LightInfo = m_Profile.ReadLightInfo();
    return CTessarinLinkedDevice::ApplyProfile();
}

// All four records are written into the entry, which is then saved once; the result is that single
// save's outcome.
bool CTessarinMouseDevice::commitSettings() {
    m_Profile.WriteLightInfo(m_LightInfo);
    m_Profile.WriteDpiStages(m_Stages.records());
    m_Profile.SetActiveDpiStage(m_Stages.active());
    const SystemStageWords words = m_System.toWords();
    m_Profile.WriteMouseSystemStages(words[0], words[1], words[2]);
    return m_Profile.SaveActiveEntry();
}

// ---- settings block ----

MouseSettingsBlock CTessarinMouseDevice::settingsBlock() const {
    // Built from the in-memory records, not from the mirror. The screen size is whatever
    // SetScreenSize stored last.
    mouse::MouseBlockSource source;
    source.light = m_LightInfo;
    source.stages = m_Stages.records();
    source.activeStage = m_Stages.active();
    source.reportRate = m_System.ReportRate;
    source.corrections = m_Corrections;
    source.screenWidth = m_ScreenWidth;
    source.screenHeight = m_ScreenHeight;
    return mouse::encodeMouseSettings(source, m_ModeLists.values());
}

WorkTicket CTessarinMouseDevice::ReadSettingsBlock() {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    auto read = std::make_shared<MouseSettingsMirror::Read>();
    return runOnWorker(
        "read-settings",
        [this, read] {
            if (!linkOnline())
                return kResultNoAnswer;
            return MouseSettingsMirror::read(m_Transport, *read);
        },
        [this, read](int result) {
            // On failure the mirror, lighting and profile stay unchanged.
            if (result != kResultOk) {
                // Neither the mirror nor the profile takes a block that did not arrive whole.
                tracef("%s: reading the settings block failed (%d)", m_DeviceName.c_str(), result);
                return result;
            }
            return applySettings(*read);
        });
}

// take comes first so that decode reads the new block. The decoded lighting and active stage
// replace the held ones, lighting settings follow, and then everything is committed. A failed save
// still leaves the new state in memory and returns kResultProfileNotSaved.
int CTessarinMouseDevice::applySettings(const MouseSettingsMirror::Read& read) {
    m_Settings.take(read);
    const std::vector<int> values = m_ModeLists.values();
    const mouse::DecodedMouseSettings decoded =
        mouse::decodeMouseSettings(m_Settings.block(), values, m_LightInfo, m_Stages.active());
    m_LightInfo = decoded.light;
    m_Stages.takeReportedActive(decoded.activeStage);
    // Settings read from the hardware end synchronised lighting for this device.
    m_Transport.SetSyncMember(false);
    m_Lighting.setSettings(light::settingsFrom(m_LightInfo));
    const bool saved = commitSettings();
    notify(DeviceChange::SettingsRead);
    return saved ? kResultOk : kResultProfileNotSaved;
}

WorkTicket CTessarinMouseDevice::WriteParameters() {
    return queueSettingsWrite(true);
}

WorkTicket CTessarinMouseDevice::queueSettingsWrite(bool profileSaved) {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    // The slot is captured when the write is queued. If it is unknown, the worker fills the empty
    // optional and the completion hands it to learnSlot.
    auto slot = std::make_shared<std::optional<std::uint8_t>>(m_Settings.knownSlot());
    // The block is built here on the UI thread, so the worker reads no device state.
    const MouseSettingsBlock block = settingsBlock();
    // A newer settings write replaces one still waiting: the block is whole either way.
    return runOnWorker(
        "settings",
        [this, slot, block] {
            // Behind its receiver nothing goes to a mouse that does not answer.
            if (!linkOnline())
                return kResultNoAnswer;
            return MouseSettingsMirror::writeToSlot(m_Transport, *slot, block);
        },
        [this, slot, profileSaved](int result) {
            learnSlot(*slot);
            if (result != kResultOk)
                tracef("%s: settings block write to slot %d failed (%d)", m_DeviceName.c_str(),
                       *slot ? int{**slot} : -1, result);
            // A failed write reports its own result. A successful write whose profile save failed
            // reports kResultProfileNotSaved.
            return result == kResultOk && !profileSaved ? kResultProfileNotSaved : result;
        });
}

void CTessarinMouseDevice::learnSlot(const std::optional<std::uint8_t>& slot) {
    // Takes a slot only while none is known, so a slot the mouse reported in the meantime is not
    // replaced by the one this write read.
    if (slot && !m_Settings.knownSlot())
        m_Settings.setActiveSlot(*slot);
}

void CTessarinMouseDevice::DeferredOperation1() {
    // The page refreshes after the re-read whatever its result.
    ReadSettingsBlock().onDone([this](int) { ApplyToPage(); });
}

void CTessarinMouseDevice::OnDeviceNotification(std::uint16_t code) {
    // Reactive presses are handled before the open check and never reach the slot-report decoding.
    if (code == kReactivePress) {
        // The mouse reports each press in the reactive mode; the flash is the host's.
        if (m_LightInfo.SelectItem == light::kMouseReactive)
            m_Lighting.flash();
        return;
    }
    if (!m_Transport.IsOpen())
        return;
    // Codes that are not slot reports are ignored.
    const std::optional<mouse::SlotReport> report = mouse::decodeSlotReport(code);
    if (!report)
        return;
    m_Settings.setActiveSlot(report->slot);
    // A slot report may come without a stage; then the active stage is left alone.
    if (report->stage)
        m_Stages.takeReportedActive(*report->stage);
    notify(DeviceChange::SlotChanged);
    ApplyToPage();
}

// ---- sensitivity and report rate ----

mouse::StepScale CTessarinMouseDevice::Scale() const {
    // The scale is decoded afresh from the held information block on each call.
    return mouse::StepScale(DeviceInfoBlock::decode(m_DeviceInfo));
}

MouseChange CTessarinMouseDevice::commitAndWrite(mouse::StageResult result) {
    // A change that was refused is neither committed nor written; its ticket is already completed
    // with kResultNoAnswer.
    if (result != mouse::StageResult::Done)
        return {result, WorkTicket::completed(kResultNoAnswer)};
    const bool saved = commitSettings();
    return {result, queueSettingsWrite(saved)};
}

MouseChange CTessarinMouseDevice::SetStageResolution(int stage, std::uint32_t cpi) {
    return commitAndWrite(m_Stages.setResolution(stage, cpi, Scale()));
}

MouseChange CTessarinMouseDevice::SetStageEnabled(int stage, bool enabled) {
    return commitAndWrite(m_Stages.setEnabled(stage, enabled));
}

MouseChange CTessarinMouseDevice::SetActiveStage(int stage) {
    return commitAndWrite(m_Stages.setActive(stage));
}

MouseChange CTessarinMouseDevice::SetStageColour(int stage, std::uint8_t red, std::uint8_t green,
                                                 std::uint8_t blue) {
    return commitAndWrite(m_Stages.setColour(stage, red, green, blue));
}

MouseChange CTessarinMouseDevice::SetReportRate(int stage) {
    // An invalid rate goes through commitAndWrite as NoSuchStage, which writes nothing.
    if (!mouse::validReportRate(stage))
        return commitAndWrite(mouse::StageResult::NoSuchStage);
    m_System.ReportRate = static_cast<std::uint16_t>(stage);
    return commitAndWrite(mouse::StageResult::Done);
}

// Only stored here; the size reaches the mouse with the next settings block written.
void CTessarinMouseDevice::SetScreenSize(std::uint16_t width, std::uint16_t height) {
    m_ScreenWidth = width;
    m_ScreenHeight = height;
}

}  // namespace qm
