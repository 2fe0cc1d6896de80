// The mouse's key assignments: the buttons' codes in the profile, the key table built from them
// with the macros they use, and its write with the macro block before it.
#include <memory>

#include "device/model/mouse_device.h"
#include "platform/trace.h"

namespace qm {

// Works on a copy of the profile's list and writes the whole list back. The record's position is
// set to its index and the last field to zero. Listeners are notified, but the profile is not
// saved here.
int CTessarinMouseDevice::SetKeyAssignment(int position, PositionKeyCode code) {
    std::vector<KeyAssignmentRecord> list = m_Profile.KeyList();
    if (position < 0 || static_cast<std::size_t>(position) >= list.size())
        return kResultInvalidParam;
    list[static_cast<std::size_t>(position)].current = {static_cast<std::uint16_t>(position),
                                                        code.type, code.b1, code.b2, 0};
    m_Profile.WriteKeyList(list);
    notify(DeviceChange::KeyAssignments);
    return kResultOk;
}

// The defaults are copied out before SetKeyAssignment rewrites the profile's list. Going through
// SetKeyAssignment drops the defaults' last field and resets their position to the index.
int CTessarinMouseDevice::ResetKeyAssignment(int position) {
    const std::vector<KeyAssignmentRecord>& list = m_Profile.KeyList();
    if (position < 0 || static_cast<std::size_t>(position) >= list.size())
        return kResultInvalidParam;
    const KeyAssignment defaults = list[static_cast<std::size_t>(position)].defaults;
    return SetKeyAssignment(position, {defaults.type, defaults.b1, defaults.b2});
}

// The position is rewritten after copying the defaults, so each record keeps its own index even if
// its defaults hold another. Nothing is saved.
int CTessarinMouseDevice::ResetAllKeyAssignments() {
    std::vector<KeyAssignmentRecord> list = m_Profile.KeyList();
    for (std::size_t p = 0; p < list.size(); ++p) {
        list[p].current = list[p].defaults;
        list[p].current.position = static_cast<std::uint16_t>(p);
    }
    m_Profile.WriteKeyList(list);
    notify(DeviceChange::KeyAssignments);
    return kResultOk;
}

// Reads "macro.config" on every call. Macro references whose number is at or beyond this count are
// treated as missing.
std::size_t CTessarinMouseDevice::macroCount() const {
    return loadMacroNames(macroConfigFile()).size();
}

macros::MacroStore CTessarinMouseDevice::Macros() const {
    return macros::MacroStore(UserDataFolder());
}

// Gives an empty list while the key table is not known whole, because build returns nothing then.
std::vector<int> CTessarinMouseDevice::UsedMacroList() const {
    const std::optional<mouse::MouseKeyTable> table =
        m_Keys.build(m_Profile.KeyList(), macroCount());
    return table ? table->usedMacros : std::vector<int>{};
}

void CTessarinMouseDevice::CheckMacroReferences() {
    m_MacroNames = loadMacroNames(macroConfigFile());
    restoreKeysOfMissingMacros(m_MacroNames.size());
}

// A key counts as missing only when its current code is a macro code and names a macro at or
// beyond the count. With 3 macros listed, b1 = 3 goes back to the default and b1 = 2 stays. A
// failed save is only traced, and listeners are notified either way.
void CTessarinMouseDevice::restoreKeysOfMissingMacros(std::size_t macros) {
    bool changed = false;
    std::vector<KeyAssignmentRecord> list = m_Profile.KeyList();
    for (std::size_t p = 0; p < list.size(); ++p) {
        KeyAssignmentRecord& record = list[p];
        if (!isMacroCode(record.current.type) || record.current.b1 < macros)
            continue;
        record.current = record.defaults;
        record.current.position = static_cast<std::uint16_t>(p);
        changed = true;
    }
    if (!changed)
        return;
    m_Profile.WriteKeyList(list);
    if (!m_Profile.SaveActiveEntry())
        tracef("%s: the restored key assignments could not be saved", m_DeviceName.c_str());
    notify(DeviceChange::KeyAssignments);
}

MacroMemory::Plan CTessarinMouseDevice::planMacroBlock(const std::vector<int>& used) const {
    return MacroMemory::plan(Macros(), used, m_Transport.IsOpen(), m_DeviceInfo);
}

// When the plan fails, its result goes into write.result and the ticket completes at once with
// kResultNoAnswer, so nothing reaches the worker. Otherwise the planned block moves into the
// worker task.
MacroBlockWrite CTessarinMouseDevice::WriteMacroBlock(const std::vector<int>& macros) {
    MacroBlockWrite write;
    MacroMemory::Plan plan = planMacroBlock(macros);
    write.result = plan.result;
    if (plan.result != 0) {
        write.sent = WorkTicket::completed(kResultNoAnswer);
        return write;
    }
    write.sent = runOnWorker("macro-block", [this, block = std::move(plan.block)] {
        // Behind its receiver nothing goes to a mouse that does not answer.
        if (!linkOnline())
            return kResultNoAnswer;
        return MacroMemory::send(m_Transport, m_DeviceName, block) == 0 ? kResultOk
                                                                        : kResultWriteFailed;
    });
    return write;
}

WorkTicket CTessarinMouseDevice::WriteKeyTable(int slot) {
    return WriteKeyTableFor(slot, m_Profile.KeyList());
}

// Passes an empty macro block, so only the key table is written. The macro count comes from
// "macro.config" as it is now.
WorkTicket CTessarinMouseDevice::WriteKeyTableFor(
    int slot, const std::vector<KeyAssignmentRecord>& assignments) {
    return queueKeysWithMacros(slot, assignments, macroCount(), {});
}

// ApplyToPage runs first so that m_MacroNames is reloaded before its size bounds the macro
// references. Missing-macro keys are restored before ApplyProfile takes the profile into the
// device. The settings block is written even when the key table is dropped, and the key table
// always goes to slot 0.
WorkTicket CTessarinMouseDevice::WriteWholeProfile() {
    ApplyToPage();
    const std::size_t macros = m_MacroNames.size();
    restoreKeysOfMissingMacros(macros);
    ApplyProfile();
    const std::optional<std::uint8_t> slot = m_Settings.knownSlot();
    const MouseSettingsBlock block = settingsBlock();
    std::optional<mouse::MouseKeyTable> table = m_Keys.build(m_Profile.KeyList(), macros);
    MacroMemory::Plan plan = planMacroBlock(table ? table->usedMacros : std::vector<int>{});
    // Keys that would name macros the mouse could not take stay as they are on the mouse.
    if (plan.result != 0) {
        tracef("%s: the buttons' macros do not fit the mouse (%d); key table not written",
               m_DeviceName.c_str(), plan.result);
        table.reset();
    }
    // Restoring keys and applying the profile have already happened, so they stay even when
    // nothing is queued because the transport is closed.
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    // The slot is shared between the worker task and the completion step, so learnSlot on the UI
    // thread gets the same optional that was handed to writeToSlot.
    auto written = std::make_shared<std::optional<std::uint8_t>>(slot);
    return runOnWorker(
        "profile",
        [this, written, block, table, macroBlock = std::move(plan.block)] {
            if (!linkOnline())
                return kResultNoAnswer;
            const int params = MouseSettingsMirror::writeToSlot(m_Transport, *written, block);
            if (!table)
                return params;
            const int keys = MouseKeyMemory::sendWithMacros(m_Transport, m_DeviceName,
                                                            !m_Transport.IsReceiverMode(), 0,
                                                            table->table, macroBlock);
            // A failed settings write wins over the key table's result.
            return params != kResultOk ? params : keys;
        },
        [this, written](int result) {
            learnSlot(*written);
            return result;
        });
}

// The profile file is saved whether or not the key table was queued. macroBlock is true only when
// a block that fit was also non-empty. The table goes to slot 0.
KeyTableSave CTessarinMouseDevice::SaveKeyAssignments() {
    KeyTableSave save;
    const std::size_t macros = macroCount();
    const std::optional<mouse::MouseKeyTable> table = m_Keys.build(m_Profile.KeyList(), macros);
    MacroMemory::Plan plan = planMacroBlock(table ? table->usedMacros : std::vector<int>{});
    save.macroResult = plan.result;
    save.macroBlock = plan.result == 0 && !plan.block.empty();
    save.keyTable = plan.result == 0
                        ? queueKeysWithMacros(0, m_Profile.KeyList(), macros, std::move(plan.block))
                        : WorkTicket::completed(kResultNoAnswer);
    save.profileSaved = m_Profile.SaveActiveEntry();
    return save;
}

// The transport and the built table are checked on the UI thread before anything is queued. The
// link check runs on the worker, just before sending. The block is taken by value so it can move
// into the task.
WorkTicket CTessarinMouseDevice::queueKeysWithMacros(
    int slot, const std::vector<KeyAssignmentRecord>& assignments, std::size_t macros,
    std::vector<std::uint8_t> block) {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    std::optional<mouse::MouseKeyTable> table = m_Keys.build(assignments, macros);
    if (!table) {
        tracef("%s: key table not written: the mouse's key table was not read whole",
               m_DeviceName.c_str());
        return WorkTicket::completed(kResultNoAnswer);
    }
    return runOnWorker(
        "key-table", [this, slot, table = std::move(table->table), block = std::move(block)] {
            // Behind its receiver nothing goes to a mouse that does not answer.
            if (!linkOnline())
                return kResultNoAnswer;
            return MouseKeyMemory::sendWithMacros(
                m_Transport, m_DeviceName, !m_Transport.IsReceiverMode(), slot, table, block);
        });
}

}  // namespace qm
