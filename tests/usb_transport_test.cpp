/*
 * Tests CUsbTransport against a FakeHid, which records each written report with its path and
 * time-out, records the time-out of each read and answers writes through a settable answerer, and
 * a FakeClock for waits. Rig opens the cable and receiver interfaces, sets the connection mode and
 * marks the transport open. The cases cover the 64-byte request format, splitting transfers into
 * chunks whose size and interface follow the mode, assembling answered reads, matching answers to
 * requests, status codes, refused parameters, a closed transport, the presence query, time-outs,
 * light frames yielding to configuration traffic, and traces.
 */
#include "device/transport/usb_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_hid.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace qm {
namespace {

using qm::testing::Bytes;
using qm::testing::echoAnswer;
using qm::testing::FakeHid;
using qm::testing::WrittenReport;

// Writes are recorded under the path they went to, so the tests tell the two interfaces apart by
// these names.
constexpr const char* kCablePath = "fake:kb#vid_320f&pid_5055&mi_01&col04";
constexpr const char* kReceiverPath = "fake:rx#vid_320f&pid_5056&mi_01&col04";
constexpr int kNoMode = 0;  // device creation that sets no connection mode (mousepad, headset)

// A transport with both interfaces open, attached the way device creation attaches it.
struct Rig {
    // Both interfaces are opened before the mode is chosen; with open false they stay open at the
    // HID level while the transport itself is marked closed.
    explicit Rig(int mode, bool open = true) {
        EXPECT_TRUE(transport.CableInterface().Open(kCablePath, true, true, true, false));
        EXPECT_TRUE(transport.ReceiverInterface().Open(kReceiverPath, true, true, true, false));
        if (mode != kNoMode)
            transport.SetConnectionMode(mode);
        transport.SetOpen(open);
    }
    // Every written report answered with the echo, status on the report at index failAt.
    void answerStatusAt(std::size_t failAt, std::uint8_t status) {
        // i counts written reports from 0 across the whole rig, so failAt picks one report of a
        // multi-chunk transfer; every other report gets status 0.
        hid.setAnswerer([=](const WrittenReport& r, std::size_t i) {
            return std::vector<Bytes>{echoAnswer(r.bytes, i == failAt ? status : 0)};
        });
    }

    FakeHid hid;
    FakeClock clock;
    CUsbTransport transport{hid, clock};
};

// Switches traces on and collects what they write to stderr.
class TraceCapture {
public:
    // Traces are switched on and stderr is captured for the object's lifetime; stop ends both and
    // returns the text, and the destructor stops only if the test did not, so capture never stays
    // on after a failed assertion.
    TraceCapture() {
        setTraceEnabled(true);
        ::testing::internal::CaptureStderr();
    }
    ~TraceCapture() {
        if (m_Capturing)
            stop();
    }
    std::string stop() {
        m_Capturing = false;
        setTraceEnabled(false);
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool m_Capturing = true;
};

// Searching again from one past each hit counts overlapping occurrences as well; a text without
// the word gives 0.
std::size_t countOf(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Data that the write commands send: each byte differs from its neighbours.
const std::vector<std::uint8_t> kPayload = [] {
    // 600 bytes cover the longest payload any case takes (513), and i * 7 + 1 wraps modulo 256, so
    // a chunk copied from the wrong position does not match.
    std::vector<std::uint8_t> bytes(600);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}();
// n is at most the 600 bytes of kPayload.
std::span<const std::uint8_t> payload(std::size_t n) {
    return {kPayload.data(), n};
}

using Call = std::function<int(CUsbTransport&)>;

// --- Report framing and chunking ----------------------------------------------------------------

struct Chunk {
    // The length and offset that the request report for this chunk must carry.
    std::uint8_t length;
    std::uint16_t offset;
};

struct ChunkCase {
    const char* name;
    int mode;
    Call call;
    std::uint8_t command;
    bool writesPayload;  // request data comes from kPayload at the chunk's position
    std::vector<Chunk> chunks;
};

TEST(UsbTransport, SplitsTransfersIntoChunksWithOffsets) {
    // The chunk size is 24 through a receiver and 56 on cable, and each chunk's offset is the base
    // plus the bytes already sent: ReadParams(64) of 55 bytes through a receiver gives 24 at 64,
    // 24 at 88 and 7 at 112. Tables follow SetTableLength, the key byte table a third of it (312 /
    // 3 = 104 = 56 + 48), custom lighting starts at page × 512, and shoot data uses 56 in either
    // mode.
    const ChunkCase cases[] = {
        {"device info on cable: one report",
         kModeCable,
         [](CUsbTransport& t) {
             std::array<std::uint8_t, 34> info{};
             return t.ReadDeviceInfo(info);
         },
         report::kReadDeviceInfo,
         false,
         {{34, 0}}},
        {"device info through a receiver: 24 + 10",
         kModeReceiver,
         [](CUsbTransport& t) {
             std::array<std::uint8_t, 34> info{};
             return t.ReadDeviceInfo(info);
         },
         report::kReadDeviceInfo,
         false,
         {{24, 0}, {10, 24}}},
        {"params read at a base, receiver",
         kModeReceiver,
         [](CUsbTransport& t) {
             std::vector<std::uint8_t> block(55);
             return t.ReadParams(64, block);
         },
         report::kReadParams,
         false,
         {{24, 64}, {24, 88}, {7, 112}}},
        {"params write at a base, cable",
         kModeCable,
         [](CUsbTransport& t) { return t.WriteParams(128, payload(66)); },
         report::kWriteParams,
         true,
         {{56, 128}, {10, 184}}},
        {"the mouse's settings block through a receiver: 24 + 24 + 18",
         kModeReceiver,
         [](CUsbTransport& t) { return t.WriteParams(0, payload(66)); },
         report::kWriteParams,
         true,
         {{24, 0}, {24, 24}, {18, 48}}},
        {"the mouse's read-back of slot 1 on cable: 56 + 15",
         kModeCable,
         [](CUsbTransport& t) {
             std::vector<std::uint8_t> block(71);
             return t.ReadParams(128, block);
         },
         report::kReadParams,
         false,
         {{56, 128}, {15, 184}}},
        {"params write ending at the last 16-bit offset",
         kModeCable,
         [](CUsbTransport& t) { return t.WriteParams(0xFFF0, payload(16)); },
         report::kWriteParams,
         true,
         {{16, 0xFFF0}}},
        {"key code table follows the table length",
         kModeCable,
         [](CUsbTransport& t) {
             t.SetTableLength(60);
             std::vector<std::uint8_t> table(60);
             return t.ReadKeyCodeTable(table);
         },
         report::kReadKeyCodeTable,
         false,
         {{56, 0}, {4, 56}}},
        {"key code table write, bank 0, receiver",
         kModeReceiver,
         [](CUsbTransport& t) {
             t.SetTableLength(60);
             return t.WriteKeyCodeTable(0, payload(60));
         },
         report::kWriteKeyCodeTable,
         true,
         {{24, 0}, {24, 24}, {12, 48}}},
        {"key byte table is a third of a 312-byte table",
         kModeCable,
         [](CUsbTransport& t) {
             t.SetTableLength(312);
             std::vector<std::uint8_t> table(104);
             return t.ReadKeyByteTable(table);
         },
         report::kReadKeyByteTable,
         false,
         {{56, 0}, {48, 56}}},
        {"custom lighting at page x 512",
         kModeReceiver,
         [](CUsbTransport& t) { return t.WriteCustomLighting(1, payload(30)); },
         report::kWriteCustomLighting,
         true,
         {{24, 512}, {6, 536}}},
        {"light frame through a receiver",
         kModeReceiver,
         [](CUsbTransport& t) { return t.SendLightFrame(payload(30)); },
         report::kSendLightFrame,
         true,
         {{24, 0}, {6, 24}}},
        {"macro data on cable",
         kModeCable,
         [](CUsbTransport& t) { return t.WriteMacroData(payload(100)); },
         report::kWriteMacroData,
         true,
         {{56, 0}, {44, 56}}},
        {"no connection mode set: cable with 24-byte chunks",
         kNoMode,
         [](CUsbTransport& t) { return t.WriteMacroData(payload(30)); },
         report::kWriteMacroData,
         true,
         {{24, 0}, {6, 24}}},
        {"shoot data is always in 56-byte chunks",
         kModeReceiver,
         [](CUsbTransport& t) { return t.WriteShootData(payload(100)); },
         report::kWriteShootData,
         true,
         {{56, 0}, {44, 56}}},
        {"an empty write sends nothing",
         kModeCable,
         [](CUsbTransport& t) { return t.WriteMacroData({}); },
         report::kWriteMacroData,
         true,
         {}},
    };
    // Each written report must equal what encodeRequest builds from the command, the chunk's
    // length and offset and, for writes, the kPayload bytes at the running position; reads send no
    // data. With no mode set the cable path is used even though the chunks are 24 bytes.
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.mode);
        EXPECT_EQ(c.call(rig.transport), kResultOk);

        const std::vector<WrittenReport> writes = rig.hid.writes();
        ASSERT_EQ(writes.size(), c.chunks.size());
        std::size_t position = 0;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const Chunk& chunk = c.chunks[i];
            std::span<const std::uint8_t> data;
            if (c.writesPayload)
                data = std::span(kPayload).subspan(position, chunk.length);
            const report::Report expected =
                report::encodeRequest(c.command, chunk.length, chunk.offset, data);
            EXPECT_EQ(writes[i].bytes, Bytes(expected.begin(), expected.end())) << "report " << i;
            EXPECT_EQ(writes[i].path, c.mode == kModeReceiver ? kReceiverPath : kCablePath);
            position += chunk.length;
        }
    }
}

TEST(UsbTransport, SingleReportCommandsSendOneReport) {
    struct Case {
        const char* name;
        Call call;
        report::Report expected;
    };
    // Command bytes: begin config 0x01, end config 0x02, host lighting 0x1C, status read 0x1A; the
    // status read's length is its buffer's size, 6, and its offset the argument.
    const Case cases[] = {
        {"begin config", [](CUsbTransport& t) { return t.BeginConfig(); },
         report::encodeRequest(0x01, 0, 0)},
        {"end config", [](CUsbTransport& t) { return t.EndConfig(); },
         report::encodeRequest(0x02, 0, 0)},
        {"start host lighting", [](CUsbTransport& t) { return t.StartHostLighting(); },
         report::encodeRequest(0x1C, 0, 0)},
        {"status read names its length and offset",
         [](CUsbTransport& t) {
             std::array<std::uint8_t, 6> status{};
             return t.ReadStatus(0x0102, status);
         },
         report::encodeRequest(0x1A, 6, 0x0102)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(kModeReceiver);
        EXPECT_EQ(c.call(rig.transport), kResultOk);
        const std::vector<WrittenReport> writes = rig.hid.writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].bytes, Bytes(c.expected.begin(), c.expected.end()));
    }

    // The documented bytes of begin config.
    Rig rig(kModeCable);
    ASSERT_EQ(rig.transport.BeginConfig(), kResultOk);
    // The whole 64-byte report written out by hand, so this check does not rest on encodeRequest:
    // 0x04 at byte 0, 0x01 at bytes 1 and 3, zeros to the end.
    Bytes begin(64, 0);
    begin[0] = 0x04;
    begin[1] = 0x01;
    begin[3] = 0x01;
    EXPECT_EQ(rig.hid.writes().at(0).bytes, begin);
}

// --- Reads --------------------------------------------------------------------------------------

TEST(UsbTransport, ReadsAssembleTheAnsweredChunks) {
    struct Case {
        const char* name;
        std::function<int(CUsbTransport&, std::vector<std::uint8_t>&)> read;
        std::size_t length;
        std::uint16_t base;
    };
    // Expected lengths: the key byte table of a 90-byte table is 90 / 3 = 30 bytes, and the params
    // read takes 71 bytes from base 200.
    const Case cases[] = {
        {"device info",
         [](CUsbTransport& t, std::vector<std::uint8_t>& out) {
             std::array<std::uint8_t, 34> info{};
             const int result = t.ReadDeviceInfo(info);
             out.assign(info.begin(), info.end());
             return result;
         },
         34, 0},
        {"params",
         [](CUsbTransport& t, std::vector<std::uint8_t>& out) { return t.ReadParams(200, out); },
         71, 200},
        {"key code table",
         [](CUsbTransport& t, std::vector<std::uint8_t>& out) {
             t.SetTableLength(90);
             return t.ReadKeyCodeTable(out);
         },
         90, 0},
        {"key byte table",
         [](CUsbTransport& t, std::vector<std::uint8_t>& out) {
             t.SetTableLength(90);
             return t.ReadKeyByteTable(out);
         },
         30, 0},
    };
    for (int mode : {kModeCable, kModeReceiver}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == kModeCable ? " on cable" : " on receiver"));
            Rig rig(mode);
            // The device answers each byte with its own offset.
            rig.hid.setAnswerer([](const WrittenReport& r, std::size_t) {
                const report::Header h =
                    report::decodeHeader(std::span<const std::uint8_t, 64>(r.bytes));
                Bytes data(h.length);
                for (std::size_t i = 0; i < data.size(); ++i)
                    data[i] = static_cast<std::uint8_t>(h.offset + i);
                return std::vector<Bytes>{echoAnswer(r.bytes, 0, data)};
            });
            std::vector<std::uint8_t> out(c.length, 0xEE);
            ASSERT_EQ(c.read(rig.transport, out), kResultOk);
            ASSERT_EQ(out.size(), c.length);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], static_cast<std::uint8_t>(c.base + i)) << "byte " << i;
        }
    }
}

TEST(UsbTransport, ShortAnswerIsUsedOnlyAsFarAsItWasRead) {
    Rig rig(kModeCable);
    // Ten bytes answering command 0x1A, with data bytes 0xAB and 0xCD at indexes 8 and 9.
    const Bytes shortAnswer = {0x04, 0x00, 0x00, 0x1A, 0x06, 0x00, 0x00, 0x00, 0xAB, 0xCD};
    // A full answer of another exchange comes first; none of its bytes may show through.
    const Bytes otherAnswer(64, 0x77);
    rig.hid.setAnswerer([&](const WrittenReport&, std::size_t) {
        // Each exchange sees the 64-byte answer full of 0x77 first, which does not match the
        // command, and the ten-byte answer second.
        return std::vector<Bytes>{otherAnswer, shortAnswer};
    });

    const std::uint8_t request[] = {0x04, 0x21, 0x00, 0x1A, 0x06};
    std::array<std::uint8_t, 64> response;
    response.fill(0xEE);
    // got and response are prefilled so the checks show both were written: got becomes 10 and
    // every response byte past the answer is zeroed, neither left at 0xEE nor taken from the
    // earlier 0x77 answer.
    std::size_t got = 99;
    EXPECT_EQ(
        rig.transport.Exchange(request, sizeof request, response.data(), response.size(), &got),
        kResultOk);
    EXPECT_EQ(got, shortAnswer.size());
    Bytes expected(64, 0);
    std::copy(shortAnswer.begin(), shortAnswer.end(), expected.begin());
    EXPECT_EQ(Bytes(response.begin(), response.end()), expected);
    // The request went out padded to 64 bytes.
    Bytes padded(64, 0);
    std::copy(std::begin(request), std::end(request), padded.begin());
    EXPECT_EQ(rig.hid.writes().at(0).bytes, padded);

    // The status read takes its data from byte 8 of the answer: 0xAB and 0xCD, then zeros for the
    // four bytes the short answer never carried.
    std::array<std::uint8_t, 6> status;
    status.fill(0xEE);
    EXPECT_EQ(rig.transport.ReadStatus(0, status), kResultOk);
    EXPECT_EQ(status, (std::array<std::uint8_t, 6>{0xAB, 0xCD, 0, 0, 0, 0}));
}

// --- Answers and results ------------------------------------------------------------------------

// A late answer of an earlier chunk of the same command (its offset echoed) is dropped; a device
// that leaves length and offset 0 in its answers is matched by the command alone.
TEST(UsbTransport, AnAnswerForAnotherOffsetIsDropped) {
    // Answers that echo bytes 3-6 of the request they answer.
    const auto echoing = [](const report::Report& request) {
        Bytes answer = echoAnswer(request);
        std::copy(request.begin() + 3, request.begin() + 7, answer.begin() + 3);
        return answer;
    };
    // ReadParams(56) of 10 bytes on cable is one chunk of 10 at offset 56; late repeats the
    // earlier 56-byte chunk at offset 0, so only match fits, and late alone leaves both reads
    // without a usable answer.
    const Bytes late = echoing(report::encodeRequest(0x05, 56, 0));
    const Bytes match = echoing(report::encodeRequest(0x05, 10, 56));
    // bare comes from a request with length and offset 0, so it carries zeros where match carries
    // 10 and 56, and is still accepted on its command.
    const Bytes bare = echoAnswer(report::encodeRequest(0x05, 0, 0));
    struct Case {
        const char* name;
        std::vector<Bytes> answers;
        int result;
    };
    const Case cases[] = {
        {"the late answer, then this one", {late, match}, kResultOk},
        {"the late answer alone", {late}, kResultNoAnswer},
        {"length and offset left 0", {bare}, kResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(kModeCable);
        rig.hid.setAnswerer([&](const WrittenReport&, std::size_t) { return c.answers; });
        std::array<std::uint8_t, 10> data{};
        EXPECT_EQ(rig.transport.ReadParams(56, data), c.result);
    }
}

// An exchange reads at most twice, and readTimeouts counts the reads made. An answer for another
// command, or one too short to hold a command byte, uses up a read; a 0xFE status on an unmatched
// answer is not taken as busy; 0xAA ends the exchange as unreachable after one read through a
// receiver but is skipped on cable; a failed write makes no read.
TEST(UsbTransport, MatchesTheEchoWithinTwoReads) {
    const Bytes echo = echoAnswer(report::encodeRequest(0x01, 0, 0));
    const Bytes other = echoAnswer(report::encodeRequest(0x06, 0, 0));
    const Bytes otherBusy = echoAnswer(report::encodeRequest(0x06, 0, 0), 0xFE);
    const Bytes unreachable = echoAnswer(report::encodeRequest(0xAA, 0, 0));
    const Bytes noCommandByte = {0x04, 0x00, 0x00};

    struct Case {
        const char* name;
        int mode;
        std::vector<Bytes> answers;
        int result;
        std::size_t reads;
        bool writeFails = false;
    };
    const Case cases[] = {
        {"echo at once", kModeCable, {echo}, kResultOk, 1},
        {"another command's answer is skipped", kModeReceiver, {other, echo}, kResultOk, 2},
        {"wrong echo twice: no answer, its status unread",
         kModeCable,
         {other, otherBusy},
         kResultNoAnswer,
         2},
        {"no third read", kModeCable, {other, other, echo}, kResultNoAnswer, 2},
        {"an answer too short for a command byte is skipped",
         kModeCable,
         {noCommandByte, echo},
         kResultOk,
         2},
        {"no answer", kModeReceiver, {}, kResultNoAnswer, 2},
        {"a wrong answer, then none", kModeCable, {other}, kResultNoAnswer, 2},
        {"0xAA through a receiver: unreachable",
         kModeReceiver,
         {unreachable, echo},
         kResultUnreachable,
         1},
        {"0xAA on cable is skipped", kModeCable, {unreachable, echo}, kResultOk, 2},
        {"write fails", kModeCable, {echo}, kResultWriteFailed, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.mode);
        rig.hid.failWrites(c.writeFails);
        rig.hid.setAnswerer([&](const WrittenReport&, std::size_t) { return c.answers; });
        EXPECT_EQ(rig.transport.BeginConfig(), c.result);
        EXPECT_EQ(rig.hid.readTimeouts().size(), c.reads);
    }
}

// 0xFF maps to kResultStatusError, 0xFE to kResultStatusBusy and any other status to success; the
// transfer stops at the report answered with the status, so failAt + 1 reports go out. The
// 200-byte macro write on cable would take four chunks (56 + 56 + 56 + 32) but stops after two.
TEST(UsbTransport, MapsStatusAndAbortsAtTheFailingChunk) {
    struct Case {
        const char* name;
        int mode;
        Call call;
        std::size_t failAt;  // index of the report answered with the status
        std::uint8_t status;
        int result;
        std::size_t reports;
    };
    const Case cases[] = {
        {"status 0xFF", kModeCable, [](CUsbTransport& t) { return t.BeginConfig(); }, 0, 0xFF,
         kResultStatusError, 1},
        {"status 0xFE", kModeCable, [](CUsbTransport& t) { return t.StartHostLighting(); }, 0, 0xFE,
         kResultStatusBusy, 1},
        {"other status values are success", kModeCable,
         [](CUsbTransport& t) { return t.EndConfig(); }, 0, 0xFD, kResultOk, 1},
        {"0xFE on the second macro chunk", kModeCable,
         [](CUsbTransport& t) { return t.WriteMacroData(payload(100)); }, 1, 0xFE,
         kResultStatusBusy, 2},
        {"0xFF stops a longer transfer", kModeCable,
         [](CUsbTransport& t) { return t.WriteMacroData(payload(200)); }, 1, 0xFF,
         kResultStatusError, 2},
        {"0xFE on the third params chunk", kModeReceiver,
         [](CUsbTransport& t) {
             std::vector<std::uint8_t> block(71);
             return t.ReadParams(0, block);
         },
         2, 0xFE, kResultStatusBusy, 3},
        {"light frame", kModeReceiver,
         [](CUsbTransport& t) { return t.SendLightFrame(payload(60)); }, 0, 0xFF,
         kResultStatusError, 1},
        {"shoot data", kModeCable, [](CUsbTransport& t) { return t.WriteShootData(payload(100)); },
         0, 0xFE, kResultStatusBusy, 1},
        {"status read", kModeCable,
         [](CUsbTransport& t) {
             std::array<std::uint8_t, 6> status{};
             return t.ReadStatus(0, status);
         },
         0, 0xFF, kResultStatusError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.mode);
        rig.answerStatusAt(c.failAt, c.status);
        EXPECT_EQ(c.call(rig.transport), c.result);
        EXPECT_EQ(rig.hid.writes().size(), c.reports);
    }
}

// Chunk 1 of the 24 + 10 split is answered busy; every byte of info is still 0xEE, so the first
// chunk's answered data was not copied into it.
TEST(UsbTransport, DeviceInfoIsHandedOverOnlyWhenComplete) {
    Rig rig(kModeReceiver);
    rig.answerStatusAt(1, 0xFE);
    std::array<std::uint8_t, 34> info;
    info.fill(0xEE);
    EXPECT_EQ(rig.transport.ReadDeviceInfo(info), kResultStatusBusy);
    for (std::uint8_t b : info)
        ASSERT_EQ(b, 0xEE);
}

// Limits checked before writing: the key table bank must be 0; buffers need the full table length,
// 512 by default, or a third of it, 170, for the key byte table; a status read fits the 56 data
// bytes of one report; offsets must end by 65536, so page 128 (128 × 512 = 65536), page 127 with
// 513 bytes (65024 + 513 = 65537) and 0xFFF0 + 17 = 65537 all fail; an exchange request may be at
// most 64 bytes.
TEST(UsbTransport, RefusesInvalidParametersBeforeSending) {
    struct Case {
        const char* name;
        Call call;
    };
    const Case cases[] = {
        {"key table bank 1", [](CUsbTransport& t) { return t.WriteKeyCodeTable(1, payload(512)); }},
        {"key table bank -1",
         [](CUsbTransport& t) { return t.WriteKeyCodeTable(-1, payload(512)); }},
        {"key table write buffer shorter than the table",
         [](CUsbTransport& t) { return t.WriteKeyCodeTable(0, payload(511)); }},
        {"key table read buffer shorter than the table",
         [](CUsbTransport& t) {
             std::vector<std::uint8_t> table(511);
             return t.ReadKeyCodeTable(table);
         }},
        {"key byte table buffer shorter than a third of the table",
         [](CUsbTransport& t) {
             std::vector<std::uint8_t> table(169);
             return t.ReadKeyByteTable(table);
         }},
        {"status read longer than one report",
         [](CUsbTransport& t) {
             std::vector<std::uint8_t> status(57);
             return t.ReadStatus(0, status);
         }},
        {"negative lighting page",
         [](CUsbTransport& t) { return t.WriteCustomLighting(-1, payload(3)); }},
        {"lighting page beyond 16-bit offsets",
         [](CUsbTransport& t) { return t.WriteCustomLighting(128, payload(3)); }},
        {"lighting data running past 16-bit offsets",
         [](CUsbTransport& t) { return t.WriteCustomLighting(127, payload(513)); }},
        {"params read running past 16-bit offsets",
         [](CUsbTransport& t) {
             std::vector<std::uint8_t> block(17);
             return t.ReadParams(0xFFF0, block);
         }},
        {"exchange of a request longer than a report",
         [](CUsbTransport& t) {
             std::array<std::uint8_t, 65> request{};
             std::array<std::uint8_t, 64> response{};
             return t.Exchange(request.data(), request.size(), response.data(), response.size(),
                               nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(kModeCable);
        EXPECT_EQ(c.call(rig.transport), kResultInvalidParam);
        EXPECT_TRUE(rig.hid.writes().empty());
    }
}

TEST(UsbTransport, ClosedTransportTouchesNoHardware) {
    // Every buffer here has a valid size, so nothing is refused for its parameters; with the
    // transport marked closed each call, Exchange and ExchangeQuiet included, returns
    // kResultNoAnswer without writing or reading.
    const Call calls[] = {
        [](CUsbTransport& t) { return t.BeginConfig(); },
        [](CUsbTransport& t) { return t.EndConfig(); },
        [](CUsbTransport& t) {
            std::array<std::uint8_t, 34> info{};
            return t.ReadDeviceInfo(info);
        },
        [](CUsbTransport& t) {
            std::vector<std::uint8_t> block(55);
            return t.ReadParams(0, block);
        },
        [](CUsbTransport& t) { return t.WriteParams(0, payload(55)); },
        [](CUsbTransport& t) {
            std::vector<std::uint8_t> table(512);
            return t.ReadKeyCodeTable(table);
        },
        [](CUsbTransport& t) { return t.WriteKeyCodeTable(0, payload(512)); },
        [](CUsbTransport& t) { return t.WriteCustomLighting(0, payload(30)); },
        [](CUsbTransport& t) { return t.SendLightFrame(payload(30)); },
        [](CUsbTransport& t) { return t.WriteMacroData(payload(30)); },
        [](CUsbTransport& t) { return t.WriteShootData(payload(30)); },
        [](CUsbTransport& t) {
            std::array<std::uint8_t, 6> status{};
            return t.ReadStatus(0, status);
        },
        [](CUsbTransport& t) {
            std::vector<std::uint8_t> table(170);
            return t.ReadKeyByteTable(table);
        },
        [](CUsbTransport& t) { return t.StartHostLighting(); },
        [](CUsbTransport& t) {
            std::array<std::uint8_t, 64> request{}, response{};
            return t.Exchange(request.data(), 64, response.data(), 64, nullptr);
        },
        [](CUsbTransport& t) {
            std::array<std::uint8_t, 64> request{}, response{};
            return t.ExchangeQuiet(request.data(), 64, response.data(), 64, nullptr);
        },
    };
    for (int mode : {kModeCable, kModeReceiver}) {
        Rig rig(mode, /*open=*/false);
        for (std::size_t i = 0; i < std::size(calls); ++i)
            EXPECT_EQ(calls[i](rig.transport), kResultNoAnswer) << "call " << i << " mode " << mode;
        // Without a query the peripheral counts as online on cable and offline through a receiver.
        EXPECT_EQ(rig.transport.IsPeripheralOnline(), mode == kModeCable);
        EXPECT_TRUE(rig.hid.writes().empty());
        EXPECT_TRUE(rig.hid.readTimeouts().empty());
    }
}

// --- Peripheral presence ------------------------------------------------------------------------

TEST(UsbTransport, PeripheralOnlineThroughReceiverNeedsByte8Is0xFF) {
    struct Case {
        const char* name;
        bool answers;
        std::uint8_t byte8;
        std::uint8_t status;
        bool online;
    };
    // Through a receiver the presence query is the 0xAA request; the peripheral is online only
    // when the answer's status is neither 0xFE nor 0xFF and its first data byte, byte 8, is 0xFF,
    // and no answer means offline.
    const Case cases[] = {
        {"reachable", true, 0xFF, 0x00, true},
        {"reachable, other success status", true, 0xFF, 0x01, true},
        {"not reachable", true, 0x00, 0x00, false},
        {"status 0xFE", true, 0xFF, 0xFE, false},
        {"status 0xFF", true, 0xFF, 0xFF, false},
        {"no answer", false, 0xFF, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(kModeReceiver);
        rig.hid.setAnswerer([&](const WrittenReport& r, std::size_t) {
            if (!c.answers)
                return std::vector<Bytes>{};
            const std::uint8_t data[] = {c.byte8};
            return std::vector<Bytes>{echoAnswer(r.bytes, c.status, data)};
        });
        EXPECT_EQ(rig.transport.IsPeripheralOnline(), c.online);
        const report::Report query = report::encodeRequest(0xAA, 0, 0);
        ASSERT_EQ(rig.hid.writes().size(), 1u);
        EXPECT_EQ(rig.hid.writes()[0].bytes, Bytes(query.begin(), query.end()));
    }

    Rig cable(kModeCable);
    // On cable the peripheral is online without any query being sent.
    EXPECT_TRUE(cable.transport.IsPeripheralOnline());
    EXPECT_TRUE(cable.hid.writes().empty());
}

// --- Modes, time-outs and settings --------------------------------------------------------------

TEST(UsbTransport, ConnectionModeChoosesInterfaceChunkAndTimeOut) {
    struct Case {
        const char* name;
        int mode;
        Call call;
        const char* path;
        int timeoutMs;
    };
    // Time-outs: cable uses 1000 ms for traced and quiet exchanges alike; a receiver uses 5000 ms
    // for traced ones and 500 ms for a quiet light frame.
    const Case cases[] = {
        {"traced on cable", kModeCable, [](CUsbTransport& t) { return t.BeginConfig(); },
         kCablePath, 1000},
        {"traced through a receiver", kModeReceiver,
         [](CUsbTransport& t) { return t.BeginConfig(); }, kReceiverPath, 5000},
        {"quiet on cable", kModeCable,
         [](CUsbTransport& t) { return t.SendLightFrame(payload(3)); }, kCablePath, 1000},
        {"quiet through a receiver", kModeReceiver,
         [](CUsbTransport& t) { return t.SendLightFrame(payload(3)); }, kReceiverPath, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.mode);
        ASSERT_EQ(c.call(rig.transport), kResultOk);
        const std::vector<WrittenReport> writes = rig.hid.writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].path, c.path);
        EXPECT_EQ(writes[0].timeoutMs, c.timeoutMs);
        // The read counts down from the same time-out.
        const std::vector<int> reads = rig.hid.readTimeouts();
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_LE(reads[0], c.timeoutMs);
    }

    FakeHid hid;
    // Built from the HID alone; before any mode is set it is not in receiver mode and uses 24-byte
    // chunks.
    CUsbTransport fresh{hid};
    EXPECT_FALSE(fresh.IsReceiverMode());
    EXPECT_EQ(fresh.ChunkSize(), 24);
    const struct {
        int mode;
        bool receiver;
        std::uint8_t chunk;
    } modes[] = {{2, true, 24}, {1, false, 56}, {2, true, 24}, {0, false, 56}, {3, false, 56}};
    for (const auto& m : modes) {
        fresh.SetConnectionMode(m.mode);
        EXPECT_EQ(fresh.IsReceiverMode(), m.receiver) << "mode " << m.mode;
        EXPECT_EQ(fresh.ChunkSize(), m.chunk) << "mode " << m.mode;
    }
}

TEST(UsbTransport, TableLengthIsAtMost512) {
    FakeHid hid;
    CUsbTransport transport{hid};
    // The default length is 512; 513 is refused and leaves the previous 312 in place, while 512
    // itself is accepted.
    EXPECT_EQ(transport.TableLength(), 512);
    EXPECT_TRUE(transport.SetTableLength(312));
    EXPECT_FALSE(transport.SetTableLength(513));
    EXPECT_EQ(transport.TableLength(), 312);
    EXPECT_TRUE(transport.SetTableLength(512));
    EXPECT_EQ(transport.TableLength(), 512);
}

TEST(UsbTransport, EndConfigWaitsTenMillisecondsBeforeSending) {
    Rig rig(kModeCable);
    std::vector<Clock::time_point> sentAt;
    rig.hid.setAnswerer([&](const WrittenReport& r, std::size_t) {
        // Each answer records the fake clock's time at the moment its request was written.
        sentAt.push_back(rig.clock.now());
        return std::vector<Bytes>{echoAnswer(r.bytes)};
    });
    const Clock::time_point start = rig.clock.now();
    ASSERT_EQ(rig.transport.BeginConfig(), kResultOk);
    ASSERT_EQ(rig.transport.EndConfig(), kResultOk);
    // The second report is stamped exactly 10 ms after the first, so the wait before end config
    // runs through the injected clock.
    EXPECT_EQ(sentAt,
              (std::vector<Clock::time_point>{start, start + std::chrono::milliseconds(10)}));
}

// --- Lighting frames and configuration traffic -------------------------------------------------

TEST(UsbTransport, LightFrameYieldsToATracedExchange) {
    Rig rig(kModeReceiver);
    // holdWrites keeps the begin-config write blocked inside the fake, so the config thread stays
    // mid-exchange and the transport reports busy while the frame is sent.
    rig.hid.holdWrites();
    int configResult = 0;
    std::thread config([&] { configResult = rig.transport.BeginConfig(); });
    rig.hid.waitForHeldWrite();
    EXPECT_TRUE(rig.transport.IsBusy());

    TraceCapture capture;
    // Not one chunk went: the frame counts as dropped, not sent.
    EXPECT_EQ(rig.transport.SendLightFrame(payload(60)), kResultFrameDropped);
    const std::string traced = capture.stop();
    rig.hid.releaseWrites();
    config.join();

    EXPECT_EQ(configResult, kResultOk);
    // The drop message is traced once per chunk, and the only report that reached the HID is begin
    // config.
    EXPECT_EQ(countOf(traced, "放弃灯光数据"), 3u);  // 24 + 24 + 12, all dropped
    ASSERT_EQ(rig.hid.writes().size(), 1u);
    EXPECT_EQ(rig.hid.writes()[0].bytes[report::kCommand], report::kBeginConfig);

    EXPECT_FALSE(rig.transport.IsBusy());
    // Once the exchange is over the same frame goes out as its three chunks, bringing the writes
    // to 4.
    EXPECT_EQ(rig.transport.SendLightFrame(payload(60)), kResultOk);
    EXPECT_EQ(rig.hid.writes().size(), 4u);
}

// --- Traces -------------------------------------------------------------------------------------

TEST(UsbTransport, TracesReportsOfTracedExchangesAndFailuresWithContext) {
    Rig rig(kModeCable);
    TraceCapture capture;
    ASSERT_EQ(rig.transport.BeginConfig(), kResultOk);
    ASSERT_EQ(rig.transport.SendLightFrame(payload(3)), kResultOk);  // quiet: no trace
    // Reports so far are begin config at index 0 and the light frame at 1, so index 3 is the
    // second chunk of the 100-byte macro write, at offset 56.
    rig.answerStatusAt(3, 0xFE);
    ASSERT_EQ(rig.transport.WriteMacroData(payload(100)), kResultStatusBusy);
    const std::string traced = capture.stop();

    // Each 64-byte report is traced as two lines of 32 hex bytes, and the second half of these
    // reports is all zeros.
    const std::string zeros =
        "00 00 00 00   00 00 00 00   00 00 00 00   00 00 00 00  "
        "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00";
    const std::string begin =
        "quillmark: 命令\n"
        "quillmark: 04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  "
        "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00\n"
        "quillmark: " +
        zeros +
        "\n"
        "quillmark: 返回\n"
        "quillmark: 04 00 00 01   00 00 00 00   00 00 00 00   00 00 00 00  "
        "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00\n"
        "quillmark: " +
        zeros + "\n";
    // The trace must start with the begin-config request under the command marker and its answer
    // under the answer marker, each line carrying the program's prefix.
    EXPECT_EQ(traced.rfind(begin, 0), 0u) << traced;
    EXPECT_EQ(countOf(traced, "命令"), 3u);  // begin config and two macro chunks
    // The failure line names the command byte, the chunk's offset and the result code in
    // parentheses.
    EXPECT_NE(traced.find("transport: command 0x15 failed at offset 56 (-103)"), std::string::npos)
        << traced;
}

}  // namespace
}  // namespace qm
