// The mouse device object against the virtual mouse: attach with its read-backs, the settings
// block written to the active slot on both connections with its result, failures, and the
// mouse's slot reports.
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
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using emu::FaultKind;

// mkdtemp replaces the XXXXXX in place, so the filled-in pattern names the new folder; on failure
// the empty string makes SetUp stop.
std::string makeRoot() {
    char pattern[] = "/tmp/qm-mouse-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// Reads the whole file as bytes, so tests can check that a refused or failed operation left the
// profile file untouched.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Picks the supported-interface record of the given device kind whose role is the command
// interface; the cable and receiver mice use different kinds.
const UsbInterfaceRecord& commandSlot(std::uint16_t kind) {
    const auto* found = std::find_if(
        std::begin(g_SupportedInterfaces), std::end(g_SupportedInterfaces),
        [kind](const UsbInterfaceRecord& r) { return r.Kind == kind && r.Role == ROLE_COMMAND; });
    return *found;
}

// Offset of one field of one stage in the settings block: field f of stage 3 sits at kStages + 3 ×
// kSize + f.
std::size_t stageByte(int stage, std::size_t field) {
    return MouseBlock::kStages + static_cast<std::size_t>(stage) * MouseStageRecord::kSize + field;
}

// The virtual mouse, attached on its cable or through its receiver.
class VirtualMouse : public ::testing::TestWithParam<const char*> {
protected:
    // Each test runs once per connection name; the peripheral is plugged before the device
    // attaches, and any failed step stops the test.
    void SetUp() override {
        ASSERT_FALSE(m_Root.empty());
        ASSERT_TRUE(m_Bus.plug(connection()));
        m_Mouse = attach();
        ASSERT_NE(m_Mouse, nullptr);
    }
    // The device is released before its data folder is removed.
    void TearDown() override {
        m_Mouse.reset();
        fs::remove_all(m_Root);
    }

    std::string connection() const { return GetParam(); }
    bool receiver() const { return connection() == "mouse-receiver"; }

    // The context is kept in m_Contexts because the device is built from a reference to it and
    // must not outlive it; each call adds one more.
    std::unique_ptr<CTessarinMouseDevice> makeMouse() {
        m_Contexts.push_back(std::make_unique<DeviceContext>(
            DeviceContext{m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"}));
        auto mouse = std::make_unique<CTessarinMouseDevice>(*m_Contexts.back());
        mouse->SetLedCount(15);
        mouse->SetDeviceName("mouse");
        mouse->BindSlot(commandSlot(receiver() ? DEVICE_MOUSE_24G : DEVICE_MOUSE));
        mouse->SetDeviceTypeIndex(1);
        mouse->SetLightConfigName("velto_light");
        // No frames: they would take the faults armed for the settings exchanges.
        mouse->SetHostLightControl(false);
        mouse->InitPage();
        return mouse;
    }
    std::unique_ptr<CTessarinMouseDevice> attach() {
        auto mouse = makeMouse();
        EXPECT_EQ(
            mouse->Transport().OpenCommandInterface(emu::VirtualBus::commandPath(connection()),
                                                    receiver() ? kModeReceiver : kModeCable),
            0);
        // Attach runs as queued work on the loop; its result is read only after the loop has run
        // the ticket to completion.
        EXPECT_EQ(wait(mouse->OnAttached()), kResultOk);
        return mouse;
    }

    // Runs the fake-clock loop until the ticket is done, so all queued device work, timeouts
    // included, happens within this call.
    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }

    emu::Peripheral& firmware() { return *m_Bus.firmware(connection()); }
    std::string profileFile() { return m_Mouse->ProfileData().GetProfilePath(); }

    // Members are initialised in declaration order, so the clock exists before the loop and bus
    // that take it, and the root exists before SetUp checks it.
    std::string m_Root = makeRoot();
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    std::vector<std::unique_ptr<DeviceContext>> m_Contexts;
    emu::VirtualBus m_Bus{emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    std::unique_ptr<CTessarinMouseDevice> m_Mouse;
};

TEST_P(VirtualMouse, AttachReadsTheScaleAndTheActiveSlotsSettings) {
    // A known scale with 26000 as its top shows the attach read the scale; the light 3 and
    // report-rate byte 3 come from the active slot's block.
    EXPECT_TRUE(m_Mouse->Scale().known());
    EXPECT_EQ(m_Mouse->Scale().highestResolution(), 26000u);
    EXPECT_EQ(m_Mouse->ActiveSlot(), 0);
    EXPECT_EQ(m_Mouse->Stages().active(), 1);  // the factory's active stage
    EXPECT_EQ(m_Mouse->GetLightInfo().Light, 3);
    EXPECT_EQ(m_Mouse->SettingsMirror()[MouseBlock::kReportRate], 3);
}

TEST_P(VirtualMouse, AStageChangeWritesTheWholeBlockToTheActiveSlot) {
    // The mouse switched to slot 2 on its own and reported it (0x1002).
    ASSERT_TRUE(firmware().setActiveProfile(2));
    m_Mouse->OnEventCode(0x1002);
    ASSERT_EQ(m_Mouse->ActiveSlot(), 2);
    const std::uint8_t slot0Mode = firmware().setting(0, MouseBlock::kMode);

    // The change is applied on the host side first and returns a ticket for the block write.
    const MouseChange change = m_Mouse->SetStageResolution(3, 5400);
    ASSERT_EQ(change.result, mouse::StageResult::Done);
    EXPECT_EQ(wait(change.write), kResultOk);
    // The whole block lands in slot 2: the new resolution in stage 3, the flag byte 1, slot 0's
    // mode unchanged, the mouse still on slot 2 and no configuration session left open.
    EXPECT_EQ(firmware().setting(2, stageByte(3, MouseStageRecord::kDpiX)), 50);
    EXPECT_EQ(firmware().setting(2, MouseBlock::kFlag), 1);
    EXPECT_EQ(firmware().activeProfile(), 2) << "the write switched slots";
    EXPECT_EQ(firmware().setting(0, MouseBlock::kMode), slot0Mode);
    EXPECT_FALSE(firmware().counters().configOpen);

    // A refusal changes nothing and sends nothing.
    const std::string file = readFile(profileFile());
    // Stage 1 is the active stage, so disabling it is refused; its ticket resolves as
    // kResultNoAnswer and the profile file stays byte for byte the same.
    const MouseChange refused = m_Mouse->SetStageEnabled(1, false);  // the active stage
    EXPECT_EQ(refused.result, mouse::StageResult::ActiveStage);
    EXPECT_EQ(wait(refused.write), kResultNoAnswer);
    EXPECT_EQ(readFile(profileFile()), file);
}

TEST_P(VirtualMouse, WriteFailuresAreReturnedAndEndStillFollows) {
    // Through the receiver the link query goes first.
    const int first = receiver() ? 2 : 1;
    struct Case {
        const char* what;
        int nth;  // the failing report, counted from begin
        FaultKind fault;
        int result;
        unsigned ends;
    };
    const Case cases[] = {
        {"begin refused", 0, FaultKind::StatusFF, kResultStatusError, 1},
        {"write busy", 1, FaultKind::StatusFE, kResultStatusBusy, 1},
        {"write unanswered", 1, FaultKind::NoAnswer, kResultNoAnswer, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const emu::Peripheral::Counters before = firmware().counters();
        ASSERT_TRUE(m_Bus.injectFault(connection(), c.fault, first + c.nth));
        // Each failing write must still send exactly one end and leave no configuration session
        // open.
        EXPECT_EQ(wait(m_Mouse->WriteParameters()), c.result);
        const emu::Peripheral::Counters after = firmware().counters();
        EXPECT_FALSE(after.configOpen);
        EXPECT_EQ(after.ends - before.ends, c.ends);
        // Faults are disarmed after each case so the next starts clean, and the final write shows
        // the device recovers.
        m_Bus.disarmFaults(connection());
    }
    EXPECT_EQ(wait(m_Mouse->WriteParameters()), kResultOk);
}

TEST_P(VirtualMouse, AFailedReadBackChangesNothing) {
    const std::string file = readFile(profileFile());
    const MouseSettingsReadBack mirror = m_Mouse->SettingsMirror();
    // Settings changed only on the mouse, so a read-back that got through would show light 1 and
    // stage 4.
    ASSERT_TRUE(firmware().setSetting(0, MouseBlock::kLight, 1));  // changed on the mouse
    ASSERT_TRUE(firmware().setSetting(0, MouseBlock::kActiveStage, 4));
    const int first = receiver() ? 2 : 1;
    for (int nth : {first, first + 1, first + 2}) {  // the slot read, then the block's chunks
        SCOPED_TRACE(nth);
        ASSERT_TRUE(m_Bus.injectFault(connection(), FaultKind::NoAnswer, nth));
        // Whichever of the three reports goes unanswered, the light, active stage, mirror and
        // profile file all keep their earlier values.
        EXPECT_EQ(wait(m_Mouse->ReadSettingsBlock()), kResultNoAnswer);
        EXPECT_EQ(m_Mouse->GetLightInfo().Light, 3);
        EXPECT_EQ(m_Mouse->Stages().active(), 1);
        EXPECT_EQ(m_Mouse->SettingsMirror(), mirror);
        EXPECT_EQ(readFile(profileFile()), file);
    }
    // With no fault armed the read succeeds and the mouse's own changes appear.
    EXPECT_EQ(wait(m_Mouse->ReadSettingsBlock()), kResultOk);
    EXPECT_EQ(m_Mouse->GetLightInfo().Light, 1);
    EXPECT_EQ(m_Mouse->Stages().active(), 4);
}

TEST_P(VirtualMouse, AFactoryReloadBringsTheStagesBack) {
    // Stage 3's resolution as loaded before any change.
    const std::uint16_t factory = m_Mouse->Stages().stage(3).dpiX();
    const MouseChange change = m_Mouse->SetStageResolution(3, 5400);
    ASSERT_EQ(wait(change.write), kResultOk);
    ASSERT_EQ(m_Mouse->Stages().stage(3).dpiX(), 50);
    // Reloading the profile restores the value recorded before the change.
    EXPECT_TRUE(m_Mouse->ReloadProfile());
    EXPECT_EQ(m_Mouse->Stages().stage(3).dpiX(), factory);
}

INSTANTIATE_TEST_SUITE_P(BothConnections, VirtualMouse,
                         ::testing::Values("mouse", "mouse-receiver"));

// Built without the fixture so the mouse can be powered off after the command interface opens but
// before the attach.
TEST(VirtualMouseOff, NothingGoesToAMouseSwitchedOffBehindItsReceiver) {
    const std::string root = makeRoot();
    FakeClock clock;
    LoopDispatcher loop{clock};
    emu::VirtualBus bus{emu::VirtualBus::Options{{}, {{}, {}}, &clock}};
    ASSERT_TRUE(bus.plug("mouse-receiver"));
    DeviceContext context{bus, loop, clock, defaultDataFolder(), root + "/"};
    {
        CTessarinMouseDevice device(context);
        device.SetDeviceName("mouse");
        device.BindSlot(commandSlot(DEVICE_MOUSE_24G));
        device.InitPage();
        ASSERT_EQ(device.Transport().OpenCommandInterface(
                      emu::VirtualBus::commandPath("mouse-receiver"), kModeReceiver),
                  0);
        // Powers off the mouse behind the receiver while the receiver itself stays open.
        ASSERT_TRUE(bus.setPower("mouse-receiver", false));
        const auto wait = [&](const WorkTicket& ticket) {
            loop.runUntil([&] { return ticket.done(); });
            return ticket.result();
        };
        const emu::Peripheral::Counters before = bus.firmware("mouse")->counters();
        EXPECT_EQ(wait(device.OnAttached()), kResultNoAnswer);
        EXPECT_FALSE(device.Scale().known());
        // The report-rate change still succeeds on the host side; only the write to the mouse
        // fails.
        EXPECT_EQ(device.SetReportRate(1).result, mouse::StageResult::Done);
        EXPECT_EQ(wait(device.WriteParameters()), kResultNoAnswer);
        // The mouse's begin counter is unchanged, so no exchange reached it.
        EXPECT_EQ(bus.firmware("mouse")->counters().begins, before.begins);
    }
    fs::remove_all(root);
}

}  // namespace
