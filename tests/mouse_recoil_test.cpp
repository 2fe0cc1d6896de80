// The recoil patterns written to the virtual mouse: the block of the four files in 56-byte chunks
// on the cable and through the receiver, the missing files taken from the shipped defaults,
// failures returned with end still sent, nothing to a mouse switched off behind its receiver; and
// the mouse's own checks on what it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "device/model/peripheral_devices.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "mouse/recoil_store.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using emu::Area;
using emu::FaultKind;

constexpr std::size_t kBlockSize = 2920;  // four patterns of 180 events

// mkdtemp replaces the X's in the buffer with a fresh folder name and returns null on failure,
// which yields an empty root that SetUp asserts against.
std::string makeRoot() {
    char pattern[] = "/tmp/qm-mouse-recoil-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// First command-role record of the given kind; the table must hold one, since the result is
// dereferenced as is.
const UsbInterfaceRecord& commandSlot(std::uint16_t kind) {
    const auto* found = std::find_if(
        std::begin(g_SupportedInterfaces), std::end(g_SupportedInterfaces),
        [kind](const UsbInterfaceRecord& r) { return r.Kind == kind && r.Role == ROLE_COMMAND; });
    return *found;
}

// Each test runs twice: on "mouse", the cable, and on "mouse-receiver", where the mouse is reached
// through its receiver.
class MouseRecoilWrite : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_Root.empty());
        ASSERT_TRUE(m_Bus.plug(connection()));
        m_Mouse = std::make_unique<CTessarinMouseDevice>(m_Context);
        m_Mouse->SetLedCount(15);
        m_Mouse->SetDeviceName("mouse");
        // Through the receiver the DEVICE_MOUSE_24G record is bound and the interface opens in
        // receiver mode; on the cable, DEVICE_MOUSE and cable mode.
        m_Mouse->BindSlot(commandSlot(receiver() ? DEVICE_MOUSE_24G : DEVICE_MOUSE));
        m_Mouse->SetDeviceTypeIndex(1);
        m_Mouse->SetLightConfigName("velto_light");
        m_Mouse->SetHostLightControl(false);  // no frames among the counted reports
        m_Mouse->InitPage();
        ASSERT_EQ(
            m_Mouse->Transport().OpenCommandInterface(emu::VirtualBus::commandPath(connection()),
                                                      receiver() ? kModeReceiver : kModeCable),
            0);
        // Attaching must finish with kResultOk before any test writes.
        ASSERT_EQ(wait(m_Mouse->OnAttached()), kResultOk);
    }
    void TearDown() override {
        // The mouse goes first, while its user folder under m_Root still exists.
        m_Mouse.reset();
        fs::remove_all(m_Root);
    }

    std::string connection() const { return GetParam(); }
    bool receiver() const { return connection() == "mouse-receiver"; }
    // Runs the loop until the ticket finishes and returns its result.
    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }
    emu::Peripheral& firmware() { return *m_Bus.firmware("mouse"); }
    // Only the first kBlockSize bytes of the shoot area are compared; the rest is left out of
    // every check.
    std::vector<std::uint8_t> shootMemory() {
        const std::vector<std::uint8_t> area = firmware().area(Area::ShootData);
        return {area.begin(), area.begin() + kBlockSize};
    }
    std::vector<std::uint8_t> expectedBlock() {
        // What the mouse's current patterns should encode to; the optional is dereferenced, so
        // encoding must succeed.
        return *mouse::recoilBlock(m_Mouse->ShootData().patterns());
    }

    // Declaration order is construction order: the loop and bus need the clock, and the context
    // needs bus, loop, clock and root.
    std::string m_Root = makeRoot();
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    emu::VirtualBus m_Bus{emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    DeviceContext m_Context{m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"};
    std::unique_ptr<CTessarinMouseDevice> m_Mouse;
};

TEST_P(MouseRecoilWrite, SendsTheFourFilesAsOneBlockStartingFromTheDefaults) {
    const mouse::RecoilStore store = m_Mouse->ShootData();
    // The user's first pattern file does not exist yet, so the patterns come from the shipped
    // defaults.
    ASSERT_FALSE(fs::exists(store.userFile(0)));
    // An edited shot goes with the patterns the defaults gave the other files.
    mouse::RecoilStore edited = m_Mouse->ShootData();
    // restoreMissing copies the defaults into all four files, and saveShot then edits shot 29 of
    // pattern 2.
    ASSERT_EQ(edited.restoreMissing().size(), 4u);
    ASSERT_EQ(edited.saveShot(2, 29, {true, 7, true, 9, 300}), mouse::RecoilResult::Done);

    const emu::Peripheral::Counters before = firmware().counters();
    // One write sends one block between exactly one begin and one end, with no write outside that
    // configuration and nothing left open.
    EXPECT_EQ(wait(m_Mouse->WriteShootBlock()), kResultOk);
    const emu::Peripheral::Counters after = firmware().counters();
    EXPECT_EQ(after.shootBlocks - before.shootBlocks, 1u);
    EXPECT_EQ(after.begins - before.begins, 1u);
    EXPECT_EQ(after.ends - before.ends, 1u);
    EXPECT_EQ(after.writesOutsideConfig, before.writesOutsideConfig);
    EXPECT_FALSE(after.configOpen);

    const std::vector<std::uint8_t> block = expectedBlock();
    ASSERT_EQ(block.size(), kBlockSize);
    EXPECT_EQ(shootMemory(), block);
    // Shot 29 of pattern 2 starts 29 × kEventsPerShot events into that pattern's record.
    const auto records = decodeMacroBlock(shootMemory());
    ASSERT_TRUE(records);
    const Shot last = decodeShot(std::span<const MacroBlockEvent, kEventsPerShot>(
        (*records)[2].data() + 29 * kEventsPerShot, kEventsPerShot));
    EXPECT_EQ(last, (Shot{true, 7, true, 9, 300}));
    // The shipped marksman pattern: 12 down after every shot.
    EXPECT_EQ(m_Mouse->ShootData().pattern(3)[0], (Shot{false, 0, false, 12, 150}));
}

TEST_P(MouseRecoilWrite, FailuresAreReturnedAndEndFollowsEveryBegin) {
    // Reports counted from the write's first: through the receiver the link query, the
    // information block in two chunks and the link query again come before begin, and a link
    // query between begin and the block.
    const int begin = receiver() ? 5 : 2;
    // The block needs 53 chunks of 56 bytes, since 52 × 56 = 2912 falls short of 2920, so
    // firstChunk + 52 is the last one and carries 8 bytes.
    const int firstChunk = begin + (receiver() ? 2 : 1);
    struct Case {
        const char* what;
        int nth;
        FaultKind fault;
        int result;
        unsigned ends;
    };
    // Only a failure before begin leaves ends unchanged; once begin has gone out, end follows even
    // when begin itself, a chunk or the last chunk fails.
    const Case cases[] = {
        {"information block unanswered", 1 + (receiver() ? 1 : 0), FaultKind::NoAnswer,
         kResultNoAnswer, 0},
        {"begin refused", begin, FaultKind::StatusFF, kResultStatusError, 1},
        {"third chunk busy", firstChunk + 2, FaultKind::StatusFE, kResultStatusBusy, 1},
        {"last chunk unanswered", firstChunk + 52, FaultKind::NoAnswer, kResultNoAnswer, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const emu::Peripheral::Counters before = firmware().counters();
        // The fault hits the nth report counted from this write's first; disarmFaults clears it
        // before the next case.
        ASSERT_TRUE(m_Bus.injectFault(connection(), c.fault, c.nth));
        EXPECT_EQ(wait(m_Mouse->WriteShootBlock()), c.result);
        const emu::Peripheral::Counters after = firmware().counters();
        EXPECT_EQ(after.ends - before.ends, c.ends);
        EXPECT_FALSE(after.configOpen);
        m_Bus.disarmFaults(connection());
    }
    // After all four failures a clean write still succeeds and leaves the expected block in
    // memory.
    EXPECT_EQ(wait(m_Mouse->WriteShootBlock()), kResultOk);
    EXPECT_EQ(shootMemory(), expectedBlock());
}

INSTANTIATE_TEST_SUITE_P(BothConnections, MouseRecoilWrite,
                         ::testing::Values("mouse", "mouse-receiver"));

TEST(MouseRecoilOff, NothingGoesToAMouseSwitchedOffBehindItsReceiver) {
    const std::string root = makeRoot();
    FakeClock clock;
    LoopDispatcher loop{clock};
    emu::VirtualBus bus{emu::VirtualBus::Options{{}, {{}, {}}, &clock}};
    ASSERT_TRUE(bus.plug("mouse-receiver"));
    DeviceContext context{bus, loop, clock, defaultDataFolder(), root + "/"};
    {
        // The device lives in an inner scope so it is destroyed before its root folder is removed.
        CTessarinMouseDevice device(context);
        device.SetDeviceName("mouse");
        device.BindSlot(commandSlot(DEVICE_MOUSE_24G));
        device.InitPage();
        const auto wait = [&](const WorkTicket& ticket) {
            loop.runUntil([&] { return ticket.done(); });
            return ticket.result();
        };
        // Before the command interface opens, the write ends with no answer.
        EXPECT_EQ(wait(device.WriteShootBlock()), kResultNoAnswer);  // not open
        ASSERT_EQ(device.Transport().OpenCommandInterface(
                      emu::VirtualBus::commandPath("mouse-receiver"), kModeReceiver),
                  0);
        // With the mouse behind the receiver switched off, the write again ends with no answer and
        // its firmware sees no request at all.
        ASSERT_TRUE(bus.setPower("mouse-receiver", false));
        const emu::Peripheral::Counters before = bus.firmware("mouse")->counters();
        EXPECT_EQ(wait(device.WriteShootBlock()), kResultNoAnswer);
        EXPECT_EQ(bus.firmware("mouse")->counters().requests, before.requests);
    }
    fs::remove_all(root);
}

// The mouse takes its recoil data only as a whole block in order, 56 bytes a report.
TEST(MouseRecoilFirmware, RefusesChunksOutOfStepAndBlocksItCannotHold) {
    FakeClock clock;
    // A block of four default-constructed patterns is enough to exercise the firmware's checks.
    const std::vector<std::uint8_t> block =
        *mouse::recoilBlock(std::array<mouse::RecoilPattern, mouse::kRecoilPatternCount>{});
    // One write-shoot-data request carrying its length and offset; the answer's status byte is
    // returned, 0 when the chunk is taken.
    const auto send = [](emu::Peripheral& fw, std::size_t offset,
                         std::span<const std::uint8_t> data) {
        const report::Report answer = fw.handle(
            report::encodeRequest(report::kWriteShootData, static_cast<std::uint8_t>(data.size()),
                                  static_cast<std::uint16_t>(offset), data));
        return answer[report::kStatus];
    };
    // Sends the bytes in order in chunks of the given size, the last possibly shorter, stopping at
    // the first nonzero status and returning it.
    const auto sendAll = [&](emu::Peripheral& fw, const std::vector<std::uint8_t>& bytes,
                             std::size_t chunk) {
        std::uint8_t status = 0;
        for (std::size_t at = 0; at < bytes.size() && status == 0; at += chunk)
            status = send(fw, at, std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at)));
        return status;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t chunk;
        bool taken;
    };
    // Each variant breaks one header field of an otherwise good block: the first signature byte,
    // the pattern count, or the total length set to 0xFFFF.
    std::vector<std::uint8_t> badSignature = block;
    badSignature[0] = 0;
    std::vector<std::uint8_t> threePatterns = block;
    threePatterns[MacroBlock::kMacroCount] = 3;
    std::vector<std::uint8_t> tooLong = block;
    tooLong[MacroBlock::kTotalLength] = 0xFF;
    tooLong[MacroBlock::kTotalLength + 1] = 0xFF;
    const Case cases[] = {
        {"the whole block in 56-byte chunks", block, 56, true},
        {"24-byte chunks", block, 24, false},
        {"no signature", badSignature, 56, false},
        {"three patterns", threePatterns, 56, false},
        {"longer than the memory", tooLong, 56, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh firmware per case, so no chunk from an earlier case counts, and a copy of its
        // factory area to show that a refused block changes nothing.
        emu::Peripheral fw(emu::mouseFirmware(), clock);
        const std::vector<std::uint8_t> factory = fw.area(Area::ShootData);
        // Taken means every chunk answered 0, and only then is one block counted.
        EXPECT_EQ(sendAll(fw, c.bytes, c.chunk) == 0, c.taken);
        EXPECT_EQ(fw.counters().shootBlocks, c.taken ? 1u : 0u);
        if (!c.taken) {
            EXPECT_EQ(fw.area(Area::ShootData), factory);
        }
    }
    // A chunk that skips ahead is refused and the block can start again from offset 0.
    emu::Peripheral fw(emu::mouseFirmware(), clock);
    // The first chunk is taken; the next, sent at 112, skips the one at 56 and is refused, and a
    // full send from 0 then goes through.
    EXPECT_EQ(send(fw, 0, std::span(block).first(56)), 0);
    EXPECT_EQ(send(fw, 112, std::span(block).subspan(112, 56)), report::kStatusError);
    EXPECT_EQ(sendAll(fw, block, 56), 0);
    EXPECT_EQ(fw.counters().shootBlocks, 1u);
    // A keyboard has no recoil memory.
    emu::Peripheral keyboard(emu::keyboardFirmware(), clock);
    // A keyboard firmware refuses the same request outright.
    EXPECT_EQ(send(keyboard, 0, std::span(block).first(56)), report::kStatusError);
}

}  // namespace
