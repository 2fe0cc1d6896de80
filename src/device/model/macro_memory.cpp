/*
 * Builds the block of macros the keys use on the UI thread and writes it on the worker after
 * checking that it fits the keyboard's macro memory. Deleting a macro shifts key references out of
 * the way before the macro goes. Both plan and send take the capacity from
 * DeviceInfoBlock::decode(...).macroCapacity(). send reads the information block again, so the fit
 * is checked against what the keyboard reports at write time.
 */
#include "device/model/macro_memory.h"

#include "device/transport/config_session.h"
#include "macros/macro_block_plan.h"
#include "macros/macro_references.h"
#include "platform/trace.h"

namespace qm {

MacroMemory::Plan MacroMemory::plan(const macros::MacroStore& store, const std::vector<int>& used,
                                    bool open,
                                    const std::array<std::uint8_t, report::kDeviceInfoSize>& info) {
    Plan plan;
    // An empty used list returns result 0 with an empty block before the open check, so a detached
    // keyboard whose keys use no macro is not an error.
    if (used.empty())
        return plan;
    if (!open) {
        plan.result = -1;
        return plan;
    }
    const std::uint32_t capacity = DeviceInfoBlock::decode(info).macroCapacity();
    macros::MacroBlockPlan built = macros::planMacroBlock(store, used, capacity);
    plan.result = built.result;
    plan.block = std::move(built.block);
    return plan;
}

int MacroMemory::send(CUsbTransport& transport, const std::string& name,
                      const std::vector<std::uint8_t>& block) {
    // An empty block counts as success and causes no transport traffic.
    if (block.empty())
        return 0;
    std::array<std::uint8_t, report::kDeviceInfoSize> info{};
    if (const int read = transport.ReadDeviceInfo(info); read != kResultOk) {
        // Without the block the memory size is unknown: nothing is sent.
        tracef("%s: macro block not written: information block read failed (%d)", name.c_str(),
               read);
        return -1;
    }
    const std::uint32_t capacity = DeviceInfoBlock::decode(info).macroCapacity();
    // A positive overflow count is returned as it is, and nothing is written.
    if (const int over = macros::macroBlockOverflow(block.size(), capacity); over > 0) {
        tracef("%s: macro block of %zu bytes does not fit %u bytes", name.c_str(), block.size(),
               capacity);
        return over;
    }
    const int result = configSession(transport, [&] { return transport.WriteMacroData(block); });
    if (result != kResultOk) {
        tracef("%s: macro block write failed (%d)", name.c_str(), result);
        // Every transport failure becomes -1; the transport's own code appears only in the trace.
        return -1;
    }
    return 0;
}

int MacroMemory::sendWithKeyTable(CUsbTransport& transport, const std::string& name, int slot,
                                  const KeyTable& table, const std::vector<std::uint8_t>& block) {
    // Any nonzero result from send, including an overflow count, stops before the key table and is
    // reported as kResultWriteFailed.
    if (send(transport, name, block) != 0)
        return kResultWriteFailed;
    return KeyLayout::send(transport, name, slot, table);
}

MacroMemory::Removal MacroMemory::remove(macros::MacroStore& store,
                                         const std::vector<std::string>& otherProfiles,
                                         std::vector<KeyAssignmentRecord>& active,
                                         std::size_t index) {
    Removal removal;
    // An index past the list returns the default Removal (NotFound, nothing changed) and touches
    // no file.
    if (index >= store.list().size())
        return removal;
    // The references first: a key never names a macro that is gone.
    removal.profilesNotSaved = macros::shiftMacroReferencesInFiles(otherProfiles, index);
    removal.activeChanged = macros::shiftMacroReferences(active, index);
    // The references have already been shifted by the time the store removes the macro, and the
    // store's result is what the caller receives.
    removal.result = store.remove(index);
    return removal;
}

}  // namespace qm
