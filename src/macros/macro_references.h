// Key assignments that name macros (function types 0x70 and 0x71, the macro's index in the
// second byte) and what a deleted macro means for them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "keys/key_assignment.h"

namespace qm::macros {

bool isMacroReference(const KeyAssignment& assignment);

// After macro `deleted` goes: keys on it get their default back, keys on a later macro move
// down by one. True when any key changed.
bool shiftMacroReferences(std::vector<KeyAssignmentRecord>& list, std::size_t deleted);

// The same in profile files: the "KeyList" of every "Device" entry; a file that changed is
// saved. Files that cannot be read are left alone. Returns how many files changed and could not
// be written.
int shiftMacroReferencesInFiles(const std::vector<std::string>& files, std::size_t deleted);

}  // namespace qm::macros
