// The macro block of the macros the keys use, from the macro files, checked against the macro
// memory a device reports.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "macros/macro_store.h"

namespace qm::macros {

struct MacroBlockPlan {
    // 0: block holds what to send (empty when no key uses a macro: nothing is sent); -1: it could
    // not be built; N > 0: it does not fit, N events must go (nothing is sent).
    int result = 0;
    std::vector<std::uint8_t> block;
};

// used: macro indices in device order (device macro k is used[k]); capacity in bytes.
MacroBlockPlan planMacroBlock(const MacroStore& store, std::span<const int> used,
                              std::uint32_t capacity);

// The check alone, for a block already built: 0 when it fits, else the events to remove.
int macroBlockOverflow(std::size_t blockLength, std::uint32_t capacity);

}  // namespace qm::macros
