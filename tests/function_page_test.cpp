// The sub-pages each function tab shows, by tab type and device kind.
#include "app/function_page.h"

#include <gtest/gtest.h>

#include "protocol/usb_interface_record.h"

namespace qm::app {
namespace {

// One expected row: a tab type, a device kind, and the pair of sub-page indexes that
// functionPageTabs should return for them.
struct FunctionPageCase {
    int type;
    int kind;
    FunctionPageTabs tabs;
};

// gtest calls PrintTo to name a failing parameter, so a failure shows the type and kind rather
// than the struct's raw bytes.
void PrintTo(const FunctionPageCase& c, std::ostream* os) {
    *os << "type " << c.type << " kind " << c.kind;
}

class FunctionPageTest : public testing::TestWithParam<FunctionPageCase> {};

// The whole pair is compared at once, which needs == on FunctionPageTabs.
TEST_P(FunctionPageTest, ShowsItsSubPages) {
    const FunctionPageCase& c = GetParam();
    EXPECT_EQ(functionPageTabs(c.type, c.kind), c.tabs);
}

// The rows show that the kind matters: kTabSystem gives {3, -1} for keyboards and mice, including
// the receiver kinds, but {0, 2} for the headset, and an unknown type such as 0 or 9 gives {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    Tabs, FunctionPageTest,
    testing::Values(FunctionPageCase{kTabLighting, DEVICE_KEYBOARD, {0, 0}},
                    FunctionPageCase{kTabKeys, DEVICE_KEYBOARD, {0, 1}},
                    FunctionPageCase{kTabVoice, DEVICE_HEADSET, {0, 1}},
                    FunctionPageCase{kTabMacros, DEVICE_MOUSE, {1, -1}},
                    FunctionPageCase{kTabVirtual71, DEVICE_HEADSET, {1, -1}},
                    FunctionPageCase{kTabCursor, DEVICE_MOUSE, {2, -1}},
                    FunctionPageCase{kTabMagic, DEVICE_HEADSET, {0, 2}},
                    // The system sub-page of keyboards and mice, through the receiver too.
                    FunctionPageCase{kTabSystem, DEVICE_KEYBOARD, {3, -1}},
                    FunctionPageCase{kTabSystem, DEVICE_MOUSE, {3, -1}},
                    FunctionPageCase{kTabSystem, DEVICE_KEYBOARD_24G, {3, -1}},
                    FunctionPageCase{kTabSystem, DEVICE_MOUSE_24G, {3, -1}},
                    FunctionPageCase{kTabSystem, DEVICE_HEADSET, {0, 2}},
                    // Anything else shows the first sub-pages.
                    FunctionPageCase{0, DEVICE_MOUSEPAD, {0, 0}},
                    FunctionPageCase{9, DEVICE_KEYBOARD, {0, 0}}));

}  // namespace
}  // namespace qm::app
