// The keyboard: its layout tables and position maps, its settings block mirror, its key
// assignments and their key table write, and its device notifications. The model lives on the UI
// thread; every exchange with the keyboard runs on the device's worker, whose results come back
// to the UI thread before they touch the model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/model/key_layout.h"
#include "device/model/key_position_table.h"
#include "device/model/keyboard_settings.h"
#include "device/model/keyboard_settings_mirror.h"
#include "device/model/light_mode_lists.h"
#include "device/model/linked_device.h"
#include "device/model/macro_memory.h"
#include "macros/macro_store.h"
#include "profile/keyboard_profile_data.h"

namespace qm {

// The device took the change but the profile file could not be written.
inline constexpr int kResultProfileNotSaved = -2;

// The keyboard's lighting mode with a colour per key, and the custom colour groups the page
// offers (each a page of the keyboard's custom colour memory).
inline constexpr int kKeyboardCustomMode = 19;
inline constexpr int kKeyboardCustomGroups = 8;

// What the key page's "write to the keyboard" did.
struct KeyTableSave {
    // The macro block of the macros the keys use, checked before anything is sent: 0 when it goes
    // out before the key table (or no key uses a macro), -1 when it could not be built (nothing is
    // sent), N > 0 when it does not fit the keyboard's macro memory: N events must go, and
    // nothing is sent.
    int macroResult = 0;
    // True when a macro block goes out before the key table.
    bool macroBlock = false;
    // The macro block, then the key table: 1, the first failing result (-1 for a macro block
    // that was not written; the key table is then not sent), or 0 when nothing was sent.
    WorkTicket keyTable;
    bool profileSaved = false;
};

class CTessarinKeyboardDevice final : public CTessarinLinkedDevice {
public:
    explicit CTessarinKeyboardDevice(DeviceContext& context);
    ~CTessarinKeyboardDevice() override { StopThreads(); }

    // ---- base operations ----
    void InitPage() override;
    // Copies the profile's on-board lighting (LightInfo) into the device and its host lighting,
    // with the LED list and the selected own effect. Returns 1.
    int ApplyProfile() override;
    // Sends the per-key colour buffer in modes 29 and 30 (either connection): 3 x min(N, 170)
    // bytes, N the key count of the information block.
    int SendFrame() override;
    // The colour mode 30 shows, given from outside.
    void SetOutsideColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // Only with the transport open: the layout tables and the settings block are read on the
    // worker; then the profile, the settings, the page and the light thread.
    WorkTicket OnAttached() override;
    // The read-back after a device notification: first the profile reset the device asked for
    // (0x402), then the settings block and the page.
    void DeferredOperation1() override;
    // Loads the active profile, its key assignments and system settings, then ApplyProfile.
    int LoadProfile() override;
    // Reloads the mode lists and the macro names and tells the page to show the device again.
    void ApplyToPage() override;
    // Replaces the active profile's content by the factory profile and saves it; false when the
    // save failed.
    bool ReloadProfile() override;
    // Keys on macros that "macro.config" no longer lists get their default back; saved when any
    // changed.
    void CheckMacroReferences();
    std::vector<int> UsedMacroList();
    // Only with the layout read whole: renumbers the macro references to the order of
    // UsedMacroList, then on the worker refreshes the information block and writes the key table
    // between begin and end. The ticket gives 1, the first failing result (end still follows a
    // begin that went out), or 0 when nothing was sent (not attached, layout not read).
    WorkTicket WriteKeyTableFor(int slot, const std::vector<KeyAssignmentRecord>& assignments);
    WorkTicket WriteKeyTable(int slot) override;
    // The settings block from the device's copy of the profile, written to the active on-board
    // slot read back (offset slot x 64, first byte the slot), so that one slot never overwrites
    // another. The ticket gives 1, the first failing result, or 0 when not attached.
    WorkTicket WriteParameters() override;
    // Reloads the mode lists and the macro names the page shows.
    void LoadMacroAndLightNames();
    // 0x402: a profile reset and read-back; 0x10xx / 0x11xx: the active slot (and for 0x11xx
    // the second value) changed. Others are ignored.
    void OnDeviceNotification(std::uint16_t code) override;

    // ---- settings block ----
    // Reads the active slot and its block back into the mirror, the device's copy and the
    // profile, and saves the profile. A failed read changes nothing. The ticket gives 1, the
    // transport result, 0 when not attached, or kResultProfileNotSaved.
    WorkTicket ReadSettingsBlock();
    const KeyboardSettingsBlock& SettingsMirror() const { return m_Settings.block(); }
    const KeyboardSettingsBlock& PreviousSettingsMirror() const { return m_Settings.previous(); }
    int ActiveSlot() const { return m_Settings.activeSlot(); }
    int SecondValue() const { return m_Settings.secondValue(); }

    // ---- settings, one at a time (the page and the command line) ----
    const LightInfo& GetLightInfo() const { return m_LightInfo; }
    const KeyboardSystemStages& GetSystemStages() const { return m_Stages; }
    int GetSetting(KeyboardSetting setting) const;
    // Checks the range (-201 outside it), stores the value in the device and the profile, saves
    // the profile, then queues the settings block write unless only the profile keeps the value
    // (Repeat, RepeatDelay). The ticket gives 1, the write's result (0 when not attached), or
    // kResultProfileNotSaved.
    WorkTicket SetSetting(KeyboardSetting setting, int value);
    // Stores a whole LightInfo as SetSetting does one field (no range checks: the page's).
    WorkTicket SetLightInfo(const LightInfo& info);
    // The lighting fields of settings into LightInfo, stored and written as SetLightInfo does.
    WorkTicket SetLightSettings(const light::LightSettings& settings) override;
    // "reset_repeat_btn": Repeat and RepeatDelay back to the factory profile's values, saved.
    // Returns 1, 0 when the factory profile has none, or kResultProfileNotSaved.
    int ResetRepeatSettings();

    // ---- custom colours (mode 19) ----
    // The 170 colours (by layout position) of the custom group LightInfo selects.
    const std::vector<RgbaColor>& CustomColours() const { return m_CustomColours; }
    // Only in mode 19 (else -201 and nothing changes): the positions (0-169; others are
    // ignored) take colour, the group's colours are stored in the profile and saved, the preview
    // shows them, then the keyboard's page of the group is written with the colours as they are.
    // The ticket gives 1, the write's result (0 when not attached), -201 for a group the page
    // does not offer, or kResultProfileNotSaved.
    WorkTicket SetCustomColours(std::span<const int> positions, RgbaColor colour);
    // Every position takes colour (black for a clear), stored, saved and written as above, but
    // weighted by the brightness level; only in mode 19.
    WorkTicket FillCustomColours(RgbaColor colour);
    // The group's page weighted by the brightness level of Light; only in mode 19.
    WorkTicket WriteCustomColours();

    // ---- music lighting (mode 29) ----
    // The music settings: the device's copy (the page shows it; the renderer draws with its own
    // copy of it, kept under a lock).
    const AudioLightInfo& GetAudioLightInfo() const { return m_AudioLightInfo; }
    // Stores the record in the device, the renderer and the profile, and saves the profile: 1,
    // or kResultProfileNotSaved. Nothing goes to the keyboard (the host draws mode 29).
    int SetAudioLightInfo(const AudioLightInfo& info);
    // OnAudioLevels, from any thread: 25 band values (at most the first 25 are kept), drawn by
    // the next music frame, which follows at once; in music style 2 they feed the beat trigger.
    void OnAudioLevels(std::span<const std::int32_t> levels);
    // OnAudioBands, from any thread: up to 6 values; the first three colour mode 30.
    void OnAudioBands(std::span<const std::int32_t> values);

    // ---- key assignments ----
    // The active profile's key list: the one list the page and the command line view.
    const std::vector<KeyAssignmentRecord>& KeyAssignments() const { return m_Profile.KeyList(); }
    // Stores the current code of a position in the device and the profile (not yet saved).
    // -201 for a position the profile's key list does not hold.
    int SetKeyAssignment(int position, PositionKeyCode code);
    int ResetKeyAssignment(int position);
    int ResetAllKeyAssignments();
    // "key_butt_prosave": the used macros, then on the worker the macro block and the key table
    // (neither when the block does not fit), then the profile file.
    KeyTableSave SaveKeyAssignments();

    // ---- macros ----
    // The macro files of this keyboard's data folder.
    macros::MacroStore Macros() const;
    // The block of the given macros (in device order), checked against the macro memory the
    // keyboard reported on attach, then written on the worker. result: 0, -1 (not attached, or
    // the block could not be built) or the events to remove (nothing sent).
    MacroBlockWrite WriteMacroBlock(const std::vector<int>& macros);
    // Deletes macro index: keys on it get their defaults back and keys on later macros move down
    // by one, in every profile file of the keyboard and in the active profile; then the macro
    // goes from the list and its file is removed; then, when attached, the macro block and the
    // key table are written, so that no key plays a macro the keyboard no longer has.
    MacroDelete DeleteMacro(std::size_t index);

    // ---- layout ----
    // True when the information block, the table length, the key code table and the LED index
    // table were all read on the last attach.
    bool LayoutValid() const { return m_Layout.valid(); }
    int DeviceKeyCount() const { return m_Layout.deviceKeyCount(); }
    const PositionMap& KeyPositionMap() const { return m_Layout.keyMap(); }
    const PositionMap& LedPositionMap() const { return m_Layout.ledMap(); }

    // ---- lists ----
    const LightModeLists& ModeLists() const { return m_ModeLists; }
    const std::vector<std::string>& MacroNames() const { return m_MacroNames; }

protected:
    WorkTicket WriteWholeProfile() override;
    // The keyboard may come back on another on-board slot: the next write reads it first.
    void OnDetached() override { m_Settings.forgetSlot(); }
    // Modes 29 and 30 stream frames, on the cable and through the receiver.
    bool StreamsFrames() const override;

private:
    // The block of the used macros, checked against the attach-time macro memory size.
    MacroMemory::Plan planMacroBlock(const std::vector<int>& used) const;
    // The key table write of an assignment list, after the macro block when there is one.
    WorkTicket queueKeysWithMacros(int slot, const std::vector<KeyAssignmentRecord>& assignments,
                                   std::size_t macroCount, std::vector<std::uint8_t> block);
    // UI side: what the worker read, into the model.
    int applySettings(const KeyboardSettingsMirror::Read& read);
    std::string macroConfigFile() const;
    // How many macros "macro.config" lists now; read once per operation.
    std::size_t macroCount() const;
    // Keys on macros beyond macroCount get their default back; saved when any changed.
    void restoreKeysOfMissingMacros(std::size_t macroCount);
    // The settings block of what the device's copy holds now, for an on-board slot.
    KeyboardSettingsBlock settingsBlock(std::uint8_t slot) const;
    // Stores the device's copy in the profile and saves it.
    bool commitSettings();
    // The settings block write of what the device's copy holds now.
    WorkTicket queueSettingsWrite(bool profileSaved);
    // UI side: a slot a write had to read becomes the mirror's active slot.
    void learnSlot(const std::optional<std::uint8_t>& slot);
    // The selected group's colours from the profile into the device and the preview.
    void loadCustomGroup();
    // The profile's music settings into the device and the renderer.
    void loadMusicInfo();
    // The stored colours into the selected group of the profile; false when not saved.
    bool storeCustomGroup();
    // The custom colour page of the selected group on the worker, raw or weighted by Light.
    WorkTicket queueCustomColourWrite(bool weighted, bool profileSaved);
    // After a lighting change: entering mode 19, or another group or brightness in it, writes
    // the group's page after the settings block.
    void followCustomMode(const LightInfo& before);

    CKeyboardProfiledata& m_Profile;
    KeyLayout m_Layout;

    KeyboardSettingsMirror m_Settings;
    LightInfo m_LightInfo;
    AudioLightInfo m_AudioLightInfo;
    KeyboardSystemStages m_Stages;

    std::vector<RgbaColor> m_CustomColours = std::vector<RgbaColor>(kLayoutPositions);

    LightModeLists m_ModeLists;
    std::vector<std::string> m_MacroNames;
    // Set by notification 0x402 until the read-back it asks for has reset the profile.
    bool m_ResetPending = false;
};

}  // namespace qm
