/*
 * Keeps key assignments that point at macros by index in step with the macro list after one macro
 * is deleted. shifted works out the new code of a single key. shiftMacroReferences applies it to
 * records in memory. shiftMacroReferencesInFiles applies it to every "KeyList" of profile files,
 * through shiftKeyList, which unpacks, shifts and repacks each element's "Assignment".
 */
#include "macros/macro_references.h"

#include "keys/key_code.h"
#include "platform/trace.h"
#include "profile/json_access.h"
#include "profile/json_file.h"

namespace qm::macros {
namespace {

bool isMacroType(std::uint8_t type) {
    return type == keys::KeyType::MacroPlay || type == keys::KeyType::MacroRepeat;
}

// The new code of a key after the deletion; false when it stays.
bool shifted(const KeyAssignment& current, const KeyAssignment& defaults, std::size_t deleted,
             KeyAssignment& out) {
    // Keys before the deleted macro keep their code. With deleted 2: a key on macro 1 stays, one
    // on macro 2 gets its default, and one on macro 5 becomes macro 4.
    if (!isMacroType(current.type) || current.b1 < deleted)
        return false;
    out = current;
    if (current.b1 == deleted) {
        out = defaults;
        // The key's position is kept; only its function returns to the default.
        out.position = current.position;
    } else {
        out.b1 = static_cast<std::uint8_t>(current.b1 - 1);
    }
    return true;
}

bool shiftKeyList(Json::Value& list, std::size_t deleted) {
    bool changed = false;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        Json::Value& element = list[i];
        if (!element.isObject())
            continue;
        // Only "Assignment" is rewritten; "DefaultAssignment" is read for a key on the deleted
        // macro and left as it is.
        const KeyAssignment current = unpackKeyCode(json::intAt(element, "Assignment"), 0);
        const KeyAssignment defaults = unpackKeyCode(json::intAt(element, "DefaultAssignment"), 0);
        KeyAssignment next;
        if (!shifted(current, defaults, deleted, next))
            continue;
        element["Assignment"] = Json::Value(static_cast<int>(packKeyCode(next)));
        changed = true;
    }
    return changed;
}

}  // namespace

bool isMacroReference(const KeyAssignment& assignment) {
    return isMacroType(assignment.type);
}

bool shiftMacroReferences(std::vector<KeyAssignmentRecord>& list, std::size_t deleted) {
    bool changed = false;
    for (KeyAssignmentRecord& record : list) {
        KeyAssignment next;
        if (!shifted(record.current, record.defaults, deleted, next))
            continue;
        record.current = next;
        changed = true;
    }
    return changed;
}

int shiftMacroReferencesInFiles(const std::vector<std::string>& files, std::size_t deleted) {
    int failed = 0;
    for (const std::string& file : files) {
        JsonFileState state = JsonFileState::Ok;
        Json::Value document = LoadJsonDocument(file, &state);
        if (state != JsonFileState::Ok || !document.isObject())
            continue;
        Json::Value& devices = document["Device"];
        if (!devices.isArray())
            continue;
        bool changed = false;
        for (Json::ArrayIndex d = 0; d < devices.size(); ++d) {
            if (!devices[d].isObject() || !devices[d]["KeyList"].isArray())
                continue;
            // shiftKeyList is called first so that every device's list is shifted even after an
            // earlier one changed; with changed on the left, the short-circuit would skip it.
            changed = shiftKeyList(devices[d]["KeyList"], deleted) || changed;
        }
        // Only a changed file is written; a file that could not be loaded, or is not an object,
        // was skipped above and is not counted as failed.
        if (changed && SaveJsonDocument(file, document) != 0) {
            tracef("macros: the key references in %s could not be saved", file.c_str());
            ++failed;
        }
    }
    return failed;
}

}  // namespace qm::macros
