// The virtual peripherals answer as the devices do and refuse what a device would not take; their
// identities are checked here against the values the hardware presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "device/hid/report_descriptor.h"
#include "emulator/descriptors.h"
#include "emulator/info_block.h"
#include "virtual_fixtures.h"

namespace qm {
namespace {

using emu::Area;
using testing::CommandLink;
using testing::virtualBus;

// Expected answer status for an accepted request.
constexpr std::uint8_t kOk = 0x00;
// Expected answer status for a refused request; it is the protocol's error status, so a refusal is
// told apart from a success only by this byte.
constexpr std::uint8_t kFF = report::kStatusError;

// --- Refusals ------------------------------------------------------------------------------

struct RequestCase {
    // Test name shown by PrintTo and used as the generated test suffix.
    const char* what;
    // Name of the virtual peripheral to open on a fresh bus.
    const char* connection;
    std::uint8_t command;
    std::uint8_t length;
    std::uint16_t offset;
    // The encoded report is cut to this many bytes before it is written, so values below 64 send a
    // short report.
    std::size_t reportSize;  // bytes written, report id included
    // Status byte the answer must carry: kOk or kFF.
    std::uint8_t status;
};

// gtest calls this to print a parameter in failure messages; only the name is printed, not the
// numbers.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.what;
}

class Requests : public ::testing::TestWithParam<RequestCase> {};

// The answer carries the status; a refused request changes no memory.
TEST_P(Requests, AnswerWithTheDeviceStatus) {
    // Each case builds its own bus, so firmware memory never carries over between rows.
    const RequestCase& c = GetParam();
    auto bus = virtualBus({c.connection});
    CommandLink link(*bus, c.connection);
    // The link must open before anything is written; a nonzero result stops the case.
    ASSERT_EQ(link.openResult(), 0);
    // Snapshot taken before the write so a refused request can be shown to leave memory untouched.
    const emu::FirmwareMemory before = bus->firmware(c.connection)->memory();
    // The payload always holds kMaxData bytes whatever the requested length, so a too-long length
    // is judged by the firmware and not cut short here.
    std::vector<std::uint8_t> data(report::kMaxData);
    // Bytes count up from 0xA0 so they are nonzero and mostly distinct; the cast wraps, so i = 96
    // gives 0xA0 + 96 = 0x100, stored as 0x00.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(0xA0 + i);
    // The mouse takes recoil data from its block's header: AA 55, 2920 bytes, four patterns.
    if (c.command == report::kWriteShootData) {
        // The length is stored low byte first: 0x68 + 0x0B * 256 = 2920.
        const std::uint8_t header[] = {0xAA, 0x55, 0x68, 0x0B, 4, 0};
        std::copy(std::begin(header), std::end(header), data.begin());
    }
    // Command, length and offset go into the header; data supplies the payload.
    const report::Report request = report::encodeRequest(c.command, c.length, c.offset, data);

    std::size_t written = 0;
    // Only the first reportSize bytes of the full encoded report are sent; the write itself must
    // succeed even when the device later refuses the content.
    ASSERT_EQ(link.connection().write(std::span(request).first(c.reportSize), 1000, written),
              hid::IoStatus::Ok);
    // The refusal is expected in the answer, not as a failed write.
    const auto answer = link.nextAnswer();

    ASSERT_TRUE(answer);
    // The answer echoes the command byte in every case, refused or not.
    EXPECT_EQ((*answer)[report::kCommand], c.command);
    EXPECT_EQ((*answer)[report::kStatus], c.status);
    // Memory is compared only on refusal, since an accepted write is allowed to change it.
    if (c.status != kOk) {
        EXPECT_EQ(bus->firmware(c.connection)->memory(), before);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Requests, ::testing::Values(
    // Through a receiver: 24 data bytes a report, 56 for the recoil data.
    RequestCase{"ReceiverRefuses56Bytes",       "keyboard-receiver", 0x06, 56, 0,   64, kFF},
    RequestCase{"ReceiverRefuses25Bytes",       "keyboard-receiver", 0x06, 25, 0,   64, kFF},
    RequestCase{"ReceiverTakes24Bytes",         "keyboard-receiver", 0x06, 24, 0,   64, kOk},
    RequestCase{"ReceiverRefusesA25ByteRead",   "mouse-receiver",    0x05, 25, 0,   64, kFF},
    RequestCase{"ReceiverTakesRecoil56",        "mouse-receiver",    0x17, 56, 0,   64, kOk},
    RequestCase{"ReceiverRefusesRecoil57",      "mouse-receiver",    0x17, 57, 0,   64, kFF},
    // On the cable: 56 data bytes, the recoil data included.
    RequestCase{"CableTakes56Bytes",            "keyboard",          0x06, 56, 0,   64, kOk},
    RequestCase{"CableRefuses57Bytes",          "keyboard",          0x06, 57, 0,   64, kFF},
    RequestCase{"CableRefusesARead57",          "mousepad",          0x05, 57, 0,   64, kFF},
    RequestCase{"CableTakesRecoil56",           "mouse",             0x17, 56, 0,   64, kOk},
    RequestCase{"CableRefusesRecoil57",         "mouse",             0x17, 57, 0,   64, kFF},
    // Reports of another size than 64 bytes.
    RequestCase{"CableRefusesA63ByteReport",    "keyboard",          0x05, 1,  0,   63, kFF},
    RequestCase{"CableRefusesAnEightByteReport","mousepad",          0x01, 0,  0,   8,  kFF},
    RequestCase{"HeadsetRefusesA32ByteReport",  "headset",           0x05, 1,  0,   32, kFF},
    RequestCase{"ReceiverRefusesA63ByteReport", "keyboard-receiver", 0x05, 1,  0,   63, kFF},
    // Lengths and offsets beyond the memory addressed.
    RequestCase{"InfoBlockEndsAt34",            "keyboard",          0x03, 11, 24,  64, kFF},
    RequestCase{"InfoBlockLastBytes",           "keyboard",          0x03, 10, 24,  64, kOk},
    RequestCase{"StatusBlockIsSixBytes",        "mouse",             0x1A, 7,  0,   64, kFF},
    RequestCase{"KeyTableEndsWithTheLastKey",   "mouse",             0x07, 3,  30,  64, kFF},
    RequestCase{"ParamsEndWithTheLastSlot",     "mousepad",          0x06, 21, 250, 64, kFF},
    RequestCase{"OffsetFarBeyondTheArea",       "keyboard",          0x15, 1,  0xFFFF, 64, kFF},
    RequestCase{"BeginTakesNoLength",           "keyboard",          0x01, 1,  0,   64, kFF},
    RequestCase{"EndTakesNoOffset",             "mouse",             0x02, 0,  1,   64, kFF},
    RequestCase{"KeyTableOfAHeadsetIsUnknown",  "headset",           0x07, 3,  0,   64, kFF}),
    [](const auto& info) { return std::string(info.param.what); });
// clang-format on

TEST(VirtualStrict, ReportLongerThanTheOutputReportIsNotWritten) {
    // A bus holding only the keyboard, with no other device to absorb the write.
    auto bus = virtualBus({"keyboard"});
    CommandLink link(*bus, "keyboard");
    // One byte longer than a full report, with a valid report id first, so only the length is
    // wrong.
    std::vector<std::uint8_t> longer(report::kSize + 1, 0);
    longer[0] = report::kReportId;
    std::size_t written = 0;
    // Here the write itself fails, unlike a short report, which is written and then refused.
    EXPECT_EQ(link.connection().write(longer, 1000, written), hid::IoStatus::Failed);
    EXPECT_EQ(written, 0u);
    // Zero requests shows the oversized report never reached the firmware.
    EXPECT_EQ(bus->firmware("keyboard")->counters().requests, 0u);
}

// --- Identities ----------------------------------------------------------------------------

struct IdentityCase {
    const char* connection;
    std::uint16_t vendorId;
    std::uint16_t productId;
    const char* commandPath;
    // An empty string marks a device without an event interface; the test checks its first
    // character.
    const char* eventPath;  // "" for none
    // Usage page and usage expected on the collection the command path opens.
    std::uint16_t commandUsagePage;
    std::uint16_t commandUsage;
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.connection;
}

// Parameterised over one IdentityCase per virtual peripheral.
class Identities : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(Identities, PresentTheHardwareIds) {
    const IdentityCase& c = GetParam();
    auto bus = virtualBus({c.connection});
    // Paths are derived from the connection name alone, checked before anything is opened.
    EXPECT_EQ(emu::VirtualBus::commandPath(c.connection), c.commandPath);
    EXPECT_EQ(emu::VirtualBus::eventPath(c.connection), c.eventPath);

    std::unique_ptr<hid::HidConnection> connection;
    hid::InterfaceInfo info;
    // The command path must open with result 0; info then carries the ids, descriptor and
    // collection number.
    ASSERT_EQ(bus->open(c.commandPath, true, true, connection, info), 0);
    EXPECT_EQ(info.vendorId, c.vendorId);
    EXPECT_EQ(info.productId, c.productId);
    std::vector<hid::Collection> collections;
    ASSERT_TRUE(hid::parseReportDescriptor(info.reportDescriptor, collections));
    // The collection number counts from 1, so collection 4 maps to index 3; a value of 0 or below
    // is clamped to the first collection, and at() throws if the descriptor has fewer.
    const hid::Collection& command = collections.at(std::max(info.collection, 1) - 1);
    EXPECT_EQ(command.usagePage, c.commandUsagePage);
    EXPECT_EQ(command.usage, c.commandUsage);
    // The command collection's input report length must equal the fixed report size the protocol
    // uses.
    EXPECT_EQ(static_cast<std::size_t>(command.caps.InputReportByteLength), report::kSize);

    // Devices without an event path skip the second open.
    if (*c.eventPath != '\0') {
        // connection and info are reused, so the command connection is replaced by the event one.
        ASSERT_EQ(bus->open(c.eventPath, true, false, connection, info), 0);
        collections.clear();
        ASSERT_TRUE(hid::parseReportDescriptor(info.reportDescriptor, collections));
        const hid::Collection& event = collections.at(std::max(info.collection, 1) - 1);
        // Every event collection is expected to carry the same usage pair, whatever the device.
        EXPECT_EQ(event.usagePage, 0x000C);
        EXPECT_EQ(event.usage, 0x0001);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Identities, ::testing::Values(
    IdentityCase{"keyboard",          0x320F, 0x5055,
                 "virtual:keyboard#vid_320f&pid_5055&mi_01&col04",
                 "virtual:keyboard#vid_320f&pid_5055&mi_01&col03",          0xFF1C, 0x0092},
    IdentityCase{"keyboard-receiver", 0x320F, 0x5088,
                 "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04",
                 "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col03", 0xFF1C, 0x0092},
    IdentityCase{"keyboard-compact",  0x320F, 0x5055,
                 "virtual:keyboard-compact#vid_320f&pid_5055&mi_01&col04",
                 "virtual:keyboard-compact#vid_320f&pid_5055&mi_01&col03",  0xFF1C, 0x0092},
    IdentityCase{"mouse",             0x320F, 0x50A1,
                 "virtual:mouse#vid_320f&pid_50a1&mi_01&col04",
                 "virtual:mouse#vid_320f&pid_50a1&mi_01&col03",             0xFF1C, 0x0092},
    IdentityCase{"mouse-receiver",    0x320F, 0x50A2,
                 "virtual:mouse-receiver#vid_320f&pid_50a2&mi_01&col04",
                 "virtual:mouse-receiver#vid_320f&pid_50a2&mi_01&col03",    0xFF1C, 0x0092},
    IdentityCase{"mouse-linear",      0x320F, 0x50A1,
                 "virtual:mouse-linear#vid_320f&pid_50a1&mi_01&col04",
                 "virtual:mouse-linear#vid_320f&pid_50a1&mi_01&col03",      0xFF1C, 0x0092},
    IdentityCase{"mousepad",          0x320F, 0x50A3,
                 "virtual:mousepad#vid_320f&pid_50a3&mi_01&col04",
                 "virtual:mousepad#vid_320f&pid_50a3&mi_01&col03",          0xFF1C, 0x0092},
    IdentityCase{"headset",           0x0C76, 0x6533,
                 "virtual:headset#vid_0c76&pid_6533&mi_03", "",             0x000C, 0x0001}),
    [](const auto& info) {
        // gtest names may hold only letters, digits and underscores, so "mouse-receiver" becomes
        // "mouse_receiver".
        std::string name = info.param.connection;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
// clang-format on

// What command 0x03 answers, byte by byte where the host reads it.
TEST(VirtualStrict, InfoBlocksCarryTheKeyCountAndMacroMemory) {
    // Expected info block bytes 4, 5 and 6 for one device.
    struct Row {
        const char* connection;
        std::uint8_t deviceType;
        std::uint8_t keys;
        std::uint8_t macroUnits;
    };
    const Row rows[] = {
        {"keyboard", 1, 122, 32}, {"keyboard-compact", 1, 122, 32},
        {"mouse", 2, 10, 16},     {"mouse-linear", 2, 10, 16},
        {"mousepad", 3, 0, 0},    {"headset", 7, 0, 0},
    };
    // Each row gets its own bus so devices never share state; SCOPED_TRACE names the row in any
    // failure.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.connection);
        auto bus = virtualBus({row.connection});
        CommandLink link(*bus, row.connection);
        // The whole block is read; a shorter read fails before any byte is indexed.
        const auto block = link.readArea(report::kReadDeviceInfo, report::kDeviceInfoSize);
        ASSERT_EQ(block.size(), report::kDeviceInfoSize);
        EXPECT_EQ(block[4], row.deviceType);
        EXPECT_EQ(block[5], row.keys);
        EXPECT_EQ(block[6], row.macroUnits);
    }
}

// The collection count that announced devices are listed by, on the built-in descriptors and on
// malformed ones.
TEST(VirtualStrict, TopLevelCollectionsAreCountedByTheirItems) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> descriptor;
        bool ok;
        int count;
    };
    // Copies a descriptor span into a vector so each Row owns its bytes.
    const auto bytes = [](std::span<const std::uint8_t> d) {
        return std::vector<std::uint8_t>(d.begin(), d.end());
    };
    // Hand-made rows: in the long item, FE 02 10 announces two data bytes, so the A1 01 that
    // follows is skipped and only the second A1 01 ... C0 counts; 26 announces two data bytes but
    // only FF follows; the last row opens two collections and closes one.
    const Row rows[] = {
        {"boot keyboard", bytes(emu::bootKeyboardDescriptor()), true, 1},
        {"boot mouse, a nested collection", bytes(emu::bootMouseDescriptor()), true, 1},
        {"command interface", bytes(emu::commandInterfaceDescriptor()), true, 4},
        {"headset", bytes(emu::headsetDescriptor()), true, 1},
        {"a long item is skipped whole", {0xFE, 0x02, 0x10, 0xA1, 0x01, 0xA1, 0x01, 0xC0}, true, 1},
        {"none", {0x05, 0x01}, true, 0},
        {"truncated item", {0x05, 0x01, 0x26, 0xFF}, false, 0},
        {"truncated long item", {0xA1, 0x01, 0xFE}, false, 0},
        {"end without collection", {0xC0}, false, 0},
        {"collection left open", {0xA1, 0x01, 0xA1, 0x00, 0xC0}, false, 0},
    };
    for (const Row& row : rows) {
        // Starts at -1 so an unset count cannot pass as zero; it is compared only when parsing
        // succeeds.
        int count = -1;
        EXPECT_EQ(emu::countTopLevelCollections(row.descriptor, count), row.ok) << row.what;
        if (row.ok) {
            EXPECT_EQ(count, row.count) << row.what;
        }
    }
}

// --- The compact keyboard ------------------------------------------------------------------

// Its key code table has the keyboard's 122 slots; the 17 keypad keys it lacks read 20 00 00
// and have no LED, every other slot reads as on the full keyboard.
TEST(VirtualStrict, CompactKeyboardReadsEmptyCodesWhereTheKeypadWould) {
    // Both keyboards share one bus so their tables can be read side by side.
    auto bus = virtualBus({"keyboard", "keyboard-compact"});
    CommandLink full(*bus, "keyboard");
    CommandLink compact(*bus, "keyboard-compact");
    // Byte 5 of the info block is the key count, used to size every table read below.
    const std::size_t keys =
        compact.readArea(report::kReadDeviceInfo, report::kDeviceInfoSize).at(5);
    ASSERT_EQ(keys, 122u);
    // Three bytes per key: 122 keys read 366 bytes from each keyboard.
    const auto fullCodes = full.readArea(report::kReadKeyCodeTable, keys * 3);
    const auto codes = compact.readArea(report::kReadKeyCodeTable, keys * 3);
    // One byte per key, 0xFF where the key has no LED.
    const auto leds = compact.readArea(report::kReadKeyByteTable, keys);
    ASSERT_EQ(fullCodes.size(), keys * 3);
    ASSERT_EQ(codes.size(), keys * 3);
    ASSERT_EQ(leds.size(), keys);

    std::size_t empty = 0;
    for (std::size_t k = 0; k < keys; ++k) {
        SCOPED_TRACE(k);
        const std::uint8_t* code = &codes[k * 3];
        const std::uint8_t* was = &fullCodes[k * 3];
        // A slot counts as keypad when the full keyboard has 20 00 followed by 0x53..0x63, a range
        // of exactly 17 values, the count checked after the loop.
        const bool keypad = was[0] == 0x20 && was[1] == 0x00 && was[2] >= 0x53 && was[2] <= 0x63;
        if (keypad) {
            ++empty;
            EXPECT_EQ(code[0], 0x20);
            EXPECT_EQ(code[1], 0x00);
            EXPECT_EQ(code[2], 0x00);
            EXPECT_EQ(leds[k], 0xFF);
        } else {
            // Every other slot must match the full keyboard byte for byte.
            EXPECT_TRUE(std::equal(code, code + 3, was));
        }
    }
    EXPECT_EQ(empty, 17u);
    // Its LEDs are numbered without gaps: one per fitted key that has one.
    std::vector<std::uint8_t> lit;
    // Drops the 0xFF slots, leaving only real LED numbers.
    std::copy_if(leds.begin(), leds.end(), std::back_inserter(lit),
                 [](std::uint8_t led) { return led != 0xFF; });
    // Once sorted, the LED numbers must be 0, 1, 2, ... in turn, which rules out both gaps and
    // duplicates.
    std::sort(lit.begin(), lit.end());
    for (std::size_t i = 0; i < lit.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(lit[i]), i);
    // The LED count the firmware reports must equal the number of fitted LEDs counted in the
    // table.
    EXPECT_EQ(static_cast<std::size_t>(bus->firmware("keyboard-compact")->deviceInfo().ledCount),
              lit.size());
}

// The compact keyboard keeps memory of its own: a write to it leaves the keyboard's unchanged.
TEST(VirtualStrict, CompactKeyboardIsAFirmwareOfItsOwn) {
    auto bus = virtualBus({"keyboard", "keyboard-compact"});
    // Distinct firmware objects, so each keyboard keeps memory of its own.
    ASSERT_NE(bus->firmware("keyboard-compact"), bus->firmware("keyboard"));
    CommandLink compact(*bus, "keyboard-compact");
    const std::uint8_t block[] = {0, 7};
    // A two-byte parameter write at offset 0; the compact keyboard must accept it.
    auto answer = compact.send(report::kWriteParams, 2, 0, block);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[report::kStatus], kOk);
    // The value written shows up in the compact keyboard's setting.
    EXPECT_EQ(bus->firmware("keyboard-compact")->setting(0, 1), 7);
    // The full keyboard does not show the value, so the write did not reach its memory.
    EXPECT_NE(bus->firmware("keyboard")->setting(0, 1), 7);
}

}  // namespace
}  // namespace qm
