/*
 * Turns the macros the keys use into the device's macro block, converting each stored event with
 * toBlockEvent and checking the size against the reported capacity before encoding. Overflow
 * counts are capped at INT_MAX so they fit MacroBlockPlan's int result.
 */
#include "macros/macro_block_plan.h"

#include <limits>

#include "protocol/macro_block.h"

namespace qm::macros {

int macroBlockOverflow(std::size_t blockLength, std::uint32_t capacity) {
    const std::uint64_t events = macroOverflowEvents(blockLength, capacity);
    return static_cast<int>(std::min<std::uint64_t>(events, std::numeric_limits<int>::max()));
}

MacroBlockPlan planMacroBlock(const MacroStore& store, std::span<const int> used,
                              std::uint32_t capacity) {
    MacroBlockPlan plan;
    if (used.empty())
        return plan;
    const std::size_t macroCount = store.list().size();
    std::vector<MacroBlockMacro> macros;
    std::vector<std::size_t> counts;
    // Any index outside the store fails the whole plan with -1 before the size check runs.
    for (int index : used) {
        if (index < 0 || static_cast<std::size_t>(index) >= macroCount) {
            plan.result = -1;
            return plan;
        }
        MacroBlockMacro macro;
        for (const MacroEvent& event : store.events(static_cast<std::size_t>(index)))
            macro.push_back(toBlockEvent(event));
        counts.push_back(macro.size());
        macros.push_back(std::move(macro));
    }
    // The capacity first: a block too large for the 16-bit length still gets its count.
    if (const std::uint64_t over = macroOverflowEvents(macroBlockLength(counts), capacity);
        over > 0) {
        plan.result =
            static_cast<int>(std::min<std::uint64_t>(over, std::numeric_limits<int>::max()));
        return plan;
    }
    // An encoder that returns no value also gives -1, and plan.block stays empty.
    auto block = encodeMacroBlock(macros);
    if (!block) {
        plan.result = -1;
        return plan;
    }
    plan.block = std::move(*block);
    return plan;
}

}  // namespace qm::macros
