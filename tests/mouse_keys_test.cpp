// The mouse's buttons against the virtual mouse: the key code table read on attach and the map
// from the picture's buttons to its keys, the key table written only when that table was read
// whole, macro references renumbered with the macro block before the table, write failures, and
// the mouse's reports (slot and stage, the reactive press).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "device/model/peripheral_devices.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "macros/macro_block_plan.h"
#include "macros/macro_store.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/macro_block.h"
#include "protocol/supported_interfaces.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using emu::Area;
using emu::FaultKind;

constexpr std::uint8_t kPlay = kKeyTypeMacroPlay;

std::string makeRoot() {
    char pattern[] = "/tmp/qm-mousekeys-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

const UsbInterfaceRecord& commandSlot(std::uint16_t kind) {
    const auto* found = std::find_if(
        std::begin(g_SupportedInterfaces), std::end(g_SupportedInterfaces),
        [kind](const UsbInterfaceRecord& r) { return r.Kind == kind && r.Role == ROLE_COMMAND; });
    return *found;
}

// Macros m0, m1, ... of the mouse's folder, each with count events.
macros::MacroStore makeMacros(const std::string& folder,
                              std::initializer_list<std::size_t> counts) {
    macros::MacroStore store(folder);
    std::size_t n = 0;
    for (std::size_t count : counts) {
        std::size_t index = 0;
        EXPECT_EQ(store.add("m" + std::to_string(n), &index), macros::MacroResult::Done);
        std::vector<macros::MacroEvent> events;
        for (std::size_t e = 0; e < count; ++e)
            events.push_back({macros::MacroType::Key, static_cast<std::uint8_t>(4 + n), e % 2 == 0,
                              static_cast<std::uint16_t>(e)});
        EXPECT_EQ(store.setEvents(index, events), macros::MacroResult::Done);
        ++n;
    }
    return store;
}

std::vector<MacroBlockMacro> blockMacros(const macros::MacroStore& store,
                                         std::initializer_list<std::size_t> indexes) {
    std::vector<MacroBlockMacro> out;
    for (std::size_t index : indexes) {
        MacroBlockMacro macro;
        for (const macros::MacroEvent& event : store.events(index))
            macro.push_back(macros::toBlockEvent(event));
        out.push_back(macro);
    }
    return out;
}

class MouseKeys : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_Root.empty());
        ASSERT_TRUE(m_Bus.plug(connection()));
    }
    void TearDown() override {
        m_Mouse.reset();
        fs::remove_all(m_Root);
    }

    std::string connection() const { return GetParam(); }
    bool receiver() const { return connection() == "mouse-receiver"; }
    // Reports before the attach's key code table read: the link query through the receiver,
    // begin, the information block, then the table's chunks.
    int keyTableReport() const { return receiver() ? 4 : 3; }

    int attach() {
        m_Context = std::make_unique<DeviceContext>(
            DeviceContext{m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"});
        m_Mouse = std::make_unique<CTessarinMouseDevice>(*m_Context);
        m_Mouse->SetLedCount(15);
        m_Mouse->SetDeviceName("mouse");
        m_Mouse->BindSlot(commandSlot(receiver() ? DEVICE_MOUSE_24G : DEVICE_MOUSE));
        m_Mouse->SetDeviceTypeIndex(1);
        m_Mouse->SetLightConfigName("velto_light");
        m_Mouse->SetHostLightControl(false);
        m_Mouse->InitPage();
        EXPECT_EQ(
            m_Mouse->Transport().OpenCommandInterface(emu::VirtualBus::commandPath(connection()),
                                                      receiver() ? kModeReceiver : kModeCable),
            0);
        return wait(m_Mouse->OnAttached());
    }

    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }

    emu::Peripheral& firmware() { return *m_Bus.firmware(connection()); }
    keys::KeyCode deviceKey(std::size_t k) {
        keys::KeyCode code;
        EXPECT_TRUE(keys::ReadKeyTableEntry(firmware().area(Area::KeyCodes), k, code));
        return code;
    }

    std::string m_Root = makeRoot();
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    emu::VirtualBus m_Bus{emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    std::unique_ptr<DeviceContext> m_Context;
    std::unique_ptr<CTessarinMouseDevice> m_Mouse;
};

TEST_P(MouseKeys, AttachMapsTheButtonsTheMouseHas) {
    ASSERT_EQ(attach(), kResultOk);
    ASSERT_TRUE(m_Mouse->KeyTableValid());
    // The virtual mouse numbers back before forward, and has no sensitivity-shift button.
    const mouse::MouseKeyMap expected = {0, 1, 2, 4, 3, 6, 7, 5, 9, mouse::kNoMouseKey, 8};
    EXPECT_EQ(m_Mouse->KeyMap(), expected);
    ASSERT_EQ(m_Mouse->KeyAssignments().size(), mouse::kMouseButtonCount);
}

TEST_P(MouseKeys, MacroButtonsAreRenumberedAndTheirBlockGoesFirst) {
    ASSERT_EQ(attach(), kResultOk);
    const macros::MacroStore store = makeMacros(m_Root + "/mouse/", {1, 2, 3, 4});
    const std::vector<std::uint8_t> before = firmware().area(Area::KeyCodes);
    // Left on macro 3, fire on macro 1, the shift button (not on this mouse) on macro 2.
    ASSERT_EQ(m_Mouse->SetKeyAssignment(0, {kPlay, 3, 0}), kResultOk);
    ASSERT_EQ(m_Mouse->SetKeyAssignment(10, {kPlay, 1, 0}), kResultOk);
    ASSERT_EQ(m_Mouse->SetKeyAssignment(9, {kPlay, 2, 0}), kResultOk);
    EXPECT_EQ(m_Mouse->UsedMacroList(), (std::vector<int>{3, 1}));
    const KeyTableSave save = m_Mouse->SaveKeyAssignments();
    EXPECT_EQ(save.macroResult, 0);
    EXPECT_TRUE(save.macroBlock);
    EXPECT_TRUE(save.profileSaved);
    EXPECT_EQ(wait(save.keyTable), kResultOk);
    EXPECT_EQ(deviceKey(0), (keys::KeyCode{kPlay, 0, 0}));
    EXPECT_EQ(deviceKey(8), (keys::KeyCode{kPlay, 1, 0}));
    // Every other key keeps the mouse's own code.
    for (std::size_t k = 1; k < 8; ++k) {
        keys::KeyCode own;
        ASSERT_TRUE(keys::ReadKeyTableEntry(before, k, own));
        EXPECT_EQ(deviceKey(k), own) << k;
    }
    const auto block = decodeMacroBlock(firmware().area(Area::Macro));
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, blockMacros(store, {3, 1}));
    EXPECT_FALSE(firmware().counters().configOpen);

    // A button on a macro "macro.config" no longer lists goes back to its default.
    ASSERT_EQ(m_Mouse->SetKeyAssignment(0, {kPlay, 7, 0}), kResultOk);
    EXPECT_EQ(wait(m_Mouse->WriteKeyTable(0)), kResultOk);
    EXPECT_EQ(deviceKey(0), (keys::KeyCode{0x10, 0x01, 0x00}));
}

TEST_P(MouseKeys, NothingIsWrittenUnlessTheKeyTableWasReadWhole) {
    ASSERT_TRUE(m_Bus.injectFault(connection(), FaultKind::NoAnswer, keyTableReport()));
    EXPECT_EQ(attach(), kResultNoAnswer);
    m_Bus.disarmFaults(connection());
    EXPECT_FALSE(m_Mouse->KeyTableValid());
    EXPECT_EQ(m_Mouse->KeyMap()[0], mouse::kNoMouseKey);

    const std::vector<std::uint8_t> table = firmware().area(Area::KeyCodes);
    const emu::Peripheral::Counters before = firmware().counters();
    ASSERT_EQ(m_Mouse->SetKeyAssignment(1, {0x10, 0x01, 0x00}), kResultOk);
    EXPECT_EQ(wait(m_Mouse->WriteKeyTable(0)), kResultNoAnswer);
    EXPECT_EQ(wait(m_Mouse->SaveKeyAssignments().keyTable), kResultNoAnswer);
    EXPECT_EQ(firmware().counters().begins, before.begins);
    EXPECT_EQ(firmware().area(Area::KeyCodes), table);

    // The next attach that reads it whole allows the write again.
    EXPECT_EQ(wait(m_Mouse->OnAttached()), kResultOk);
    EXPECT_EQ(wait(m_Mouse->WriteKeyTable(0)), kResultOk);
    EXPECT_EQ(deviceKey(1), (keys::KeyCode{0x10, 0x01, 0x00}));
}

TEST_P(MouseKeys, KeyTableWriteFailuresComeBackWithEndStillSent) {
    ASSERT_EQ(attach(), kResultOk);
    // Reports of the write: the link query through the receiver, the information block refresh
    // on the cable, then begin and the table.
    constexpr int beginAt = 2;
    struct Case {
        const char* what;
        int nth;
        FaultKind fault;
        int result;
    };
    const Case cases[] = {
        {"begin refused", beginAt, FaultKind::StatusFF, kResultStatusError},
        {"table busy", beginAt + 1, FaultKind::StatusFE, kResultStatusBusy},
        {"table unanswered", beginAt + 1, FaultKind::NoAnswer, kResultNoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const emu::Peripheral::Counters before = firmware().counters();
        ASSERT_TRUE(m_Bus.injectFault(connection(), c.fault, c.nth));
        EXPECT_EQ(wait(m_Mouse->WriteKeyTable(0)), c.result);
        EXPECT_FALSE(firmware().counters().configOpen);
        EXPECT_EQ(firmware().counters().ends - before.ends, 1u);
        m_Bus.disarmFaults(connection());
    }
}

TEST_P(MouseKeys, SlotReportsAndTheReactivePress) {
    ASSERT_EQ(attach(), kResultOk);
    const int stage = m_Mouse->Stages().active();
    struct Case {
        std::uint16_t code;
        int slot;
        int stage;
    };
    const Case cases[] = {
        {0x1132, 2, 3},  // slot and stage
        {0x1003, 3, 3},  // slot alone
        {0x11F1, 1, 3},  // a stage past 4 keeps the old one
        {0x0402, 1, 3},  // not the mouse's
        {0x0403, 1, 3},  // a press: lighting only
        {0x1205, 1, 3},  // unknown kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_Mouse->OnEventCode(c.code);
        EXPECT_EQ(m_Mouse->ActiveSlot(), c.slot);
        EXPECT_EQ(m_Mouse->Stages().active(), c.stage);
    }
    EXPECT_NE(stage, 3);
}

INSTANTIATE_TEST_SUITE_P(BothConnections, MouseKeys, ::testing::Values("mouse", "mouse-receiver"));

}  // namespace
