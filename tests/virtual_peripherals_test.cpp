/*
 * Exercises the virtual bus end to end: each test builds its own bus, usually through virtualBus
 * with zero-cost reports, opens a CommandLink to a peripheral's command collection, sends encoded
 * requests, and checks both the answer bytes and the firmware state read directly through
 * bus->firmware(). The suites cover answer echoes and range refusals, receivers answering for
 * their peripheral, armed faults, connection teardown and abort, event delivery and queue limits,
 * timing on a fake or real clock, enumerated paths and report descriptors, factory memory,
 * lighting frames, state files, and the name parsers. No state is shared between tests except the
 * file system, which TempDir keys by process id and test name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "device/hid/hid_path.h"
#include "device/hid/report_descriptor.h"
#include "emulator/firmware_state.h"
#include "emulator/headset_lighting.h"
#include "emulator/info_block.h"
#include "protocol/supported_interfaces.h"
#include "virtual_fixtures.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using emu::Area;
using emu::FaultKind;
using hid::IoStatus;
using testing::CommandLink;
using testing::virtualBus;

// Status byte values as they appear in answers: kOk accepted, kFF refused, kFE busy.
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kFF = report::kStatusError;
constexpr std::uint8_t kFE = report::kStatusBusy;

// Rebuilds the 16-bit offset echoed in an answer, low byte first; a low byte of 0xF8 and a high
// byte of 0x01 give 0x1F8, which is 504.
std::uint16_t offsetOf(const report::Report& answer) {
    const int high = answer[report::kOffsetHigh];
    return static_cast<std::uint16_t>(answer[report::kOffsetLow] | high << 8);
}

// Deterministic filler: byte i is seed + 7·i, truncated to 8 bits, so seed 0x30 gives 0x30, 0x37,
// 0x3E and so on. Different seeds give different contents, which lets a test tell which of two
// writes was stored last.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// A fresh folder under the system temporary folder, removed afterwards.
struct TempDir {
    // The name joins the process id and the current test's name, so parallel test processes and
    // different tests never share a folder. Leftovers from an earlier run are removed, and the
    // folder itself is not created here: the test or the bus must create it.
    TempDir() {
        path = fs::temp_directory_path() /
               ("qm-virtual-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
    }
    // Removes the folder and everything the bus wrote into it, so each test starts without state
    // files from another.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// --- Answers -------------------------------------------------------------------------------

struct AnswerCase {
    // Name of the single peripheral plugged in for this case.
    const char* peripheral;
    std::uint8_t command;
    std::uint8_t length;
    std::uint16_t offset;
    // Status byte the answer must carry; length and offset must be echoed whatever the status is.
    std::uint8_t status;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// Each case gets a fresh bus, so no earlier request changes memory or counters. A refused request
// must still echo its command, length and offset, so a host can match the answer to its request.
TEST_P(Answers, EchoCommandLengthOffsetAndStatus) {
    const AnswerCase& c = GetParam();
    auto bus = virtualBus({c.peripheral});
    CommandLink link(*bus, c.peripheral);
    ASSERT_EQ(link.openResult(), 0);

    auto answer = link.send(c.command, c.length, c.offset);

    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[0], report::kReportId);
    EXPECT_EQ((*answer)[report::kCommand], c.command);
    EXPECT_EQ((*answer)[report::kLength], c.length);
    EXPECT_EQ(offsetOf(*answer), c.offset);
    EXPECT_EQ((*answer)[report::kStatus], c.status);
}

// Keyboard: 122 keys (366-byte key table), 4 profiles of 64 bytes, 4096 bytes of macros.
// Mouse: 4 profiles of 128 bytes, 4096 bytes of recoil data.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, Answers, ::testing::Values(
    AnswerCase{"keyboard", 0x01, 0, 0, kOk},
    AnswerCase{"keyboard", 0x02, 0, 0, kOk},
    AnswerCase{"keyboard", 0x03, 34, 0, kOk},
    AnswerCase{"keyboard", 0x03, 10, 24, kOk},
    AnswerCase{"keyboard", 0x03, 10, 25, kFF},   // beyond the 34 bytes
    AnswerCase{"keyboard", 0x05, 55, 192, kOk},
    AnswerCase{"keyboard", 0x05, 57, 0, kFF},    // more than 56 bytes
    AnswerCase{"keyboard", 0x07, 3, 363, kOk},
    AnswerCase{"keyboard", 0x07, 3, 366, kFF},
    AnswerCase{"keyboard", 0x09, 3, 512, kFF},   // bank 1
    AnswerCase{"keyboard", 0x1B, 2, 120, kOk},
    AnswerCase{"keyboard", 0x1A, 6, 0, kOk},
    AnswerCase{"keyboard", 0x1C, 0, 0, kOk},
    AnswerCase{"keyboard", 0x12, 8, 504, kOk},   // a 170-LED frame fits
    AnswerCase{"keyboard", 0x12, 8, 505, kFF},
    AnswerCase{"keyboard", 0x17, 56, 0, kFF},    // no recoil memory
    AnswerCase{"keyboard", 0xAA, 0, 0, kFF},     // a receiver's command
    AnswerCase{"keyboard", 0x42, 0, 0, kFF},     // unknown
    AnswerCase{"mouse", 0x05, 71, 384, kFF},
    AnswerCase{"mouse", 0x05, 56, 440, kOk},
    AnswerCase{"mouse", 0x17, 56, 4040, kFF},    // recoil data comes whole, from its header
    AnswerCase{"mouse", 0x17, 56, 0, kFF},       // no header: zeros
    AnswerCase{"mouse", 0x0B, 3, 0, kFF},        // no custom lighting pages
    AnswerCase{"mousepad", 0x07, 3, 0, kFF},     // no keys
    AnswerCase{"mousepad", 0x12, 45, 0, kOk},
    AnswerCase{"headset", 0x06, 21, 0, kOk},
    AnswerCase{"headset", 0x12, 3, 0, kFF},      // its frames come as output reports
    AnswerCase{"keyboard-receiver", 0xAA, 0, 0, kOk}));
// clang-format on

TEST(VirtualPeripherals, BeginAndEndOpenAndCloseASequence) {
    // Checks that the begin and end commands bracket a configuration sequence, and that a write
    // sent outside one is applied but counted.
    auto bus = virtualBus({"keyboard"});
    CommandLink link(*bus, "keyboard");
    const auto& kb = *bus->firmware("keyboard");
    const std::uint8_t block[] = {1, 2, 3};

    // This write lands at offset 64, which is profile 1 byte 0 when profiles are 64 bytes long.
    link.send(report::kWriteParams, 3, 64, block);  // outside a sequence: taken, but counted
    link.send(report::kBeginConfig);
    EXPECT_TRUE(kb.counters().configOpen);
    link.send(report::kWriteParams, 3, 64, block);
    link.send(report::kEndConfig);

    // Four requests in all: the stray write, begin, the write inside the sequence, and end. That
    // gives one begin, one end and one write outside a sequence.
    const auto counters = kb.counters();
    EXPECT_FALSE(counters.configOpen);
    EXPECT_EQ(counters.begins, 1u);
    EXPECT_EQ(counters.ends, 1u);
    EXPECT_EQ(counters.writesOutsideConfig, 1u);
    EXPECT_EQ(counters.requests, 4u);
    // The block {1, 2, 3} at offset 64 puts 3 in byte 2 of profile 1.
    EXPECT_EQ(kb.setting(1, 2), 3);
}

// Checks that a request with a broken checksum is refused with kFF, leaves memory untouched, and
// bumps badChecksums.
TEST(VirtualPeripherals, BadChecksumIsRefusedAndWritesNothing) {
    auto bus = virtualBus({"keyboard"});
    CommandLink link(*bus, "keyboard");
    const auto before = bus->firmware("keyboard")->area(Area::Params);
    const std::uint8_t data[] = {9, 9, 9};
    report::Report request = report::encodeRequest(report::kWriteParams, 3, 0, data);
    // Flipping the lowest bit of one checksum byte guarantees a mismatch while the payload stays
    // the same.
    request[report::kChecksumLow] ^= 0x01;

    auto answer = link.exchange(request);

    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[report::kCommand], report::kWriteParams);
    EXPECT_EQ((*answer)[report::kStatus], kFF);
    // Compares the whole parameter area byte for byte with the snapshot taken before the request.
    EXPECT_EQ(bus->firmware("keyboard")->area(Area::Params), before);
    EXPECT_EQ(bus->firmware("keyboard")->counters().badChecksums, 1u);

    // The receiver checks before it answers for the peripheral behind it, on or off.
    auto rx = virtualBus({"keyboard-receiver"});
    CommandLink receiver(*rx, "keyboard-receiver");
    for (bool on : {true, false}) {
        rx->setPower("keyboard-receiver", on);
        report::Report online = report::encodeRequest(report::kIsPeripheralOnline, 0, 0);
        // The high checksum byte is corrupted this time, so a check of either byte is covered.
        online[report::kChecksumHigh] ^= 0x01;
        auto refused = receiver.exchange(online);
        ASSERT_TRUE(refused);
        EXPECT_EQ((*refused)[report::kStatus], kFF) << on;
    }
}

// The same 34-byte info block read in one chunk over the cable and in two chunks through the
// receiver must match, and must equal the firmware's own info().
TEST(VirtualPeripherals, InfoBlockThroughTheReceiverInTwoChunksEqualsTheCableRead) {
    auto bus = virtualBus({"keyboard", "keyboard-receiver"});
    CommandLink cable(*bus, "keyboard");
    CommandLink receiver(*bus, "keyboard-receiver");

    const auto whole = cable.readArea(report::kReadDeviceInfo, 34);
    // With chunk 24, readArea sends offset 0 length 24, then offset 24 length 10.
    const auto chunked = receiver.readArea(report::kReadDeviceInfo, 34, 24);

    ASSERT_EQ(whole.size(), 34u);
    EXPECT_EQ(chunked, whole);
    const auto info = bus->firmware("keyboard")->info();
    EXPECT_TRUE(std::equal(info.begin(), info.end(), whole.begin()));
}

// Checks that a write made over the cable is visible through the receiver, with the read spanning
// the two write reports.
TEST(VirtualPeripherals, ParamsWrittenOnTheCableReadBackThroughTheReceiver) {
    auto bus = virtualBus({"mouse", "mouse-receiver"});
    CommandLink cable(*bus, "mouse");
    CommandLink receiver(*bus, "mouse-receiver");
    // 66 bytes is one whole mouse parameter block, more than one report carries, so it is written
    // in two parts.
    const auto block = pattern(66, 0x30);

    // The mouse's 66-byte block of profile 1, at 128, in 56 + 10 bytes.
    ASSERT_EQ((*cable.send(report::kWriteParams, 56, 128, block))[report::kStatus], kOk);
    // The remaining 10 bytes, 56 to 65, go to 128 + 56 = 184.
    ASSERT_EQ(
        (*cable.send(report::kWriteParams, 10, 184, std::span(block).subspan(56)))[report::kStatus],
        kOk);

    std::vector<std::uint8_t> back;
    // Reads back in 24-byte steps: offsets 128, 152 and 176 with lengths 24, 24 and 18. The last
    // one is clipped by the min against 66 − at.
    for (std::uint16_t at = 0; at < 66; at += 24) {
        const auto length = static_cast<std::uint8_t>(std::min(24, 66 - at));
        auto answer = receiver.send(report::kReadParams, length, 128 + at);
        ASSERT_TRUE(answer);
        back.insert(back.end(), answer->begin() + 8, answer->begin() + 8 + length);
    }
    EXPECT_EQ(back, block);
}

// A write command, the memory area it would change, and a length and offset the firmware must
// refuse.
struct OutOfRangeCase {
    const char* peripheral;
    std::uint8_t command;
    Area area;
    std::uint8_t length;
    std::uint16_t offset;
};

class OutOfRange : public ::testing::TestWithParam<OutOfRangeCase> {};

// The data span always holds 56 pattern bytes; the length and offset in the header are what make
// the request invalid.
TEST_P(OutOfRange, WriteIsRefusedAndMemoryUnchanged) {
    const OutOfRangeCase& c = GetParam();
    auto bus = virtualBus({c.peripheral});
    CommandLink link(*bus, c.peripheral);
    // Snapshot taken before the request, so the check below proves the refused write changed no
    // byte.
    const auto before = bus->firmware(c.peripheral)->area(c.area);

    auto answer = link.send(c.command, c.length, c.offset, pattern(56, 1));

    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[report::kStatus], kFF);
    EXPECT_EQ(bus->firmware(c.peripheral)->area(c.area), before);
}

// Keyboard params at 240 + 55 = 295 run past four 64-byte profiles (256 bytes). A length of 57, or
// the mouse's 66, exceeds the 56 data bytes a report holds. Key codes at 360 + 24 = 384 pass the
// 366-byte table. Macro at 4041 + 56 = 4097 and shoot data at 4056 + 56 = 4112 each pass 4096.
INSTANTIATE_TEST_SUITE_P(
    Writes, OutOfRange,
    ::testing::Values(OutOfRangeCase{"keyboard", 0x06, Area::Params, 55, 240},
                      OutOfRangeCase{"keyboard", 0x06, Area::Params, 57, 0},
                      OutOfRangeCase{"keyboard", 0x09, Area::KeyCodes, 24, 360},
                      OutOfRangeCase{"keyboard", 0x15, Area::Macro, 56, 4096 - 55},
                      OutOfRangeCase{"keyboard", 0x0B, Area::CustomLighting, 3, 8 * 512},
                      OutOfRangeCase{"mouse", 0x17, Area::ShootData, 56, 4096 - 40},
                      OutOfRangeCase{"mouse", 0x06, Area::Params, 66, 0},
                      OutOfRangeCase{"headset", 0x06, Area::Params, 21, 250}));

// Macro memory is sized from the info block at 128 bytes per unit; the keyboard's 4096 bytes
// correspond to 32 units.
TEST(VirtualPeripherals, MacroCapacityFollowsTheInfoBlock) {
    auto bus = virtualBus({"keyboard", "mouse"});
    for (const char* name : {"keyboard", "mouse"}) {
        const auto& fw = *bus->firmware(name);
        EXPECT_EQ(fw.area(Area::Macro).size(), fw.deviceInfo().macroUnits * 128u) << name;
    }
}

// --- Receivers -----------------------------------------------------------------------------

TEST(VirtualPeripherals, ReceiverAnswersForAPeripheralThatIsOff) {
    // Checks that a receiver answers on its own when its peripheral is powered off.
    auto bus = virtualBus({"keyboard-receiver"});
    CommandLink link(*bus, "keyboard-receiver");
    // While powered, the online query answers 0xFF in its first data byte.
    EXPECT_EQ((*link.send(report::kIsPeripheralOnline))[report::kData], 0xFF);

    ASSERT_TRUE(bus->setPower("keyboard-receiver", false));
    auto online = link.send(report::kIsPeripheralOnline);
    // A read while the peripheral is off is not forwarded: the receiver answers it with the
    // online-query command instead of an echo, as the expectations below show.
    auto info = link.send(report::kReadDeviceInfo, 24, 0);

    ASSERT_TRUE(online && info);
    EXPECT_EQ((*online)[report::kCommand], report::kIsPeripheralOnline);
    EXPECT_EQ((*online)[report::kData], 0x00);
    EXPECT_EQ((*info)[report::kCommand], report::kIsPeripheralOnline);
    // The keyboard's request counter stays at zero for all three requests, so every answer here
    // came from the receiver.
    EXPECT_EQ(bus->firmware("keyboard")->counters().requests, 0u);  // the receiver answered
}

// --- Faults --------------------------------------------------------------------------------

struct FaultCase {
    // Used by the instantiation's name generator as the suffix of the test name.
    const char* name;
    const char* peripheral;
    FaultKind kind;
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// The fault is armed for the second report: the first is answered as usual, the second (a
// parameter write) meets the fault.
TEST_P(Faults, StrikeOnTheNthReport) {
    // The parameter write at offset 1 targets profile 0 byte 1, which the firmware reads back
    // through setting(0, 1).
    const FaultCase& c = GetParam();
    auto bus = virtualBus({c.peripheral});
    CommandLink link(*bus, c.peripheral);
    const auto& fw = *bus->firmware(c.peripheral);
    const std::uint8_t data[] = {0xAB};
    // Armed with a count of 2, so the fault strikes the second report the peripheral takes after
    // arming.
    ASSERT_TRUE(bus->injectFault(c.peripheral, c.kind, 2));

    auto first = link.send(report::kBeginConfig);
    auto second = link.send(report::kWriteParams, 1, 1, data);

    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[report::kStatus], kOk);
    // Taken before the per-kind checks; it shows whether the struck write reached memory.
    const bool written = fw.setting(0, 1) == 0xAB;
    switch (c.kind) {
        // NoAnswer: the write goes through and is applied, but no answer is readable within the
        // zero time-out.
        case FaultKind::NoAnswer:
            EXPECT_FALSE(second);
            EXPECT_EQ(link.writeStatus(), IoStatus::Ok);
            EXPECT_TRUE(written);  // taken, just not answered
            break;
        // WrongEcho: an answer arrives, but its command byte matches neither the request nor the
        // online query, so it cannot pass for a power-off answer.
        case FaultKind::WrongEcho:
            ASSERT_TRUE(second);
            EXPECT_NE((*second)[report::kCommand], report::kWriteParams);
            EXPECT_NE((*second)[report::kCommand], report::kIsPeripheralOnline);
            break;
        // Status faults echo the right command with the forced status, and the write is dropped.
        case FaultKind::StatusFE:
        case FaultKind::StatusFF:
            ASSERT_TRUE(second);
            EXPECT_EQ((*second)[report::kCommand], report::kWriteParams);
            EXPECT_EQ((*second)[report::kStatus], c.kind == FaultKind::StatusFE ? kFE : kFF);
            EXPECT_FALSE(written);
            break;
        // Unplug: the write itself fails and the peripheral leaves the bus.
        case FaultKind::Unplug:
            EXPECT_FALSE(second);
            EXPECT_EQ(link.writeStatus(), IoStatus::Failed);
            EXPECT_FALSE(bus->isPlugged(c.peripheral));
            EXPECT_FALSE(written);
            break;
        // PowerOff: the receiver answers with the online query, and a follow-up query reports
        // 0x00, meaning off.
        case FaultKind::PowerOff:
            ASSERT_TRUE(second);
            EXPECT_EQ((*second)[report::kCommand], report::kIsPeripheralOnline);
            EXPECT_EQ((*link.send(report::kIsPeripheralOnline))[report::kData], 0x00);
            EXPECT_FALSE(written);
            break;
    }
    // A fault strikes once.
    if (bus->isPlugged(c.peripheral) && c.kind != FaultKind::PowerOff) {
        EXPECT_EQ((*link.send(report::kEndConfig))[report::kStatus], kOk);
    }
}

// The name generator yields test names such as Kinds/Faults.StrikeOnTheNthReport/StatusFE.
INSTANTIATE_TEST_SUITE_P(Kinds, Faults,
                         ::testing::Values(FaultCase{"NoAnswer", "keyboard", FaultKind::NoAnswer},
                                           FaultCase{"WrongEcho", "keyboard", FaultKind::WrongEcho},
                                           FaultCase{"StatusFE", "keyboard", FaultKind::StatusFE},
                                           FaultCase{"StatusFF", "keyboard", FaultKind::StatusFF},
                                           FaultCase{"Unplug", "mouse", FaultKind::Unplug},
                                           FaultCase{"PowerOff", "mouse-receiver",
                                                     FaultKind::PowerOff}),
                         [](const auto& info) { return std::string(info.param.name); });

// injectFault refuses in three cases: a power-off on a peripheral with no receiver, a count of 0
// (counting starts at 1), and a peripheral name the bus does not know.
TEST(VirtualPeripherals, PowerOffFaultNeedsAReceiver) {
    auto bus = virtualBus({"keyboard"});
    EXPECT_FALSE(bus->injectFault("keyboard", FaultKind::PowerOff));
    EXPECT_FALSE(bus->injectFault("keyboard", FaultKind::NoAnswer, 0));
    EXPECT_FALSE(bus->injectFault("trackball", FaultKind::NoAnswer));
}

// A fault that has not struck yet is dropped by a disarm: the next reports are answered.
TEST(VirtualPeripherals, DisarmDropsOnlyTheFaultsStillArmed) {
    // Checks that disarming drops only the faults that have not struck yet.
    auto bus = virtualBus({"keyboard"});
    CommandLink link(*bus, "keyboard");
    ASSERT_EQ(link.openResult(), 0);
    // Two faults are armed: a busy status on report 1 and no answer on report 3.
    ASSERT_TRUE(bus->injectFault("keyboard", FaultKind::StatusFE, 1));
    ASSERT_TRUE(bus->injectFault("keyboard", FaultKind::NoAnswer, 3));
    auto first = link.send(report::kBeginConfig);
    ASSERT_TRUE(first.has_value());
    // The first report meets the busy fault.
    EXPECT_EQ((*first)[report::kStatus], report::kStatusBusy);
    // The return value counts the faults dropped: only the no-answer one, since the busy fault has
    // already struck.
    EXPECT_EQ(bus->disarmFaults("keyboard"), 1);  // the no-answer one, not struck yet
    // Three more requests are all answered, including the one that would have been report 3.
    for (int i = 0; i < 3; ++i) {
        auto answer = link.send(report::kBeginConfig);
        ASSERT_TRUE(answer.has_value()) << i;
        EXPECT_EQ((*answer)[report::kStatus], 0) << i;
    }
    // With nothing left armed the count is 0, and an unknown peripheral also gives 0 rather than
    // an error.
    EXPECT_EQ(bus->disarmFaults("keyboard"), 0);
    EXPECT_EQ(bus->disarmFaults("trackball"), 0);
}

// --- Presence and I/O ----------------------------------------------------------------------

TEST(VirtualPeripherals, UnplugFailsEveryConnectionAndReleasesABlockedReader) {
    // Checks that unplugging fails every open connection and wakes a reader that is blocked.
    auto bus = virtualBus({"keyboard"});
    CommandLink link(*bus, "keyboard");
    const std::string eventPath = emu::VirtualBus::eventPath("keyboard");
    std::unique_ptr<hid::HidConnection> events;
    hid::InterfaceInfo info;
    // Opens the event collection for reading only (read true, write false).
    ASSERT_EQ(bus->open(eventPath, true, false, events, info), 0);

    IoStatus blocked = IoStatus::Ok;
    // Reads with a time-out of −1 and waits until something releases it. If unplug did not, the
    // join below would hang.
    std::thread reader([&] {
        report::Report buffer{};
        std::size_t got = 0;
        blocked = events->read(buffer, -1, got);
    });
    ASSERT_TRUE(bus->unplug("keyboard"));
    reader.join();

    EXPECT_EQ(blocked, IoStatus::Failed);
    // The command link opened before the unplug now fails at the write, so no answer is read.
    EXPECT_FALSE(link.send(report::kBeginConfig));
    EXPECT_EQ(link.writeStatus(), IoStatus::Failed);
    EXPECT_FALSE(bus->exists(eventPath));
    EXPECT_FALSE(bus->exists(emu::VirtualBus::commandPath("keyboard")));
    std::unique_ptr<hid::HidConnection> again;
    // Reopening a removed path returns ENOENT, the errno-style code the backend uses.
    EXPECT_EQ(bus->open(eventPath, true, false, again, info), ENOENT);
}

// Checks that abort releases a blocked reader and that later operations on the connection also
// return Aborted.
TEST(VirtualPeripherals, AbortReleasesAReaderAndSticks) {
    auto bus = virtualBus({"mousepad"});
    CommandLink link(*bus, "mousepad");
    IoStatus blocked = IoStatus::Ok;
    std::thread reader([&] {
        report::Report buffer{};
        std::size_t got = 0;
        blocked = link.connection().read(buffer, -1, got);
    });
    // May run before the reader has started its read; the test still holds because abort sticks to
    // the connection and the read then returns Aborted at once.
    link.connection().abort();
    reader.join();

    EXPECT_EQ(blocked, IoStatus::Aborted);
    std::size_t written = 0;
    const auto request = report::encodeRequest(report::kBeginConfig, 0, 0);
    EXPECT_EQ(link.connection().write(request, 0, written), IoStatus::Aborted);
}

// Checks that an emitted event reaches a reader of the event collection, and that a peripheral
// without one refuses to emit.
TEST(VirtualPeripherals, EventsReachEveryReaderOfTheInterface) {
    auto bus = virtualBus({"mouse"});
    std::unique_ptr<hid::HidConnection> events;
    hid::InterfaceInfo info;
    ASSERT_EQ(bus->open(emu::VirtualBus::eventPath("mouse"), true, false, events, info), 0);
    // The event collection of this interface is collection 3.
    EXPECT_EQ(info.collection, 3);

    // The code 0x0401 arrives as report id 3 followed by the code low byte first: 3, 0x01, 0x04.
    ASSERT_TRUE(bus->emitEvent("mouse", 0x0401));
    report::Report buffer{};
    std::size_t got = 0;
    ASSERT_EQ(events->read(buffer, 0, got), IoStatus::Ok);
    EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + got),
              (std::vector<std::uint8_t>{3, 0x01, 0x04}));
    // The headset has no event collection, so the emit is refused.
    EXPECT_FALSE(bus->emitEvent("headset", 0x0401));  // no event collection
}

// An event reader blocks on the event collection while commands go to the command collection of
// the same interface; it sees the answers too (the host filters by collection) and then the event.
TEST(VirtualPeripherals, EventReaderAndCommandsRunAtOnce) {
    // Checks that a reader blocked on events and a burst of commands can run at the same time on
    // one interface.
    auto bus = virtualBus({"keyboard"});
    CommandLink link(*bus, "keyboard");
    std::unique_ptr<hid::HidConnection> events;
    hid::InterfaceInfo info;
    ASSERT_EQ(bus->open(emu::VirtualBus::eventPath("keyboard"), true, false, events, info), 0);

    std::uint16_t code = 0;
    std::thread reader([&] {
        report::Report buffer{};
        std::size_t got = 0;
        // Answers (report id 4) arrive on the same interface; only report id 3 is taken as the
        // event. If a read fails, the thread ends with code still 0.
        while (events->read(buffer, -1, got) == IoStatus::Ok) {
            if (buffer[0] != 3)
                continue;
            // The event code, low byte first.
            code = static_cast<std::uint16_t>(buffer[1] | buffer[2] << 8);
            return;
        }
    });
    int answered = 0;
    // 100 reads of 55 bytes each; a read counts only if it returns all 55 bytes, so a stolen or
    // lost answer shows up as a shortfall.
    for (int i = 0; i < 100; ++i)
        answered += link.readArea(report::kReadParams, 55).size() == 55;
    // Emitted only after all the commands, so the reader must get through every answer first. The
    // join waits until it has the event.
    bus->emitEvent("keyboard", 0x1023);
    reader.join();

    EXPECT_EQ(answered, 100);
    EXPECT_EQ(code, 0x1023);
}

// Checks that an event queue that overflows drops the oldest reports and keeps the newest.
TEST(VirtualPeripherals, AReaderThatFallsBehindKeepsTheNewestReports) {
    auto bus = virtualBus({"keyboard"});
    std::unique_ptr<hid::HidConnection> events;
    hid::InterfaceInfo info;
    ASSERT_EQ(bus->open(emu::VirtualBus::eventPath("keyboard"), true, false, events, info), 0);
    // 70 events are queued before any read.
    for (std::uint16_t code = 0; code < 70; ++code)
        bus->emitEvent("keyboard", code);

    std::vector<std::uint16_t> codes;
    report::Report buffer{};
    std::size_t got = 0;
    // A zero time-out drains the queue without waiting and stops at the first empty read.
    while (events->read(buffer, 0, got) == IoStatus::Ok)
        codes.push_back(static_cast<std::uint16_t>(buffer[1] | buffer[2] << 8));

    // The queue holds 64 reports, so the 6 oldest (codes 0 to 5) were dropped, leaving 6 to 69.
    ASSERT_EQ(codes.size(), 64u);
    EXPECT_EQ(codes.front(), 6);
    EXPECT_EQ(codes.back(), 69);
}

// Checks that the timing model is charged on the bus's fake clock, with no thread driving that
// clock.
TEST(VirtualPeripherals, EachReportCostsTheTimingModelOnTheBusClock) {
    FakeClock clock;
    emu::VirtualBus::Options options;
    options.clock = &clock;
    // The two parts of the model are 1 ms each, so one request and its answer cost 2 ms in all.
    options.timing = {std::chrono::microseconds(1000), std::chrono::microseconds(1000)};
    emu::VirtualBus bus(options);
    bus.plug("keyboard");
    CommandLink link(bus, "keyboard");
    const auto start = clock.now();

    // With nothing queued and a time-out of 0, the clock does not move.
    EXPECT_FALSE(link.nextAnswer(0));  // nothing yet, and nothing waits
    auto answer = link.exchange(report::encodeRequest(report::kBeginConfig, 0, 0), 5);

    ASSERT_TRUE(answer);
    EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(2));
    // The 250 ms time-out is charged on the fake clock, giving 2 + 250 = 252 ms.
    EXPECT_FALSE(link.nextAnswer(250));  // a time-out on an empty queue moves the fake clock
    EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(252));
}

// Checks that options left at their defaults use the real clock and a timing that still answers
// within 1 s.
TEST(VirtualPeripherals, DefaultTimingWorksOnTheRealClock) {
    emu::VirtualBus bus({});
    bus.plug("headset");
    CommandLink link(bus, "headset");

    auto answer = link.exchange(report::encodeRequest(report::kReadStatus, 6, 0), 1000);

    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[report::kData], 100);  // battery level
    // Only one answer was produced, so a short wait finds nothing more.
    EXPECT_FALSE(link.nextAnswer(5));
}

// --- Identity ------------------------------------------------------------------------------

TEST(VirtualPeripherals, EnumerateListsTheDefaultSet) {
    // Checks that an empty list selects the default set and that enumeration lists every interface
    // path in a fixed order.
    std::vector<std::string> names;
    std::string error;
    // An empty list parses to the default set: keyboard, mouse, mousepad and headset, with no
    // receivers, as the expected paths show.
    ASSERT_TRUE(emu::parsePeripheralList("", names, error));
    emu::VirtualBus bus({});
    for (const auto& name : names)
        bus.plug(name);

    std::vector<std::string> paths;
    ASSERT_TRUE(bus.enumerate(paths));

    // Paths are ordered by peripheral, then interface, then collection. The mousepad has no
    // interface 00 and the headset has only interface 03, which has no collection number.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "virtual:keyboard#vid_320f&pid_5055&mi_00",
                         "virtual:keyboard#vid_320f&pid_5055&mi_01&col01",
                         "virtual:keyboard#vid_320f&pid_5055&mi_01&col02",
                         "virtual:keyboard#vid_320f&pid_5055&mi_01&col03",
                         "virtual:keyboard#vid_320f&pid_5055&mi_01&col04",
                         "virtual:mouse#vid_320f&pid_50a1&mi_00",
                         "virtual:mouse#vid_320f&pid_50a1&mi_01&col01",
                         "virtual:mouse#vid_320f&pid_50a1&mi_01&col02",
                         "virtual:mouse#vid_320f&pid_50a1&mi_01&col03",
                         "virtual:mouse#vid_320f&pid_50a1&mi_01&col04",
                         "virtual:mousepad#vid_320f&pid_50a3&mi_01&col01",
                         "virtual:mousepad#vid_320f&pid_50a3&mi_01&col02",
                         "virtual:mousepad#vid_320f&pid_50a3&mi_01&col03",
                         "virtual:mousepad#vid_320f&pid_50a3&mi_01&col04",
                         "virtual:headset#vid_0c76&pid_6533&mi_03",
                     }));
    // The command link path is collection 4 of interface 01.
    EXPECT_EQ(emu::VirtualBus::commandPath("keyboard"),
              "virtual:keyboard#vid_320f&pid_5055&mi_01&col04");
}

// Every row of the virtual supported-interface table is present, and its collection parses
// with the row's usage page and usage: 64-byte reports on the command collection, one 16-bit
// array input on the event collection.
TEST(VirtualPeripherals, EveryTableRowOpensAsTheCollectionItNames) {
    // All six peripherals are plugged in, so every row of the table has an interface to find.
    auto bus = virtualBus(
        {"keyboard", "keyboard-receiver", "mouse", "mouse-receiver", "mousepad", "headset"});
    std::vector<std::string> paths;
    bus->enumerate(paths);
    // Maps each device kind in the table to the node prefix of its virtual path.
    const std::map<std::uint16_t, std::string> nodes = {
        {DEVICE_KEYBOARD, "virtual:keyboard"}, {DEVICE_KEYBOARD_24G, "virtual:keyboard-receiver"},
        {DEVICE_MOUSE, "virtual:mouse"},       {DEVICE_MOUSE_24G, "virtual:mouse-receiver"},
        {DEVICE_MOUSEPAD, "virtual:mousepad"}, {DEVICE_HEADSET, "virtual:headset"}};

    for (const UsbInterfaceRecord& row : virtualTables().Interfaces) {
        // Built the same way enumerate names its paths, so it must appear verbatim in the listing.
        const std::string path = makeInterfacePath(nodes.at(row.Kind), row.VendorId, row.ProductId,
                                                   row.InterfaceNumber, row.CollectionNumber);
        SCOPED_TRACE(path);
        ASSERT_NE(std::find(paths.begin(), paths.end(), path), paths.end());
        std::unique_ptr<hid::HidConnection> connection;
        hid::InterfaceInfo info;
        ASSERT_EQ(bus->open(path, true, true, connection, info), 0);
        EXPECT_EQ(info.collection, row.CollectionNumber);
        std::vector<hid::Collection> collections;
        ASSERT_TRUE(hid::parseReportDescriptor(info.reportDescriptor, collections));
        // Collection numbers start at 1; an interface without collections reports 0, and max maps
        // it to the first parsed collection.
        const hid::Collection& c = collections.at(std::max(info.collection, 1) - 1);
        EXPECT_EQ(c.usagePage, row.UsagePage);
        EXPECT_EQ(c.usage, row.Usage);
        // Command collections carry 64-byte input reports, take output of at least 64 bytes, and
        // own report id 4.
        if (row.Role == ROLE_COMMAND) {
            EXPECT_EQ(c.caps.InputReportByteLength, 64);
            EXPECT_GE(c.caps.OutputReportByteLength, 64);
            EXPECT_TRUE(c.ownsInputReport(report::kReportId));
        } else {
            // Event collections hold exactly one value or button capability and 3-byte input
            // reports: id 3 followed by the 16-bit code.
            ASSERT_EQ(c.valueCaps[0].size() + c.buttonCaps[0].size(), 1u);
            EXPECT_TRUE(c.ownsInputReport(3));
            EXPECT_EQ(c.caps.InputReportByteLength, 3);
        }
    }
}

// Checks that every enumerated interface opens even without read or write access and that its
// descriptor parses.
TEST(VirtualPeripherals, EveryInterfaceDescriptorParses) {
    auto bus = virtualBus({"keyboard", "mouse", "mousepad", "headset"});
    std::vector<std::string> paths;
    bus->enumerate(paths);
    for (const std::string& path : paths) {
        std::unique_ptr<hid::HidConnection> connection;
        hid::InterfaceInfo info;
        ASSERT_EQ(bus->open(path, false, false, connection, info), 0) << path;
        std::vector<hid::Collection> collections;
        EXPECT_TRUE(hid::parseReportDescriptor(info.reportDescriptor, collections)) << path;
        // Paths without a collection number describe a single top-level collection; the others
        // belong to an interface with four collections, col01 to col04.
        EXPECT_EQ(collections.size(), info.collection == 0 ? 1u : 4u) << path;
    }
}

// --- Factory memory ------------------------------------------------------------------------

TEST(VirtualPeripherals, KeyboardKeyTableHoldsEveryCodeOnceOutOfPictureOrder) {
    // No peripheral is plugged in; firmware("keyboard") is still served, and only the factory
    // memory is inspected.
    auto bus = virtualBus({});
    const auto& kb = *bus->firmware("keyboard");
    const auto codes = kb.area(Area::KeyCodes);
    const std::size_t keys = kb.deviceInfo().keyCount;
    // Three bytes per key: 122 keys give 366 bytes, which stays within 512, the size of bank 0.
    ASSERT_EQ(codes.size(), keys * 3);
    ASSERT_LE(codes.size(), 512u);
    // The key code is the three bytes read high byte first, as a 24-bit number.
    auto code = [&](std::size_t k) {
        return codes[3 * k] << 16 | codes[3 * k + 1] << 8 | codes[3 * k + 2];
    };
    std::set<int> distinct;
    for (std::size_t k = 0; k < keys; ++k)
        distinct.insert(code(k));
    // A set as large as the key count means no code appears twice.
    EXPECT_EQ(distinct.size(), keys);
    EXPECT_EQ(distinct.count(0x200000), 0u);  // no empty key

    // Keys of the picture in position order: Esc, F1, `, Tab, Caps Lock, Left Shift, Left Ctrl,
    // GM, FN, M5. Their device keys come in another order.
    const int pictureOrder[] = {0x200029, 0x20003A, 0x200035, 0x20002B, 0x200039,
                                0x200200, 0x200100, 0xA01B00, 0xA00100, 0xD0A205};
    std::vector<std::size_t> deviceKeys;
    // Linear search for the key-table index of each picture key. A missing code fails the test and
    // prints the code in hex.
    for (int wanted : pictureOrder) {
        std::size_t k = 0;
        while (k < keys && code(k) != wanted)
            ++k;
        ASSERT_LT(k, keys) << std::hex << wanted;
        deviceKeys.push_back(k);
    }
    // The indices are not ascending, so the device's key order differs from the picture's.
    EXPECT_FALSE(std::is_sorted(deviceKeys.begin(), deviceKeys.end()));

    // Every LED index is a frame position or 255 (no LED); some keys have none.
    const auto leds = kb.area(Area::KeyBytes);
    ASSERT_EQ(leds.size(), keys);
    EXPECT_TRUE(std::all_of(leds.begin(), leds.end(),
                            [&](std::uint8_t led) { return led == 255 || led < keys; }));
    EXPECT_NE(std::count(leds.begin(), leds.end(), 255), 0);
}

// Checks the mouse's resolution scale: 48 steps up to 5000, then 200 per step.
TEST(VirtualPeripherals, MouseStepScaleTopsOutAt26000) {
    auto bus = virtualBus({});
    const emu::DeviceInfo info = bus->firmware("mouse")->deviceInfo();
    ASSERT_EQ(info.sensorId, 0x3325);
    // The resolution after the first 48 steps of info.step each, counted from lowestResolution.
    const int knee = 48 * info.step + info.lowestResolution;
    EXPECT_EQ(knee, 5000);  // where the second slope of 200 per step starts
    // For this to reach 26000, the highest step must be 48 + (26000 − 5000) / 200 = 153.
    EXPECT_EQ(knee + (info.highestStep - 48) * 200, 26000);
    EXPECT_GE(info.keyCount, 8);
    EXPECT_LE(info.keyCount, 11);
}

// --- Lighting ------------------------------------------------------------------------------

struct FrameCase {
    // Name of the peripheral receiving the host lighting frames.
    const char* peripheral;
    // Bytes actually sent per frame; the keyboard case sends 510 bytes for 170 LEDs.
    std::size_t frameBytes;  // 0: the device's own frame length
    // Data bytes per request; the last chunk of a frame is clipped to what remains.
    std::size_t chunk;
};

class LightFrames : public ::testing::TestWithParam<FrameCase> {};

// Checks that a frame completes exactly when a chunk covers its last byte, and that frames, times
// and content are recorded.
TEST_P(LightFrames, CompleteWithTheChunkThatCoversTheLastByte) {
    const FrameCase& c = GetParam();
    FakeClock clock;
    auto bus = virtualBus({c.peripheral}, &clock);
    CommandLink link(*bus, c.peripheral);
    const auto& fw = *bus->firmware(c.peripheral);
    // When more bytes are sent than frameLength, the extra chunks must still be accepted but
    // complete no frame.
    const std::size_t size = c.frameBytes != 0 ? c.frameBytes : fw.frameLength();
    std::vector<Clock::time_point> sent;

    // Sent once; both frames must reuse this single start.
    link.send(report::kStartHostLighting);
    for (std::uint8_t seed : {5, 9}) {
        const auto frame = pattern(size, seed);
        for (std::size_t at = 0; at < size; at += c.chunk) {
            const auto length = static_cast<std::uint8_t>(std::min(c.chunk, size - at));
            auto answer = link.send(report::kSendLightFrame, length, static_cast<std::uint16_t>(at),
                                    std::span(frame).subspan(at, length));
            ASSERT_EQ((*answer)[report::kStatus], kOk);
            // The chunk whose range covers byte frameLength − 1 completes the frame. For a
            // 100-byte frame sent in 56-byte chunks, that is the chunk at 56, which covers bytes
            // 56 to 111.
            if (at < fw.frameLength() && at + length >= fw.frameLength())
                sent.push_back(clock.now());
        }
        // Advances 10 ms between frames, so the two recorded completion times differ.
        clock.advance(std::chrono::milliseconds(10));
    }

    EXPECT_EQ(fw.counters().hostLightingStarts, 1u);
    EXPECT_EQ(fw.frameCount(), 2u);
    EXPECT_EQ(fw.frameTimes(), sent);
    const auto last = pattern(size, 9);
    // Only the first frameLength bytes of the second pattern are kept as the last frame.
    EXPECT_EQ(fw.lastFrame(), std::vector(last.begin(), last.begin() + fw.frameLength()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LightFrames,
                         ::testing::Values(FrameCase{"keyboard-receiver", 0, 24},
                                           FrameCase{"keyboard", 170 * 3, 56},
                                           FrameCase{"mouse", 0, 56},
                                           FrameCase{"mousepad", 0, 24}));

// Checks that the headset builds one lighting frame from twelve output reports.
TEST(VirtualPeripherals, HeadsetFrameArrivesAsTwelveOutputReports) {
    auto bus = virtualBus({"headset"});
    std::unique_ptr<hid::HidConnection> connection;
    hid::InterfaceInfo info;
    // Opened for writing only; the headset takes frames as output reports, not as commands.
    ASSERT_EQ(bus->open(emu::VirtualBus::commandPath("headset"), false, true, connection, info), 0);
    // LED i has red i, green 100 + i, blue 200 + i.
    std::vector<std::uint8_t> expected(emu::kHeadsetFrameLength);
    for (std::size_t i = 0; i < emu::kHeadsetLedCount; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            expected[3 * i + c] = static_cast<std::uint8_t>(100 * c + i);

    // 3 channels × 2 groups × 2 halves make 12 reports. Byte 2 selects the channel, plus 3 for the
    // upper half. Data starts at byte 4: the lower half carries LEDs 0 to 6 and the upper half
    // LEDs 7 to 12. Both groups send the same bytes here.
    for (std::uint8_t channel = 0; channel < 3; ++channel) {
        for (std::uint8_t group : {0x22, 0x44}) {
            for (bool upper : {false, true}) {
                std::array<std::uint8_t, 17> out{
                    0xFF, group, static_cast<std::uint8_t>(0xAA + channel + (upper ? 3 : 0))};
                const std::size_t first = upper ? 7 : 0;
                for (std::size_t i = 0; i < (upper ? 6u : 7u); ++i)
                    out[4 + i] = expected[3 * (first + i) + channel];
                std::size_t written = 0;
                ASSERT_EQ(connection->write(out, 100, written), IoStatus::Ok);
            }
        }
    }

    // Exactly one frame results from all twelve reports.
    EXPECT_EQ(bus->firmware("headset")->frameCount(), 1u);
    EXPECT_EQ(bus->firmware("headset")->lastFrame(), expected);
}

// --- Device-side changes and persistence ---------------------------------------------------

TEST(VirtualPeripherals, ProfileSwitchedOnTheDeviceReadsBack) {
    // Checks that a profile switch and a setting changed on the device itself are seen by a host
    // read.
    auto bus = virtualBus({"mousepad"});
    CommandLink link(*bus, "mousepad");
    auto& pad = *bus->firmware("mousepad");

    ASSERT_TRUE(pad.setActiveProfile(2));
    ASSERT_TRUE(pad.setSetting(2, 1, 7));
    // Profiles run from 0 to 3, so 4 is refused.
    EXPECT_FALSE(pad.setActiveProfile(4));

    // Byte 0 of the parameter area reads back the active profile.
    EXPECT_EQ((*link.send(report::kReadParams, 1, 0))[report::kData], 2);
    // Profile 2 starts at 2 × 64 = 128; byte 1 of it is the second data byte of a 2-byte read.
    EXPECT_EQ((*link.send(report::kReadParams, 2, 2 * 64))[report::kData + 1], 7);
}

// Checks that memory survives to a new bus through the state folder, and that resetState removes
// the file and restores the factory memory.
TEST(VirtualPeripherals, MemoryPersistsAcrossBusesAndResetRestoresTheFactory) {
    TempDir dir;
    const auto macro = pattern(56, 0x40);
    {
        // The bus lives only in this block; the file is checked after the bus is destroyed.
        auto bus = virtualBus({"keyboard"}, nullptr, dir.path.string());
        CommandLink link(*bus, "keyboard");
        // 56 macro bytes at offset 112.
        ASSERT_EQ((*link.send(report::kWriteMacroData, 56, 112, macro))[report::kStatus], kOk);
    }
    ASSERT_TRUE(fs::exists(dir.path / "keyboard.json"));

    // A second bus on the same folder loads the state file.
    auto bus = virtualBus({"keyboard"}, nullptr, dir.path.string());
    const auto stored = bus->firmware("keyboard")->area(Area::Macro);
    EXPECT_TRUE(std::equal(macro.begin(), macro.end(), stored.begin() + 112));

    // After a reset the state file is gone and the memory equals the factory copy.
    ASSERT_TRUE(bus->resetState());
    EXPECT_FALSE(fs::exists(dir.path / "keyboard.json"));
    EXPECT_EQ(bus->firmware("keyboard")->memory(), bus->firmware("keyboard")->factoryMemory());
}

// Checks that a state file the bus cannot use is kept aside, byte for byte, and that the bus
// starts from factory memory.
TEST(VirtualPeripherals, UnparsableStateIsKeptAsideForFactoryMemory) {
    TempDir dir;
    fs::create_directories(dir.path);
    // One text is malformed JSON; the other is valid JSON whose params hold only 2 bytes.
    for (const char* text : {"{ not json", R"({"firmware": "keyboard", "params": "00ff"})"}) {
        SCOPED_TRACE(text);
        std::ofstream(dir.path / "keyboard.json") << text;
        // Clears the aside copy from the previous iteration, so the check below sees only this
        // text's result.
        fs::remove(dir.path / "keyboard.json.bad");

        emu::VirtualBus::Options options;
        options.stateDir = dir.path.string();
        // Built directly with nothing plugged in; the state is loaded when the bus is constructed.
        auto bus = std::make_unique<emu::VirtualBus>(options);

        EXPECT_EQ(bus->firmware("keyboard")->memory(), bus->firmware("keyboard")->factoryMemory());
        EXPECT_TRUE(fs::exists(dir.path / "keyboard.json.bad"));
        std::ifstream aside(dir.path / "keyboard.json.bad");
        // The aside file keeps the original text unchanged.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), text);
    }
}

// Checks that state-file areas encode as lowercase hex and decode from hex or from number arrays,
// but only when they match the factory size.
TEST(VirtualPeripherals, StateFileAreasAreHexOrNumbersOfTheFactorySize) {
    emu::FirmwareMemory factory;
    // A two-area factory: 3 bytes of params and 2 bytes of status.
    factory[Area::Params] = {0, 0, 0};
    factory[Area::Status] = {100, 0};
    const emu::FirmwareMemory changed = [&] {
        emu::FirmwareMemory memory = factory;
        memory[Area::Params] = {1, 0xAB, 0xFF};
        return memory;
    }();

    // Encodes the changed memory; params come out as lowercase hex, two digits per byte.
    Json::Value root = emu::encodeFirmwareState("mousepad", changed);
    EXPECT_EQ(root["params"].asString(), "01abff");
    // Areas that are not in the memory are not written at all.
    EXPECT_FALSE(root.isMember("keyCodes"));  // no such memory
    emu::FirmwareMemory memory;
    EXPECT_TRUE(emu::decodeFirmwareState(root, factory, memory));
    EXPECT_EQ(memory, changed);

    // Params given as an array of numbers are accepted too.
    Json::Value numbers(Json::objectValue);
    for (int b : {1, 0xAB, 0xFF})
        numbers["params"].append(b);
    EXPECT_TRUE(emu::decodeFirmwareState(numbers, factory, memory));
    // Missing areas are taken from the factory, so status keeps 100, 0.
    EXPECT_EQ(memory, changed);  // the status block was absent: factory bytes

    // Refused: too short (2 bytes), a character that is not hex, and too long (4 bytes).
    for (const char* bad : {"01ab", "01abfg", "01abff00"}) {
        Json::Value wrong(Json::objectValue);
        wrong["params"] = bad;
        EXPECT_FALSE(emu::decodeFirmwareState(wrong, factory, memory)) << bad;
    }
    // 256 does not fit in a byte, so the array is refused.
    numbers["params"][1] = 256;
    EXPECT_FALSE(emu::decodeFirmwareState(numbers, factory, memory));
}

// Checks the byte layout of the info block and that decoding it gives back the same values.
TEST(VirtualPeripherals, InfoBlockLaysOutTheStepScaleLittleEndian) {
    emu::DeviceInfo info;
    info.keyCount = 10;
    info.macroUnits = 16;
    info.sensorId = 0x3325;
    info.step = 100;
    info.highestStep = 153;
    info.lowestResolution = 200;
    info.modelName = "M1";

    const emu::InfoBlock block = emu::encodeDeviceInfo(info);

    // Key count in byte 5, macro units in byte 6.
    EXPECT_EQ(block[5], 10);
    EXPECT_EQ(block[6], 16);
    // From byte 9 the sensor id comes low byte first (0x3325 as 0x25, 0x33), followed by the step
    // and scale fields in the order shown.
    const std::uint8_t scale[] = {0x25, 0x33, 100, 153, 0, 200, 0};
    EXPECT_TRUE(std::equal(std::begin(scale), std::end(scale), block.begin() + 9));
    // Decoding the encoded block gives back the same info.
    EXPECT_EQ(emu::decodeDeviceInfo(block), info);
}

// --- Selection helpers ---------------------------------------------------------------------

TEST(VirtualPeripherals, PeripheralListsAndFaultNamesParse) {
    // Checks the peripheral-list and fault-name parsers, including what happens on unknown names.
    std::vector<std::string> names;
    std::string error;
    // Spaces after commas are accepted.
    EXPECT_TRUE(emu::parsePeripheralList("keyboard-receiver, mouse", names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"keyboard-receiver", "mouse"}));
    // An unknown name fails the whole list, and the error text names it.
    EXPECT_FALSE(emu::parsePeripheralList("keyboard,trackball", names, error));
    EXPECT_NE(error.find("trackball"), std::string::npos);

    // Each command-line fault name paired with the kind it must parse to.
    const std::pair<const char*, FaultKind> faults[] = {
        {"no-answer", FaultKind::NoAnswer}, {"wrong-echo", FaultKind::WrongEcho},
        {"status-fe", FaultKind::StatusFE}, {"status-ff", FaultKind::StatusFF},
        {"unplug", FaultKind::Unplug},      {"power-off", FaultKind::PowerOff}};
    for (const auto& [text, expected] : faults) {
        FaultKind kind{};
        EXPECT_TRUE(emu::parseFaultKind(text, kind)) << text;
        EXPECT_EQ(kind, expected) << text;
    }
    FaultKind kind{};
    // An unknown fault name is refused.
    EXPECT_FALSE(emu::parseFaultKind("explode", kind));
}

}  // namespace
}  // namespace qm
