// The mousepad device object against the virtual mousepad: a lighting change written to the
// active slot's block with its result, failures, the read-back that the preview follows, and its
// own effects streamed as frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "device/model/peripheral_devices.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "lighting/tick_pacer.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"
#include "virtual_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using emu::FaultKind;

// mkdtemp fills in the XXXXXX of the array in place; on failure an empty string is returned, and
// SetUp refuses to run with it.
std::string makeRoot() {
    char pattern[] = "/tmp/qm-mousepad-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// The whole file is read as raw bytes, so a later comparison catches any change to the profile on
// disk.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A full frame for the pad is 15 × kLightFrameBytesPerLed bytes.
constexpr int kPadLeds = 15;

class VirtualMousepad : public ::testing::Test {
protected:
    // The pad must be plugged into the bus and its command interface opened before OnAttached,
    // whose work is run to completion here.
    void SetUp() override {
        ASSERT_FALSE(m_Root.empty());
        ASSERT_TRUE(m_Bus.plug("mousepad"));
        m_Pad = makePad();
        ASSERT_EQ(m_Pad->Transport().OpenCommandInterface(emu::VirtualBus::commandPath("mousepad"),
                                                          kModeUnset),
                  0);
        ASSERT_EQ(wait(m_Pad->OnAttached()), kResultOk);
    }
    // The pad is released before its data folder is removed.
    void TearDown() override {
        m_Pad.reset();
        fs::remove_all(m_Root);
    }

    // The command-role entry for the mousepad in the supported-interfaces table is bound to a pad
    // with 15 LEDs, device type index 2 and the "velto_light" lighting config.
    std::unique_ptr<CTessarinMousePadDevice> makePad() {
        const auto* slot = std::find_if(
            std::begin(g_SupportedInterfaces), std::end(g_SupportedInterfaces),
            [](const auto& r) { return r.Kind == DEVICE_MOUSEPAD && r.Role == ROLE_COMMAND; });
        auto pad = std::make_unique<CTessarinMousePadDevice>(m_Context);
        pad->SetLedCount(kPadLeds);
        pad->SetDeviceName("MousePad");
        pad->BindSlot(*slot);
        pad->SetDeviceTypeIndex(2);
        pad->SetLightConfigName("velto_light");
        // No frames unless a test asks: they would take the faults armed for the settings.
        pad->SetHostLightControl(false);
        pad->InitPage();
        return pad;
    }

    // The loop runs until the ticket's work has finished, so each call in a test completes before
    // its result is checked.
    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }
    emu::Peripheral& firmware() { return *m_Bus.firmware("mousepad"); }
    std::string profileFile() { return m_Pad->ProfileData().GetProfilePath(); }

    // Members are built in the order declared: the clock must exist before the loop and the bus
    // take it, and the context takes the bus, the loop, the clock and the root.
    std::string m_Root = makeRoot();
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    emu::VirtualBus m_Bus{emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    DeviceContext m_Context{m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"};
    std::unique_ptr<CTessarinMousePadDevice> m_Pad;
};

// The firmware is switched to profile 2 behind the host's back, so the write has to read the
// active slot first instead of assuming slot 0.
TEST_F(VirtualMousepad, ALightingChangeWritesTheBlockToTheSlotThePadShows) {
    // The pad was switched to its profile 2 before the host read anything back.
    ASSERT_TRUE(firmware().setActiveProfile(2));
    const std::uint8_t block0Mode = firmware().setting(0, MousepadBlock::kMode);
    LightInfo info = m_Pad->GetLightInfo();
    info.SelectItem = 7;
    info.Light = 2;
    info.Speed = 1;
    info.Fx = 1;
    info.MultiColor = 0;
    info.Red = 0x0A;
    info.Green = 0x14;
    info.Blue = 0x1E;
    ASSERT_EQ(wait(m_Pad->SetLightInfo(info)), kResultOk);

    // Byte 0 is the slot 2, then the mode code and Light 2, Speed 1 counted down to 3, Fx 1,
    // MultiColor 0 and the colour.
    const std::vector<std::uint8_t> expected{2, 7, 2, 3, 1, 0, 0x0A, 0x14, 0x1E};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(firmware().setting(2, i), expected[i]) << "byte " << i;
    // Only slot 2 is written: the pad stays on profile 2, block 0 keeps its mode, and no config
    // session is left open.
    EXPECT_EQ(firmware().activeProfile(), 2) << "the write switched profiles";
    EXPECT_EQ(firmware().setting(0, MousepadBlock::kMode), block0Mode);
    EXPECT_FALSE(firmware().counters().configOpen);
    // Device copy, profile and preview alike; the mirror keeps the index and the level.
    EXPECT_EQ(m_Pad->ProfileData().ReadLightInfo().SelectItem, 7);
    EXPECT_EQ(m_Pad->SettingsMirror().speed(), 1);
    EXPECT_EQ(m_Pad->Lighting().engine().settings().mode, 7);
    EXPECT_EQ(m_Pad->Lighting().engine().settings().speed, 1);
}

// Each case fails one report of begin, write and end, and checks the returned result and how many
// ends the pad took.
TEST_F(VirtualMousepad, WriteFailuresAreReturnedAndEndStillFollows) {
    ASSERT_EQ(wait(m_Pad->WriteParameters()), kResultOk);  // the slot is known from here on
    struct Case {
        const char* what;
        int nth;  // the failing report, begin first
        FaultKind fault;
        int result;
        unsigned ends;  // ends the pad took
    };
    const Case cases[] = {
        {"begin refused", 1, FaultKind::StatusFF, kResultStatusError, 1},
        {"write busy", 2, FaultKind::StatusFE, kResultStatusBusy, 1},
        {"write unanswered", 2, FaultKind::NoAnswer, kResultNoAnswer, 1},
        {"end refused", 3, FaultKind::StatusFF, kResultStatusError, 0},  // 21 bytes: one chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const emu::Peripheral::Counters before = firmware().counters();
        ASSERT_TRUE(m_Bus.injectFault("mousepad", c.fault, c.nth));
        EXPECT_EQ(wait(m_Pad->WriteParameters()), c.result);
        const emu::Peripheral::Counters after = firmware().counters();
        EXPECT_EQ(after.ends - before.ends, c.ends);
        m_Bus.disarmFaults("mousepad");
    }
    // A slot that cannot be read sends nothing at all.
    m_Pad->Detach();
    ASSERT_EQ(m_Pad->Transport().OpenCommandInterface(emu::VirtualBus::commandPath("mousepad"),
                                                      kModeUnset),
              0);
    const emu::Peripheral::Counters before = firmware().counters();
    ASSERT_TRUE(m_Bus.injectFault("mousepad", FaultKind::NoAnswer, 1));
    EXPECT_EQ(wait(m_Pad->WriteParameters()), kResultNoAnswer);
    EXPECT_EQ(firmware().counters().begins, before.begins);
}

// The profile file, the lighting and the mirror are saved first, so the failed reads can be shown
// to leave them as they were.
TEST_F(VirtualMousepad, AReadBackMovesThePreviewAndAFailedOneChangesNothing) {
    const std::string file = readFile(profileFile());
    const LightInfo light = m_Pad->GetLightInfo();
    const MousepadSettingsFields mirror = m_Pad->SettingsMirror().fields();
    // Changed on the pad itself: group chase at the fastest speed code.
    ASSERT_TRUE(firmware().setSetting(0, MousepadBlock::kMode, 7));
    ASSERT_TRUE(firmware().setSetting(0, MousepadBlock::kSpeed, 0));
    // Reading back takes a slot report and then the block in chunks, so reports 1, 2 and 4 fail
    // the slot, the first chunk and the last.
    for (int nth : {1, 2, 4}) {  // the slot, then the first and the last of the block's chunks
        SCOPED_TRACE(nth);
        // The pad joins sync lighting before each read, and a failed read still leaves it.
        m_Pad->JoinSyncLighting(true);
        ASSERT_TRUE(m_Bus.injectFault("mousepad", FaultKind::NoAnswer, nth));
        EXPECT_EQ(wait(m_Pad->ReadSettingsBlock()), kResultNoAnswer);
        EXPECT_EQ(m_Pad->SettingsMirror().fields(), mirror);
        EXPECT_EQ(m_Pad->Lighting().engine().settings().mode, light.SelectItem);
        EXPECT_FALSE(m_Pad->Transport().IsSyncMember());  // it left all the same
        m_Bus.disarmFaults("mousepad");
    }
    ASSERT_EQ(wait(m_Pad->ReadSettingsBlock()), kResultOk);
    EXPECT_EQ(m_Pad->SettingsMirror().mode(), 7);
    // Speed code 0 is taken as level 4, the fastest.
    EXPECT_EQ(m_Pad->SettingsMirror().speed(), 4);
    EXPECT_EQ(m_Pad->Lighting().engine().settings().mode, 7);
    EXPECT_EQ(m_Pad->Lighting().engine().settings().speed, 4);
    // Only the preview follows: the lighting and the profile stay.
    EXPECT_EQ(m_Pad->GetLightInfo().SelectItem, light.SelectItem);
    EXPECT_EQ(readFile(profileFile()), file);
}

// Codes 0x402, 0x403, 0x404 and 0x1002 start no read even two seconds later; 0x401 starts one that
// runs at 500 ms, not at 499 ms.
TEST_F(VirtualMousepad, OnlyReport401ReadsTheBlockBackHalfASecondLater) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(firmware().setSetting(0, MousepadBlock::kMode, 7));  // changed on the pad
    const std::uint8_t before = m_Pad->SettingsMirror().mode();
    ASSERT_NE(before, 7);
    for (std::uint16_t code : {0x402, 0x403, 0x404, 0x1002})
        m_Pad->OnEventCode(code);
    m_Clock.advance(2s);
    m_Loop.runDue();
    EXPECT_EQ(m_Pad->SettingsMirror().mode(), before);

    m_Pad->OnEventCode(0x401);
    m_Clock.advance(499ms);
    m_Loop.runDue();
    EXPECT_EQ(m_Pad->SettingsMirror().mode(), before);
    m_Clock.advance(1ms);
    // Once due, the read still needs its transport round trips, so the loop runs until the mirror
    // shows the mode set on the pad.
    m_Loop.runUntil([&] { return m_Pad->SettingsMirror().mode() == 7; });
}

// With host light control on, the pad's own group chase is sent to the firmware as frames rather
// than as a settings block.
TEST_F(VirtualMousepad, ItsOwnEffectsGoOutAsFrames) {
    LightInfo info = m_Pad->GetLightInfo();
    info.SelectItem = 7;  // group chase
    info.Light = 4;
    info.Speed = 4;
    info.MultiColor = 0;
    info.Red = 0xFF;
    info.Green = 0;
    info.Blue = 0;
    ASSERT_EQ(wait(m_Pad->SetLightInfo(info)), kResultOk);
    m_Pad->SetHostLightControl(true);
    emu::Peripheral& pad = firmware();
    // A frame counts as lit when it has the size of 15 LEDs and at least one nonzero byte, which
    // skips empty or short frames sent before the effect starts.
    const auto lit = [&] {
        const std::vector<std::uint8_t> frame = pad.lastFrame();
        return frame.size() == kPadLeds * kLightFrameBytesPerLed &&
               std::any_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0; });
    };
    ASSERT_TRUE(qm::testing::driveUntil(m_Clock, lit));
    // Only red, and the lit group moves on.
    const std::vector<std::uint8_t> first = pad.lastFrame();
    for (std::size_t led = 0; led < kPadLeds; ++led) {
        EXPECT_EQ(first[led * kLightFrameBytesPerLed + LightFrameLed::kGreen], 0);
        EXPECT_EQ(first[led * kLightFrameBytesPerLed + LightFrameLed::kBlue], 0);
    }
    ASSERT_TRUE(qm::testing::driveUntil(m_Clock, [&] { return pad.lastFrame() != first; }));
}

// The second and fresh pads are built the same way and given the same chase, so any state shared
// through m_Pad's 50 ticks would make the second pad's colours differ from the fresh one's.
TEST_F(VirtualMousepad, EachObjectPlaysItsOwnEffects) {
    // Two pads in the group chase: the second starts where a fresh one starts, whatever the
    // first has played.
    auto second = makePad();
    auto fresh = makePad();
    light::LightSettings chase;
    chase.mode = 7;
    chase.level = 4;
    chase.speed = 4;
    chase.colour = {0xFF, 0, 0};
    for (CTessarinMousePadDevice* pad : {m_Pad.get(), second.get(), fresh.get()})
        pad->Lighting().setSettings(chase);
    const auto run = [](CTessarinMousePadDevice& pad, int passes) {
        for (int i = 0; i < passes; ++i)
            pad.Lighting().engine().tick();
    };
    run(*m_Pad, 50);
    run(*second, 14);
    run(*fresh, 14);
    EXPECT_EQ(second->Lighting().colours().snapshot(), fresh->Lighting().colours().snapshot());
    EXPECT_NE(m_Pad->Lighting().colours().snapshot(), fresh->Lighting().colours().snapshot());
}

}  // namespace
