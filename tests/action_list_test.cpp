// The macro editor's operations on its action list: moves, deletions and insertions keep the
// selection where the next command expects it; menu items, pointer moves and event names.
#include <gtest/gtest.h>

#include <string>

#include "macros/action_list.h"

namespace {

using namespace qm::macros;

// Rows named by their button, so a case reads as the order it expects.
ActionList rows(std::initializer_list<int> buttons, int selected) {
    // Each row is a pressed Key event with that button code and no delay, so buttons() can read
    // the order straight back.
    ActionList list;
    for (int button : buttons)
        list.events.push_back({MacroType::Key, static_cast<std::uint8_t>(button), true, 0});
    list.selected = selected;
    return list;
}

std::vector<int> buttons(const ActionList& list) {
    std::vector<int> out;
    for (const MacroEvent& event : list.events)
        out.push_back(event.button);
    return out;
}

// Each case starts from buttons 4, 5, 6, 7 with the given selection. The selection follows the
// moved row: "up" from index 2 swaps 6 with 5, leaving 6 at index 1, selected. Moves at the edge
// and edits with nothing selected (-1) change nothing and return false. A deletion leaves nothing
// selected.
TEST(ActionList, MovesAndDeletions) {
    struct Case {
        const char* what;
        bool (*edit)(ActionList&);
        int selected;
        bool changed;
        std::vector<int> after;
        int selectedAfter;
    };
    const Case cases[] = {
        {"up", moveActionUp, 2, true, {4, 6, 5, 7}, 1},
        {"the first up", moveActionUp, 0, false, {4, 5, 6, 7}, 0},
        {"down", moveActionDown, 1, true, {4, 6, 5, 7}, 2},
        {"the last down", moveActionDown, 3, false, {4, 5, 6, 7}, 3},
        {"to the top", moveActionToTop, 2, true, {6, 4, 5, 7}, 0},
        {"to the bottom", moveActionToBottom, 1, true, {4, 6, 7, 5}, 3},
        {"up with none selected", moveActionUp, -1, false, {4, 5, 6, 7}, -1},
        {"delete", deleteAction, 1, true, {4, 6, 7}, -1},
        {"delete with none selected", deleteAction, -1, false, {4, 5, 6, 7}, -1},
        {"delete all", deleteAllActions, 2, true, {}, -1},
    };
    // A fresh list for every case, so one edit never leaks into the next.
    for (const Case& c : cases) {
        ActionList list = rows({4, 5, 6, 7}, c.selected);
        EXPECT_EQ(c.edit(list), c.changed) << c.what;
        EXPECT_EQ(buttons(list), c.after) << c.what;
        EXPECT_EQ(list.selected, c.selectedAfter) << c.what;
    }
}

// "left_click" yields a press and then a release. Each insertion goes after the selected row and
// selects it: with row 2 selected, the press lands at 3, then the release at 4, which stays
// selected. Both carry the delay of 50 given here.
TEST(ActionList, ClickInsertedAfterTheSelectedRow) {
    ActionList list = rows({4, 5, 6, 7}, 2);
    const MenuMouseEvents click = mouseEventsForMenuItem("left_click");
    ASSERT_EQ(click.count, 2);
    for (int i = 0; i < click.count; ++i)
        insertAction(list, click.events[i], 50);
    ASSERT_EQ(list.events.size(), 6U);
    EXPECT_EQ(list.events[3], (MacroEvent{MacroType::MouseButton, 0x01, true, 50}));
    EXPECT_EQ(list.events[4], (MacroEvent{MacroType::MouseButton, 0x01, false, 50}));
    EXPECT_EQ(list.selected, 4);

    // With no rows the event goes in at the start.
    ActionList empty;
    insertAction(empty, mouseEventsForMenuItem("back_down").events[0], 9);
    EXPECT_EQ(empty.events, (std::vector<MacroEvent>{{MacroType::MouseButton, 0x08, true, 9}}));
    EXPECT_EQ(mouseEventsForMenuItem("forward_up").events[0].button, 0x10);
    // An unknown item name, or one with no mouse events, gives a count of 0.
    EXPECT_EQ(mouseEventsForMenuItem("thumb_down").count, 0);
    EXPECT_EQ(mouseEventsForMenuItem("left_twice").count, 0);
}

TEST(ActionList, PointerMovesAndEventNames) {
    // The direction index picks the axis and the pressed flag: 0 and 1 are X, 2 and 3 are Y, even
    // indexes pressed. The distance is kept in one byte, so 300 becomes 44 (300 - 256).
    EXPECT_EQ(pointerMoveEvent(0, 300), (MacroEvent{MacroType::MoveX, 44, true, 0}));
    EXPECT_EQ(pointerMoveEvent(1, 5), (MacroEvent{MacroType::MoveX, 5, false, 0}));
    EXPECT_EQ(pointerMoveEvent(2, 5), (MacroEvent{MacroType::MoveY, 5, true, 0}));
    EXPECT_EQ(pointerMoveEvent(3, 5), (MacroEvent{MacroType::MoveY, 5, false, 0}));

    // A pressed MoveX reads as "left" and a released MoveY as "down"; an unknown type (2) or a key
    // code without a name gives an empty id.
    const struct {
        MacroEvent event;
        std::string id;
    } names[] = {
        {{MacroType::Key, 0x04, true, 0}, "keyboard_key_A"},
        {{MacroType::Modifier, 0x10, true, 0}, "keyboard_key_RCtrl"},
        {{MacroType::MouseButton, 0x10, true, 0}, "mouse_key_forward"},
        {{MacroType::MoveX, 3, true, 0}, "mouse_move_to_left_text"},
        {{MacroType::MoveY, 3, false, 0}, "mouse_move_to_down_text"},
        {{2, 1, true, 0}, ""},
        {{MacroType::Key, 0xF0, true, 0}, ""},
    };
    for (const auto& entry : names)
        EXPECT_EQ(eventTextId(entry.event), entry.id) << entry.id;

    EXPECT_EQ(keyInputForRow(0, true).modifier, 0x01);  // Left Ctrl
    EXPECT_EQ(keyInputForRow(10, false).usage, 0x06);   // C
    // Rows outside the table, below 0 or past its end, give usage 0.
    EXPECT_EQ(keyInputForRow(-1, true).usage, 0);
    EXPECT_EQ(keyInputForRow(130, true).usage, 0);  // media keys are not recorded
}

}  // namespace
