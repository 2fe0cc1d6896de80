/*
 * Editing operations on a macro's action list, plus lookups that turn menu items, pointer moves
 * and key table rows into macro events, and events into language keys. Every row move goes through
 * moveSelectedTo, which erases the row and reinserts it while keeping it selected. hasSelection
 * guards each operation, so a selection of -1 or one past the end leaves the list alone.
 * eventTextId and keyInputForRow read the shared keys::kKeyboardKeys table: modifier rows from 0,
 * and plain keys from kFirstPlainKeyRow.
 */
#include "macros/action_list.h"

#include <algorithm>
#include <utility>

#include "keys/keyboard_key_table.h"

namespace qm::macros {
namespace {

using Rows = std::vector<MacroEvent>;

// A selection counts only when it indexes an existing row; deleteAction and deleteAllActions use
// -1 for none.
bool hasSelection(const ActionList& list) {
    return list.selected >= 0 && static_cast<std::size_t>(list.selected) < list.events.size();
}

// Moves the selected row to index to, keeping it selected.
bool moveSelectedTo(ActionList& list, std::size_t to) {
    // Callers check hasSelection first. Erase then insert works because to is an index into the
    // list after the removal, and that list is one row shorter and then full size again. Example:
    // with five rows, moving row 3 to 0 erases it, inserts it at 0, and shifts old rows 0-2 to
    // 1-3.
    const auto from = static_cast<std::size_t>(list.selected);
    if (from == to)
        return false;
    const MacroEvent row = list.events[from];
    list.events.erase(list.events.begin() + static_cast<std::ptrdiff_t>(from));
    list.events.insert(list.events.begin() + static_cast<std::ptrdiff_t>(to), row);
    list.selected = static_cast<int>(to);
    return true;
}

struct ButtonName {
    std::string_view name;
    std::uint8_t mask;
    std::string_view textId;
};

// Each mask is a single bit within 0x1F, the range MacroRecorder::mouse accepts.
constexpr ButtonName kButtons[] = {
    {"left", 0x01, "mouse_key_left"},       {"right", 0x02, "mouse_key_right"},
    {"middle", 0x04, "mouse_key_middle"},   {"back", 0x08, "mouse_key_back"},
    {"forward", 0x10, "mouse_key_forward"},
};

constexpr std::string_view kMoveTextIds[] = {
    "mouse_move_to_left_text",
    "mouse_move_to_right_text",
    "mouse_move_to_up_text",
    "mouse_move_to_down_text",
};

constexpr std::uint8_t kLowByte = 0xFF;

}  // namespace

// Row 0 is rejected here because selected - 1 would wrap around as a size_t.
bool moveActionUp(ActionList& list) {
    if (!hasSelection(list) || list.selected == 0)
        return false;
    return moveSelectedTo(list, static_cast<std::size_t>(list.selected) - 1);
}

// The min clamps the target to the last row, so the last row's target is its own index and
// moveSelectedTo returns false.
bool moveActionDown(ActionList& list) {
    if (!hasSelection(list))
        return false;
    return moveSelectedTo(
        list, std::min(static_cast<std::size_t>(list.selected) + 1, list.events.size() - 1));
}

bool moveActionToTop(ActionList& list) {
    return hasSelection(list) && moveSelectedTo(list, 0);
}

bool moveActionToBottom(ActionList& list) {
    return hasSelection(list) && moveSelectedTo(list, list.events.size() - 1);
}

// The selection is cleared rather than moved to a neighbour.
bool deleteAction(ActionList& list) {
    if (!hasSelection(list))
        return false;
    list.events.erase(list.events.begin() + list.selected);
    list.selected = -1;
    return true;
}

// Returns false for a list that was already empty, so the caller can tell that nothing changed.
bool deleteAllActions(ActionList& list) {
    const bool had = !list.events.empty();
    list.events.clear();
    list.selected = -1;
    return had;
}

// With three rows and row 2 selected, the event goes to index 3; with three rows and nothing
// selected it goes to 1, after the first row; an empty list takes it at 0. The inserted row is
// selected in every case.
void insertAction(ActionList& list, MacroEvent event, std::uint16_t delay) {
    event.delay = delay;
    const std::size_t at =
        list.events.empty()
            ? 0
            : (hasSelection(list) ? static_cast<std::size_t>(list.selected) : 0) + 1;
    list.events.insert(list.events.begin() + static_cast<std::ptrdiff_t>(at), event);
    list.selected = static_cast<int>(at);
}

// Directions 0 and 1 give MoveX and any other value gives MoveY; only 0 and 2 set down. The
// distance travels in the button field: 300 becomes 300 & 0xFF = 44.
MacroEvent pointerMoveEvent(int direction, int distance) {
    MacroEvent event;
    event.type = direction < 2 ? MacroType::MoveX : MacroType::MoveY;
    // Left and up are the "down" half of their axis.
    event.down = direction == 0 || direction == 2;
    event.button = static_cast<std::uint8_t>(distance & kLowByte);
    return event;
}

// Splits at the first underscore: "left_click" gives button "left" and action "click", which
// yields a press, then a release, with count 2. An item without an underscore, an unknown button
// or an unknown action leaves count 0.
MenuMouseEvents mouseEventsForMenuItem(std::string_view item) {
    MenuMouseEvents found;
    const std::size_t cut = item.find('_');
    if (cut == std::string_view::npos)
        return found;
    const std::string_view button = item.substr(0, cut);
    const std::string_view action = item.substr(cut + 1);
    for (const ButtonName& entry : kButtons) {
        if (entry.name != button)
            continue;
        const MacroEvent press{MacroType::MouseButton, entry.mask, true, 0};
        const MacroEvent release{MacroType::MouseButton, entry.mask, false, 0};
        if (action == "down")
            found = {{press, {}}, 1};
        else if (action == "up")
            found = {{release, {}}, 1};
        else if (action == "click")
            found = {{press, release}, 2};
    }
    return found;
}

// A key matches a plain keyboard row with no modifier byte and the same usage. A modifier matches
// one of the first kModifierRows rows with the same bit and no usage. The first match wins.
std::string_view eventTextId(const MacroEvent& event) {
    switch (event.type) {
        case MacroType::Key:
            for (std::size_t row = keys::kFirstPlainKeyRow; row < keys::kKeyboardKeyRows; ++row) {
                const keys::KeyCode& code = keys::kKeyboardKeys[row].code;
                if (code.type == keys::KeyType::Keyboard && code.b1 == 0 && code.b2 == event.button)
                    return keys::kKeyboardKeys[row].textId;
            }
            return {};
        case MacroType::Modifier:
            for (int row = 0; row < keys::kModifierRows; ++row) {
                const keys::KeyCode& code = keys::kKeyboardKeys[static_cast<std::size_t>(row)].code;
                if (code.b1 == event.button && code.b2 == 0)
                    return keys::kKeyboardKeys[static_cast<std::size_t>(row)].textId;
            }
            return {};
        case MacroType::MouseButton:
            for (const ButtonName& entry : kButtons) {
                if (entry.mask == event.button)
                    return entry.textId;
            }
            return {};
        // The down half of each axis is left or up, matching pointerMoveEvent.
        case MacroType::MoveX:
            return kMoveTextIds[event.down ? 0 : 1];
        case MacroType::MoveY:
            return kMoveTextIds[event.down ? 2 : 3];
        default:
            return {};
    }
}

// A row with a usage byte is recorded as a plain key even if it also has a modifier byte. An
// out-of-range row returns with only press set, and MacroRecorder::key drops input whose usage and
// modifier are both zero.
KeyInput keyInputForRow(int row, bool press) {
    KeyInput input;
    input.press = press;
    if (row < 0 || row >= keys::kFirstFunctionKeyRow)
        return input;
    const keys::KeyCode& code = keys::kKeyboardKeys[static_cast<std::size_t>(row)].code;
    if (code.b2 != 0)
        input.usage = code.b2;
    else
        input.modifier = code.b1;
    return input;
}

}  // namespace qm::macros
