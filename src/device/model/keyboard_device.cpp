/*
 * Runs the keyboard's side of the program: attaching, loading and applying the profile, streaming
 * lighting frames, reading and writing the settings block, handling the keyboard's notifications,
 * and turning key assignments and macros into the key table and macro block. Device exchanges go
 * through runOnWorker. Its first task runs on the worker and returns a result, and the optional
 * second task takes that result back on the UI side to update the mirror, the profile and the
 * page. Key table writes depend on the layout read by OnAttached. Profile changes are committed
 * before the matching device write is queued.
 */
#include "device/model/keyboard_device.h"

#include <algorithm>
#include <memory>

#include "device/model/macro_memory.h"
#include "lighting/light_lists.h"
#include "platform/trace.h"
#include "profile/json_access.h"
#include "profile/json_file.h"
#include "protocol/device_info_block.h"
#include "protocol/light_frame.h"

namespace qm {
namespace {

// The keyboard reset itself. Higher codes carry a kind in the high byte and values in the low
// nibbles.
constexpr std::uint16_t kNotificationReset = 0x0402;
constexpr std::uint16_t kFirstCodeNotification = 0x0403;
constexpr std::uint8_t kSlotNotification = 0x10;
constexpr std::uint8_t kSlotAndValueNotification = 0x11;
// How long the read-back waits after a reset notification.
constexpr auto kReadBackDelay = std::chrono::milliseconds(50);

}  // namespace

CTessarinKeyboardDevice::CTessarinKeyboardDevice(DeviceContext& context)
    : CTessarinLinkedDevice(context, std::make_unique<CKeyboardProfiledata>(),
                            light::LightingKind::Keyboard),
      m_Profile(static_cast<CKeyboardProfiledata&>(*m_ProfileData)) {}

std::string CTessarinKeyboardDevice::macroConfigFile() const {
    return UserDataFolder() + "macro.config";
}

void CTessarinKeyboardDevice::InitPage() {
    CTessarinLinkedDevice::InitPage();
    // The names load after the base page setup, from the files described in
    // LoadMacroAndLightNames.
    LoadMacroAndLightNames();
}

void CTessarinKeyboardDevice::LoadMacroAndLightNames() {
    // The mode lists are built from the program's default lighting file and this device's config
    // file in the user folder, for this device type.
    m_ModeLists =
        loadLightModeLists(DefaultDataFolder() + "default_light.json",
                           UserDataFolder() + m_LightConfigName + ".config", m_DeviceTypeIndex);
    m_MacroNames = loadMacroNames(macroConfigFile());
}

// ---- attach ----

WorkTicket CTessarinKeyboardDevice::OnAttached() {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    struct AttachRead {
        KeyLayout::Read layout;
        KeyboardSettingsMirror::Read settings;
        int settingsResult = kResultNoAnswer;
    };
    // Shared, so the worker task fills the reads and the UI task consumes them.
    auto read = std::make_shared<AttachRead>();
    return runOnWorker(
        "attach",
        [this, read] {
            // A failed layout read is only traced: the settings block is still read, and the
            // ticket's result is the layout result.
            const int layout = KeyLayout::read(m_Transport, m_DeviceName, read->layout);
            if (layout != kResultOk)
                tracef("%s: reading the key layout failed (%d)", m_DeviceName.c_str(), layout);
            read->settingsResult = KeyboardSettingsMirror::read(m_Transport, read->settings);
            return layout;
        },
        [this, read](int result) {
            // The information block is kept even when a later table read failed; it feeds macro
            // planning.
            if (read->layout.infoRead)
                m_DeviceInfo = read->layout.info;
            // apply clears the old layout first; LayoutRead is announced only when the layout is
            // known whole.
            if (m_Layout.apply(read->layout))
                notify(DeviceChange::LayoutRead);
            const PositionMap& leds = m_Layout.ledMap();
            // The frame layout is set even from an invalid layout, and then frames map no LED,
            // because the key count is 0.
            m_Lighting.setFrameLayout(
                {{leds.begin(), leds.end()},
                 static_cast<std::size_t>(std::max(m_Layout.deviceKeyCount(), 0))});
            LoadMacroAndLightNames();
            // The profile is loaded before the block is applied, so settings read from the
            // keyboard override the profile and are committed to it.
            LoadProfile();
            if (read->settingsResult == kResultOk)
                applySettings(read->settings);
            else {
                tracef("%s: reading the settings block failed (%d)", m_DeviceName.c_str(),
                       read->settingsResult);
                // Without a block that read through, the slot is forgotten, so later writes do not
                // aim at a stale slot.
                m_Settings.forgetSlot();
            }
            CTessarinLinkedDevice::ApplyToPage();  // the names were loaded just above
            StartLightThread();
            notify(DeviceChange::Attached);
            return result;
        });
}

// ---- profile ----

int CTessarinKeyboardDevice::LoadProfile() {
    CTessarinLinkedDevice::LoadProfile();
    // The key list and the stage words are read before ApplyProfile, which uses only the light
    // info and the lists.
    m_Profile.ReadKeyList();
    m_Stages = KeyboardSystemStages::fromWords(m_Profile.ReadKeyboardSystemStages());
    return ApplyProfile();
}

int CTessarinKeyboardDevice::ApplyProfile() {
    m_LightInfo = m_Profile.ReadLightInfo();
    m_Lighting.setSettings(light::settingsFrom(m_LightInfo));
    m_Lighting.loadLists(light::readLightLists(m_Profile));
    loadCustomGroup();
    loadMusicInfo();
    return 1;
}

bool CTessarinKeyboardDevice::StreamsFrames() const {
    // Only the music and outside colour modes stream frames; other modes are left to the keyboard.
    const std::uint8_t mode = m_Lighting.engine().settings().mode;
    return mode == light::kKbMusic || mode == light::kKbOutsideColour;
}

int CTessarinKeyboardDevice::SendFrame() {
    if (!FramesWanted())
        return kFrameNothingToSend;
    const DeviceLighting::FrameLayout layout = m_Lighting.frameLayout();
    if (ExternalColoursActive()) {
        // Colours from outside come by LED, not by layout position.
        std::vector<LedColour> leds = FrameColours();
        // Colours from outside are cut to the device's key count. An empty frame, including the
        // one an invalid layout gives, sends nothing.
        leds.resize(std::min(leds.size(), layout.keyCount));
        LightFrame frame{};
        const std::size_t length = encodeLedFrame(leds, frame);
        if (length == 0)
            return kFrameNothingToSend;
        return m_Transport.SendLightFrame({frame.data(), length});
    }
    std::array<LedColour, kLayoutPositions> positions{};
    m_Lighting.colours().copyTo(positions);
    LightFrame frame{};
    // Position colours go through the LED map, so positions without an LED are left out of the
    // frame.
    const std::size_t length =
        encodeKeyboardFrame(positions, layout.ledMap, layout.keyCount, frame);
    if (length == 0)
        return kFrameNothingToSend;
    return m_Transport.SendLightFrame({frame.data(), length});
}

void CTessarinKeyboardDevice::SetOutsideColour(std::uint8_t red, std::uint8_t green,
                                               std::uint8_t blue) {
    // The outside colour becomes the preview's three audio bands; without a preview it is dropped.
    const std::array<std::int32_t, 3> bands{red, green, blue};
    if (light::KeyboardPreview* preview = m_Lighting.preview())
        preview->audio().setBands(bands);
}

void CTessarinKeyboardDevice::ApplyToPage() {
    LoadMacroAndLightNames();
    CTessarinLinkedDevice::ApplyToPage();
}

bool CTessarinKeyboardDevice::ReloadProfile() {
    // The entry at the default path replaces the active entry and is saved over it. ProfileLoaded
    // is announced even when the save failed.
    m_Profile.LoadActiveEntry(m_Profile.GetDefaultPath());
    m_Profile.ReadKeyList();
    m_Stages = KeyboardSystemStages::fromWords(m_Profile.ReadKeyboardSystemStages());
    ApplyProfile();
    const bool saved = m_Profile.SaveActiveEntry();
    if (!saved)
        tracef("%s: the factory settings could not be saved", m_DeviceName.c_str());
    notify(DeviceChange::ProfileLoaded);
    return saved;
}

KeyboardSettingsBlock CTessarinKeyboardDevice::settingsBlock(std::uint8_t slot) const {
    return encodeKeyboardSettings(m_LightInfo, m_Stages, m_ModeLists.values(), slot);
}

WorkTicket CTessarinKeyboardDevice::WriteWholeProfile() {
    // The page's lists and the macro names once; the rest of the write works from them.
    ApplyToPage();
    const std::size_t macros = m_MacroNames.size();
    // Missing macro references are reset in the profile first, so the used macro list and the key
    // table are built from the repaired list.
    restoreKeysOfMissingMacros(macros);
    const std::optional<std::uint8_t> slot = m_Settings.knownSlot();
    // The block is encoded with ActiveSlot(), while the write itself targets the slot the mirror
    // knows, if any.
    const KeyboardSettingsBlock block = settingsBlock(ActiveSlot());
    MacroMemory::Plan plan = planMacroBlock(m_Layout.usedMacros(m_Profile.KeyList(), macros));
    // A macro block that cannot go ends here, so no key points at a macro the device lacks.
    const bool sendKeys = plan.result == 0;
    if (plan.result > 0)
        tracef("%s: the macros the keys use do not fit the keyboard (%d events too many)",
               m_DeviceName.c_str(), plan.result);
    std::optional<KeyTable> table;
    if (sendKeys)
        table = m_Layout.build(m_Profile.KeyList(), macros);
    // Shared between the two tasks: learnSlot reads whatever slot the write leaves in it.
    auto written = std::make_shared<std::optional<std::uint8_t>>(slot);
    WorkTicket profile = runOnWorker(
        "profile",
        [this, written, block, table, sendKeys, macroBlock = std::move(plan.block)] {
            const int params = KeyboardSettingsMirror::writeToSlot(m_Transport, *written, block);
            if (!sendKeys)
                return params;
            // build gives no table when the layout was not read whole, and the key part then
            // counts as kResultNoAnswer.
            const int keys = table ? MacroMemory::sendWithKeyTable(m_Transport, m_DeviceName, 0,
                                                                   *table, macroBlock)
                                   : kResultNoAnswer;
            // A failed settings write wins over the key result.
            return params != kResultOk ? params : keys;
        },
        [this, written](int result) {
            learnSlot(*written);
            return result;
        });
    // The custom colours of the profile's group follow in their mode.
    if (m_LightInfo.SelectItem == kKeyboardCustomMode)
        queueCustomColourWrite(true, true);
    return profile;
}

void CTessarinKeyboardDevice::learnSlot(const std::optional<std::uint8_t>& slot) {
    // Fills in a slot only when the mirror knows none; it never overrides a known slot.
    if (slot && !m_Settings.knownSlot())
        m_Settings.setActiveSlot(*slot);
}

bool CTessarinKeyboardDevice::commitSettings() {
    // The light info and the three stage words are written whatever happens; the result is only
    // the save's.
    m_Profile.WriteLightInfo(m_LightInfo);
    const SystemStageWords words = m_Stages.toWords();
    m_Profile.WriteKeyboardSystemStages(words[0], words[1], words[2]);
    return m_Profile.SaveActiveEntry();
}

// ---- settings block ----

WorkTicket CTessarinKeyboardDevice::ReadSettingsBlock() {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    auto read = std::make_shared<KeyboardSettingsMirror::Read>();
    return runOnWorker(
        "read-settings", [this, read] { return KeyboardSettingsMirror::read(m_Transport, *read); },
        [this, read](int result) {
            if (result != kResultOk) {
                // Neither the mirror nor the profile takes a block that did not arrive whole.
                tracef("%s: reading the settings block failed (%d)", m_DeviceName.c_str(), result);
                return result;
            }
            return applySettings(*read);
        });
}

int CTessarinKeyboardDevice::applySettings(const KeyboardSettingsMirror::Read& read) {
    // The mirror takes the block first; decoding falls back on the current light info and stages
    // for what the block does not give.
    m_Settings.take(read);
    const std::vector<int> values = m_ModeLists.values();
    const DecodedKeyboardSettings decoded =
        decodeKeyboardSettings(m_Settings.block(), values, m_LightInfo, m_Stages);
    m_LightInfo = decoded.light;
    m_Stages = decoded.stages;
    // Settings read from the hardware end synchronised lighting for this device.
    m_Transport.SetSyncMember(false);
    m_Lighting.setSettings(light::settingsFrom(m_LightInfo));
    const bool saved = commitSettings();
    notify(DeviceChange::SettingsRead);
    // The block is taken even when the profile fails to save; only the result reports it.
    return saved ? kResultOk : kResultProfileNotSaved;
}

WorkTicket CTessarinKeyboardDevice::WriteParameters() {
    return queueSettingsWrite(true);
}

WorkTicket CTessarinKeyboardDevice::queueSettingsWrite(bool profileSaved) {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    // The slot is captured now. When the mirror knows none, learnSlot takes the one the write
    // leaves in the shared optional.
    auto slot = std::make_shared<std::optional<std::uint8_t>>(m_Settings.knownSlot());
    const KeyboardSettingsBlock block = settingsBlock(ActiveSlot());
    // A newer settings write replaces one still waiting: the block is whole either way.
    return runOnWorker(
        "settings",
        [this, slot, block] {
            return KeyboardSettingsMirror::writeToSlot(m_Transport, *slot, block);
        },
        [this, slot, profileSaved](int result) {
            learnSlot(*slot);
            if (result != kResultOk)
                tracef("%s: settings block write to slot %d failed (%d)", m_DeviceName.c_str(),
                       *slot ? int{**slot} : -1, result);
            return result == kResultOk && !profileSaved ? kResultProfileNotSaved : result;
        });
}

void CTessarinKeyboardDevice::DeferredOperation1() {
    if (m_ResetPending) {
        // The flag is set only while ResetProfile runs and is cleared before the result is
        // checked, so the reset profile is not written back to the keyboard.
        m_ResetPending = false;
        // The device reset itself: so does the profile, without writing it back to the device.
        m_QuietProfileChange = true;
        const ProfileOutcome reset = m_ProfileList.ResetProfile();
        m_QuietProfileChange = false;
        if (!reset.ok())
            tracef("%s: profile reset failed: %s", m_DeviceName.c_str(), reset.detail.c_str());
        LoadProfile();
    }
    // The page is refreshed whatever the read's result.
    ReadSettingsBlock().onDone([this](int) { ApplyToPage(); });
}

void CTessarinKeyboardDevice::OnDeviceNotification(std::uint16_t code) {
    // A code from a keyboard that is not linked asks for nothing: there is nothing to read back.
    if (!m_Transport.IsOpen())
        return;
    if (code == kNotificationReset) {
        m_ResetPending = true;
        scheduleReadBack(kReadBackDelay);
        return;
    }
    // Other codes below 0x0403 are ignored. 0x0403 itself has kind 0x04 and is dropped by the kind
    // check.
    if (code < kFirstCodeNotification)
        return;
    // For example, 0x1123 is kind 0x11 with slot 3 and second value 2; 0x1005 is kind 0x10 with
    // slot 5, and its bits 4-7 are not read.
    const std::uint8_t kind = static_cast<std::uint8_t>(code >> 8);
    if (kind != kSlotNotification && kind != kSlotAndValueNotification)
        return;
    m_Settings.setActiveSlot(static_cast<std::uint8_t>(code & 0x0F));
    if (kind == kSlotAndValueNotification)
        m_Settings.setSecondValue(static_cast<std::uint8_t>((code >> 4) & 0x0F));
    notify(DeviceChange::SlotChanged);
    ApplyToPage();
}

// ---- settings one at a time ----

int CTessarinKeyboardDevice::GetSetting(KeyboardSetting setting) const {
    return keyboardSettingValue(setting, m_LightInfo, m_Stages);
}

WorkTicket CTessarinKeyboardDevice::SetSetting(KeyboardSetting setting, int value) {
    const KeyboardSettingInfo& info = keyboardSettingInfo(setting);
    // The range is inclusive. For example, with min 0 and max 4, the value 4 is taken and 5 is
    // refused.
    if (setting >= KeyboardSetting::Count || value < info.min || value > info.max)
        return WorkTicket::completed(kResultInvalidParam);
    const LightInfo before = m_LightInfo;
    setKeyboardSettingValue(setting, value, m_LightInfo, m_Stages);
    // The profile is committed before any write. A setting not sent to the device ends here with
    // the save result.
    const bool saved = commitSettings();
    if (!info.sentToDevice)
        return WorkTicket::completed(saved ? kResultOk : kResultProfileNotSaved);
    // Settings up to LogoledColor are lighting, so ApplyProfile pushes the new light info to the
    // lighting. ZZCCLedMode leaves synchronised lighting as it is.
    if (setting <= KeyboardSetting::LogoledColor) {
        // A lighting change made here ends synchronised lighting for this device.
        if (setting != KeyboardSetting::ZZCCLedMode)
            m_Transport.SetSyncMember(false);
        ApplyProfile();
    }
    WorkTicket written = queueSettingsWrite(saved);
    // Compared against the light info from before the change, so entering custom mode or changing
    // the group or brightness also sends the custom colour page.
    followCustomMode(before);
    return written;
}

WorkTicket CTessarinKeyboardDevice::SetLightInfo(const LightInfo& info) {
    const LightInfo before = m_LightInfo;
    // Taken whole, without range checks, then committed and written like any single setting.
    m_LightInfo = info;
    const bool saved = commitSettings();
    ApplyProfile();
    WorkTicket written = queueSettingsWrite(saved);
    followCustomMode(before);
    return written;
}

WorkTicket CTessarinKeyboardDevice::SetLightSettings(const light::LightSettings& settings) {
    // Starts from the current info, so fields the settings do not carry, such as the custom group,
    // stay as they are.
    LightInfo info = m_LightInfo;
    info.SelectItem = settings.mode;
    info.Light = settings.level;
    info.Speed = settings.speed;
    info.Fx = settings.direction;
    info.MultiColor = settings.colourful;
    info.Red = settings.colour.red;
    info.Green = settings.colour.green;
    info.Blue = settings.colour.blue;
    return SetLightInfo(info);
}

int CTessarinKeyboardDevice::ResetRepeatSettings() {
    const Json::Value factory = LoadJsonDocument(DefaultSettingsFile());
    // Reads Device[0].SystemStages from the factory settings file; no such object gives
    // kResultNoAnswer and nothing changes.
    const Json::Value& stages =
        json::member(json::element(json::member(factory, "Device"), 0), "SystemStages");
    if (!stages.isObject())
        return kResultNoAnswer;
    const KeyboardSettingInfo& repeat = keyboardSettingInfo(KeyboardSetting::Repeat);
    const KeyboardSettingInfo& delay = keyboardSettingInfo(KeyboardSetting::RepeatDelay);
    // Factory values are clamped to each setting's range, so an out-of-range value is stored as
    // the nearest bound. Only the profile changes; nothing is sent to the keyboard.
    m_Stages.Repeat = static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(json::intAt(stages, "Repeat"), repeat.min, repeat.max));
    m_Stages.RepeatDelay = static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(json::intAt(stages, "RepeatDelay"), delay.min, delay.max));
    return commitSettings() ? kResultOk : kResultProfileNotSaved;
}

// ---- key assignments ----

int CTessarinKeyboardDevice::SetKeyAssignment(int position, PositionKeyCode code) {
    std::vector<KeyAssignmentRecord> list = m_Profile.KeyList();
    if (position < 0 || static_cast<std::size_t>(position) >= list.size())
        return kResultInvalidParam;
    // The entry records its own position, and the last field is zeroed. The list is written but
    // not saved and not sent to the device.
    list[static_cast<std::size_t>(position)].current = {static_cast<std::uint16_t>(position),
                                                        code.type, code.b1, code.b2, 0};
    m_Profile.WriteKeyList(list);
    notify(DeviceChange::KeyAssignments);
    return kResultOk;
}

int CTessarinKeyboardDevice::ResetKeyAssignment(int position) {
    const std::vector<KeyAssignmentRecord>& list = m_Profile.KeyList();
    if (position < 0 || static_cast<std::size_t>(position) >= list.size())
        return kResultInvalidParam;
    // The defaults are copied out before SetKeyAssignment writes the list again.
    const KeyAssignment defaults = list[static_cast<std::size_t>(position)].defaults;
    return SetKeyAssignment(position, {defaults.type, defaults.b1, defaults.b2});
}

int CTessarinKeyboardDevice::ResetAllKeyAssignments() {
    std::vector<KeyAssignmentRecord> list = m_Profile.KeyList();
    for (std::size_t p = 0; p < list.size(); ++p) {
        KeyAssignmentRecord& record = list[p];
        // The position is set again after copying the defaults, so each entry keeps its own index.
        record.current = record.defaults;
        record.current.position = static_cast<std::uint16_t>(p);
    }
    m_Profile.WriteKeyList(list);
    notify(DeviceChange::KeyAssignments);
    return kResultOk;
}

KeyTableSave CTessarinKeyboardDevice::SaveKeyAssignments() {
    KeyTableSave save;
    const std::size_t macros = macroCount();
    // The macro count comes from the macro config file, not from the held names.
    MacroMemory::Plan plan = planMacroBlock(m_Layout.usedMacros(m_Profile.KeyList(), macros));
    save.macroResult = plan.result;
    // macroBlock is true only when a plan went through and holds data.
    save.macroBlock = plan.result == 0 && !plan.block.empty();
    // A failed plan sends nothing and gives a completed ticket with result 0.
    save.keyTable = plan.result == 0
                        ? queueKeysWithMacros(0, m_Profile.KeyList(), macros, std::move(plan.block))
                        : WorkTicket::completed(0);
    // The profile is saved whether or not the device write was queued.
    save.profileSaved = m_Profile.SaveActiveEntry();
    return save;
}

macros::MacroStore CTessarinKeyboardDevice::Macros() const {
    return macros::MacroStore(UserDataFolder());
}

MacroMemory::Plan CTessarinKeyboardDevice::planMacroBlock(const std::vector<int>& used) const {
    // The plan depends on whether the keyboard is linked and on the information block of the last
    // attach.
    return MacroMemory::plan(Macros(), used, m_Transport.IsOpen(), m_DeviceInfo);
}

MacroBlockWrite CTessarinKeyboardDevice::WriteMacroBlock(const std::vector<int>& macros) {
    MacroBlockWrite write;
    MacroMemory::Plan plan = planMacroBlock(macros);
    write.result = plan.result;
    // A plan that does not fit sends nothing; write.result carries the reason.
    if (plan.result != 0) {
        write.sent = WorkTicket::completed(0);
        return write;
    }
    write.sent = runOnWorker("macro-block", [this, block = std::move(plan.block)] {
        // A send result of 0 means success here, and any other result becomes kResultWriteFailed.
        return MacroMemory::send(m_Transport, m_DeviceName, block) == 0 ? kResultOk
                                                                        : kResultWriteFailed;
    });
    return write;
}

MacroDelete CTessarinKeyboardDevice::DeleteMacro(std::size_t index) {
    MacroDelete outcome;
    // Every other profile file; the active profile is the one in memory.
    std::vector<std::string> files;
    const std::string active = m_Profile.GetProfilePath();
    for (int i = 0; i < m_ProfileList.GetProfileCount(); ++i) {
        const std::string file = m_ProfileList.GetProfileFilePath(i);
        // The active profile is left out by path; its key list is changed in memory below instead.
        if (file != active)
            files.push_back(file);
    }
    macros::MacroStore store = Macros();
    std::vector<KeyAssignmentRecord> list = m_Profile.KeyList();
    const MacroMemory::Removal removal = MacroMemory::remove(store, files, list, index);
    outcome.result = removal.result;
    outcome.profilesNotSaved = removal.profilesNotSaved;
    if (removal.activeChanged) {
        m_Profile.WriteKeyList(list);
        // A failed save of the active profile is counted with the other profiles that were not
        // saved.
        if (!m_Profile.SaveActiveEntry())
            ++outcome.profilesNotSaved;
        notify(DeviceChange::KeyAssignments);
    }
    // The names are reloaded, so the macro count used below reflects the deletion.
    LoadMacroAndLightNames();
    // The device is rewritten only after a completed deletion, with the keyboard linked and its
    // layout known.
    if (outcome.result != macros::MacroResult::Done || !m_Transport.IsOpen() || !m_Layout.valid()) {
        outcome.write = WorkTicket::completed(0);
        return outcome;
    }
    // Keys now name the macros by their new indices: block and key table follow, in that order.
    const std::size_t macros = m_MacroNames.size();
    MacroMemory::Plan plan = planMacroBlock(m_Layout.usedMacros(m_Profile.KeyList(), macros));
    outcome.macroResult = plan.result;
    outcome.write = plan.result == 0
                        ? queueKeysWithMacros(0, m_Profile.KeyList(), macros, std::move(plan.block))
                        : WorkTicket::completed(0);
    return outcome;
}

std::size_t CTessarinKeyboardDevice::macroCount() const {
    // Reads the macro config file on every call.
    return loadMacroNames(macroConfigFile()).size();
}

void CTessarinKeyboardDevice::CheckMacroReferences() {
    m_MacroNames = loadMacroNames(macroConfigFile());
    restoreKeysOfMissingMacros(m_MacroNames.size());
}

void CTessarinKeyboardDevice::restoreKeysOfMissingMacros(std::size_t macros) {
    bool changed = false;
    std::vector<KeyAssignmentRecord> list = m_Profile.KeyList();
    for (std::size_t p = 0; p < list.size(); ++p) {
        KeyAssignmentRecord& record = list[p];
        // A key is reset when its macro index is at or beyond the count: with 3 macros, indices
        // 0-2 stay and 3 is reset.
        if (!isMacroCode(record.current.type) || record.current.b1 < macros)
            continue;
        record.current = record.defaults;
        record.current.position = static_cast<std::uint16_t>(p);
        changed = true;
    }
    // Saves and announces only when some key changed.
    if (!changed)
        return;
    m_Profile.WriteKeyList(list);
    if (!m_Profile.SaveActiveEntry())
        tracef("%s: the restored key assignments could not be saved", m_DeviceName.c_str());
    notify(DeviceChange::KeyAssignments);
}

std::vector<int> CTessarinKeyboardDevice::UsedMacroList() {
    return m_Layout.usedMacros(m_Profile.KeyList(), macroCount());
}

WorkTicket CTessarinKeyboardDevice::WriteKeyTable(int slot) {
    return WriteKeyTableFor(slot, m_Profile.KeyList());
}

WorkTicket CTessarinKeyboardDevice::WriteKeyTableFor(
    int slot, const std::vector<KeyAssignmentRecord>& assignments) {
    // An empty macro block: only the key table goes out.
    return queueKeysWithMacros(slot, assignments, macroCount(), {});
}

WorkTicket CTessarinKeyboardDevice::queueKeysWithMacros(
    int slot, const std::vector<KeyAssignmentRecord>& assignments, std::size_t macros,
    std::vector<std::uint8_t> block) {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    const auto table = m_Layout.build(assignments, macros);
    // Without a whole layout nothing is queued; a table built from guesses would overwrite the
    // keyboard's keys.
    if (!table) {
        tracef("%s: key table not written: the key layout was not read", m_DeviceName.c_str());
        return WorkTicket::completed(kResultNoAnswer);
    }
    // The table and the block are moved into the task, so the worker does not read the profile.
    return runOnWorker("key-table", [this, slot, table = *table, block = std::move(block)] {
        return MacroMemory::sendWithKeyTable(m_Transport, m_DeviceName, slot, table, block);
    });
}

}  // namespace qm
