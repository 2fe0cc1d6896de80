// The mouse: its settings block mirror, its sensitivity stages and report rate as the profile
// holds them, and the settings block write. The model lives on the UI thread; every exchange
// with the mouse runs on the device's worker, behind the receiver's link check, and its results
// come back to the UI thread before they touch the model.
#pragma once

#include <cstdint>
#include <vector>

#include "device/model/keyboard_device.h"
#include "device/model/light_mode_lists.h"
#include "device/model/linked_device.h"
#include "device/model/macro_memory.h"
#include "device/model/mouse_key_memory.h"
#include "device/model/mouse_settings_mirror.h"
#include "mouse/dpi_stages.h"
#include "mouse/pointer_settings.h"
#include "mouse/recoil_store.h"
#include "mouse/step_scale.h"
#include "profile/mouse_profile_data.h"

namespace qm {

// A stage or report-rate change: refused with the reason (nothing changed, nothing sent), or
// stored, saved and written (the ticket as for WriteParameters, kResultProfileNotSaved when the
// mouse took it but the profile file could not be saved).
struct MouseChange {
    mouse::StageResult result = mouse::StageResult::Done;
    WorkTicket write;
};

class CTessarinMouseDevice final : public CTessarinLinkedDevice {
public:
    explicit CTessarinMouseDevice(DeviceContext& context);
    ~CTessarinMouseDevice() override { StopThreads(); }

    // ---- base operations ----
    void InitPage() override;
    // Only with the transport open: on the worker the information block, then (when the mouse
    // answers behind its receiver) the settings block of the active slot; then the profile, the
    // read-back into it, the page and the light thread. A read that failed changes nothing.
    WorkTicket OnAttached() override;
    // The profile's lighting, stages, active stage and system words into the device.
    int LoadProfile() override;
    int ApplyProfile() override;
    // The factory profile's content, stages included, into the active profile, saved; false
    // when the save failed.
    bool ReloadProfile() override;
    // The settings block read back and shown again.
    void DeferredOperation1() override;
    // 0x403: a press in the reactive mode (6) starts a flash on every LED; 0x10nn: the active
    // slot; 0x11nn: the slot and the active stage (kept when it is not 0-4). Others are ignored.
    void OnDeviceNotification(std::uint16_t code) override;
    // The 66-byte block from the device's copy of the profile, written to the active slot read
    // back (offset slot x 128). The ticket gives 1, the first failing result, or 0 when not
    // attached or the mouse behind its receiver does not answer.
    WorkTicket WriteParameters() override;

    // ---- settings block ----
    // Reads the active slot's block back into the mirror, the device's copy and the profile,
    // and saves the profile. A failed read changes nothing. The ticket gives 1, the transport
    // result (0 also when the mouse behind its receiver does not answer), or
    // kResultProfileNotSaved.
    WorkTicket ReadSettingsBlock();
    const MouseSettingsReadBack& SettingsMirror() const { return m_Settings.block(); }
    int ActiveSlot() const { return m_Settings.activeSlot(); }

    // ---- lighting (mouse_lighting.cpp) ----
    // Stores a whole LightInfo (device, profile, file), applies it and writes the settings block.
    // The ticket as for WriteParameters, or kResultProfileNotSaved when the mouse took it but the
    // profile file could not be saved.
    WorkTicket SetLightInfo(const LightInfo& info);
    // The lighting fields of settings into LightInfo, stored and written as SetLightInfo does
    // (synchronised lighting).
    WorkTicket SetLightSettings(const light::LightSettings& settings) override;
    const LightModeLists& ModeLists() const { return m_ModeLists; }

    // ---- sensitivity and report rate ----
    // The step scale of the information block read on attach (unknown before).
    mouse::StepScale Scale() const;
    const mouse::DpiStages& Stages() const { return m_Stages; }
    const LightInfo& GetLightInfo() const { return m_LightInfo; }
    int ReportRate() const { return mouse::shownReportRate(m_System.ReportRate); }
    // Each change keeps the stage rules, then stores the stages in the profile, saves it and
    // writes the settings block.
    MouseChange SetStageResolution(int stage, std::uint32_t cpi);
    MouseChange SetStageEnabled(int stage, bool enabled);
    MouseChange SetActiveStage(int stage);
    MouseChange SetStageColour(int stage, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // A report-rate stage 0-4 (NoSuchStage otherwise).
    MouseChange SetReportRate(int stage);
    // The primary display's size, sent in the settings block.
    void SetScreenSize(std::uint16_t width, std::uint16_t height);

    // ---- recoil patterns (mouse_recoil.cpp) ----
    // The four pattern files of the mouse's data folder, with the shipped defaults.
    mouse::RecoilStore ShootData() const;
    // Restores missing or broken pattern files from the defaults, then sends the four patterns
    // as one block (command 0x17). The ticket gives 1, the first failing result, or 0 when not
    // attached or the mouse behind its receiver does not answer.
    WorkTicket WriteShootBlock();

    // ---- key assignments (mouse_key_assignments.cpp) ----
    // The active profile's key list, one record per button of the picture (0-10).
    const std::vector<KeyAssignmentRecord>& KeyAssignments() const { return m_Profile.KeyList(); }
    // Stores the current code of a button in the device and the profile (not yet saved).
    // -201 for a button the profile's key list does not hold.
    int SetKeyAssignment(int position, PositionKeyCode code);
    int ResetKeyAssignment(int position);
    int ResetAllKeyAssignments();
    // The macros the mapped buttons use, each once, in device order.
    std::vector<int> UsedMacroList() const;
    // Only with the key code table read whole on attach: the macro block of the used macros,
    // then on the worker (behind the receiver's link check) the key table between begin and end.
    // The ticket gives 1, the first failing result, or 0 when nothing was sent (not attached,
    // not linked, key table not read).
    WorkTicket WriteKeyTableFor(int slot, const std::vector<KeyAssignmentRecord>& assignments);
    WorkTicket WriteKeyTable(int slot) override;
    // The used macros, then the macro block and the key table (neither when the block does not
    // fit), then the profile file.
    KeyTableSave SaveKeyAssignments();
    // The block of the given macros (in device order), checked against the mouse's macro memory,
    // then written on the worker behind the receiver's link check.
    MacroBlockWrite WriteMacroBlock(const std::vector<int>& macros);
    macros::MacroStore Macros() const;
    // Keys on macros that "macro.config" no longer lists get their default back; saved when any
    // changed.
    void CheckMacroReferences();
    // The macro names "macro.config" lists (reloaded by InitPage and ApplyToPage).
    const std::vector<std::string>& MacroNames() const { return m_MacroNames; }
    // True when the key code table was read whole on the last attach.
    bool KeyTableValid() const { return m_Keys.valid(); }
    const mouse::MouseKeyMap& KeyMap() const { return m_Keys.keyMap(); }
    void ApplyToPage() override;

protected:
    // After a profile was selected: the settings block, then (with the key code table read
    // whole) the macro block and the key table of the profile's buttons.
    WorkTicket WriteWholeProfile() override;
    // The mouse may come back on another on-board slot: the next write reads it first.
    void OnDetached() override {
        m_Settings.forgetSlot();
        m_Keys.forget();
    }

private:
    // The profile's stages, system words and correction presets into the device.
    void readStages();
    MouseSettingsBlock settingsBlock() const;
    // UI side: what the worker read, into the model.
    int applySettings(const MouseSettingsMirror::Read& read);
    // Stores the device's copy in the profile and saves it.
    bool commitSettings();
    MouseChange commitAndWrite(mouse::StageResult result);
    WorkTicket queueSettingsWrite(bool profileSaved);
    void learnSlot(const std::optional<std::uint8_t>& slot);
    std::string macroConfigFile() const { return UserDataFolder() + "macro.config"; }
    std::size_t macroCount() const;
    void restoreKeysOfMissingMacros(std::size_t macroCount);
    MacroMemory::Plan planMacroBlock(const std::vector<int>& used) const;
    WorkTicket queueKeysWithMacros(int slot, const std::vector<KeyAssignmentRecord>& assignments,
                                   std::size_t macroCount, std::vector<std::uint8_t> block);

    CMouseProfiledata& m_Profile;
    MouseSettingsMirror m_Settings;
    LightInfo m_LightInfo;
    mouse::DpiStages m_Stages;
    mouse::MouseSystemStages m_System;
    std::vector<CorrectRecord> m_Corrections;
    LightModeLists m_ModeLists;
    MouseKeyMemory m_Keys;
    std::vector<std::string> m_MacroNames;
    std::uint16_t m_ScreenWidth = 0;
    std::uint16_t m_ScreenHeight = 0;
};

}  // namespace qm
