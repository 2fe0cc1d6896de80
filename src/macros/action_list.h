// The editor's operations on the action list of a macro (ActionList: the events and the selected
// row): moving and deleting rows, and inserting mouse actions after the selected row. Each keeps
// the selection where the user expects it and returns whether the list changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "macros/macro_recorder.h"

namespace qm::macros {

// The selected row one up, one down, to the top or to the bottom; the row stays selected. Moving
// the first row up or the last row down changes nothing.
bool moveActionUp(ActionList& list);
bool moveActionDown(ActionList& list);
bool moveActionToTop(ActionList& list);
bool moveActionToBottom(ActionList& list);
// Removes the selected row; nothing is selected afterwards.
bool deleteAction(ActionList& list);
bool deleteAllActions(ActionList& list);

// Inserts event (its delay set to delay) after the selected row, or after the first row when none
// is selected, or as the only row of an empty list; the new row becomes selected.
void insertAction(ActionList& list, MacroEvent event, std::uint16_t delay);

// Pointer moves: direction 0 left, 1 right, 2 up, 3 down; the distance keeps its low eight bits.
MacroEvent pointerMoveEvent(int direction, int distance);

// The mouse button events of the action menu's items: "left_down", "right_up", ...; for the
// "*_click" items the press and then the release. count is 0 for an unknown item.
struct MenuMouseEvents {
    MacroEvent events[2];
    int count = 0;
};
MenuMouseEvents mouseEventsForMenuItem(std::string_view item);

// The language key that names an event in the action list: the key's name for keys and
// modifiers, the button's for mouse buttons, the direction's for pointer moves; empty when none
// (types 2 and 3, keys the key table does not know).
std::string_view eventTextId(const MacroEvent& event);

// A key of the keyboard key table (keys::kKeyboardKeys row) as a recorder input: a plain key by
// its HID usage, a modifier by its bit; all zero (not recorded) for other rows.
KeyInput keyInputForRow(int row, bool press);

}  // namespace qm::macros
