// quillmark-cli lighting mouse and lighting mousepad as a user runs them: a change writes the
// device's whole settings block (66 bytes to the mouse, 21 to the mousepad) with the mode's
// device code, between begin and end, and shows in the next process; refusals send nothing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "protocol/command_report.h"
#include "protocol/mouse_settings_block.h"
#include "protocol/mousepad_settings_block.h"

namespace {

namespace fs = std::filesystem;
namespace report = qm::report;
using qm::testing::cliPath;
using qm::testing::parse;
using qm::testing::ProgramRun;

// The settings write a trace file holds: its chunks, offset and bytes, and whether begin came
// right before and end right after.
struct TracedWrite {
    // Each write report's length byte, in trace order; {56, 10} means two reports carrying 56 and
    // then 10 data bytes.
    std::vector<std::size_t> chunks;
    // Taken from the first write report only, so the offsets of later chunks are not checked.
    std::uint16_t offset = 0;
    // Data bytes of every write report joined in trace order, so its size is the sum of the
    // chunks.
    std::vector<std::uint8_t> block;
    bool bracketed = false;
};

// Keeps only sent reports longer than kData whose command byte is kWriteParams. It joins their
// data and records where the run of writes sits among all sent reports.
TracedWrite tracedWrite(const std::string& file) {
    const std::vector<std::vector<std::uint8_t>> sent = qm::testing::sentReports(file);
    TracedWrite write;
    // first = sent.size() marks that no write has been seen yet; it also makes the bracket check
    // below fail when no write was sent.
    std::size_t first = sent.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // A report no longer than kData has no data byte to copy, so it cannot be a settings
        // chunk.
        if (sent[i].size() <= report::kData || sent[i][report::kCommand] != report::kWriteParams)
            continue;
        // Little-endian offset of the first chunk: low 0x10 and high 0x01 give 0x0110 = 272.
        if (first == sent.size())
            write.offset = static_cast<std::uint16_t>(sent[i][report::kOffsetLow] |
                                                      sent[i][report::kOffsetHigh] << 8);
        first = std::min(first, i);
        last = i;
        // The length byte, not the report's size, decides how many data bytes are appended.
        const std::size_t length = sent[i][report::kLength];
        write.chunks.push_back(length);
        write.block.insert(write.block.end(), sent[i].begin() + report::kData,
                           sent[i].begin() + report::kData + static_cast<std::ptrdiff_t>(length));
    }
    // Short-circuit order keeps the indexes in range: a write must exist and must not be the first
    // report before sent[first - 1] is read, and last + 1 must be in range before it is indexed.
    write.bracketed = first < sent.size() && first > 0 &&
                      sent[first - 1][report::kCommand] == report::kBeginConfig &&
                      last + 1 < sent.size() &&
                      sent[last + 1][report::kCommand] == report::kEndConfig;
    return write;
}

class CliLightingMouse : public qm::testing::CliTest {
protected:
};

// The pad writes one 21-byte block at the active slot's offset, and a second process reads the
// values back.
TEST_F(CliLightingMouse, TheMousepadTakesItsTwentyOneBytesWithTheModesCode) {
    const std::string trace = m_Home + "/trace-mousepad";
    const ProgramRun set =
        run("--virtual=mousepad lighting mousepad set --mode 2 --speed 1 "
            "--color 0a141e --trace-reports " +
            trace);
    ASSERT_EQ(set.status, 0) << set.err;
    const TracedWrite write = tracedWrite(trace);
    // ASSERT so the index reads below stay inside the block.
    ASSERT_EQ(write.block.size(), qm::kMousepadSettingsSize);
    EXPECT_EQ(write.chunks, (std::vector<std::size_t>{21}));
    EXPECT_EQ(write.offset, 0);  // the active slot, 0 on a new pad
    EXPECT_TRUE(write.bracketed);
    EXPECT_EQ(write.block[qm::MousepadBlock::kMode], 2);   // breathing's device code
    // Speed 1 is stored as 4 - 1 = 3.
    EXPECT_EQ(write.block[qm::MousepadBlock::kSpeed], 3);  // counted down from 4
    EXPECT_EQ(std::vector<std::uint8_t>(write.block.begin() + qm::MousepadBlock::kRed,
                                        write.block.begin() + qm::MousepadBlock::kBlue + 1),
              (std::vector<std::uint8_t>{0x0a, 0x14, 0x1e}));

    // The next process reads it back from the pad, by name too.
    const ProgramRun show = run("--virtual=mousepad --json lighting mousepad show");
    ASSERT_EQ(show.status, 0) << show.err;
    const Json::Value light = parse(show.out);
    EXPECT_EQ(light["mode"].asInt(), 2);
    // show reports both the mode as given and its device code, which are equal for mode 2.
    EXPECT_EQ(light["deviceMode"].asInt(), 2);
    EXPECT_EQ(light["deviceSpeed"].asInt(), 1);
    EXPECT_EQ(light["color"].asString(), "0a141e");
    // The single quotes keep the two-word name as one shell argument; on the pad it maps to device
    // code 7.
    ASSERT_EQ(run("--virtual=mousepad lighting mousepad set --mode 'group chase'").status, 0);
    EXPECT_EQ(parse(run("--virtual=mousepad --json lighting mousepad show").out)["deviceMode"], 7);
}

TEST_F(CliLightingMouse, TheMouseTakesItsSixtySixBytes) {
    const std::string trace = m_Home + "/trace-mouse";
    const ProgramRun set =
        run("--virtual=mouse lighting mouse set --mode 5 --brightness 2 "
            "--color 0a141e --trace-reports " +
            trace);
    ASSERT_EQ(set.status, 0) << set.err;
    const TracedWrite write = tracedWrite(trace);
    // Only EXPECT here, so the ASSERT_GE below guards the index reads.
    EXPECT_EQ(write.block.size(), qm::kMouseSettingsWriteSize);
    // The 66-byte block goes out as one 56-byte chunk and then 10.
    EXPECT_EQ(write.chunks, (std::vector<std::size_t>{56, 10}));  // on the cable
    EXPECT_EQ(write.offset, 0);
    EXPECT_TRUE(write.bracketed);
    ASSERT_GE(write.block.size(), qm::MouseBlock::kBlue + 1);
    EXPECT_EQ(write.block[qm::MouseBlock::kMode], 5);  // group chase's device code
    EXPECT_EQ(write.block[qm::MouseBlock::kLight], 2);
    EXPECT_EQ(write.block[qm::MouseBlock::kRed], 0x0a);
    EXPECT_EQ(write.block[qm::MouseBlock::kBlue], 0x1e);

    const ProgramRun show = run("--virtual=mouse --json lighting mouse show");
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(parse(show.out)["mode"].asInt(), 5);
    EXPECT_EQ(parse(show.out)["brightness"].asInt(), 2);
}

TEST_F(CliLightingMouse, RefusalsSendNothing) {
    struct Case {
        const char* args;
        int status;
    };
    // Mousepad argument refusals expect status 2; out-of-range brightness and a five-digit colour
    // expect 105.
    const Case cases[] = {
        {"lighting mousepad set --mode nothing", 2},
        {"lighting mousepad set --mode 9", 2},  // past the mode list
        {"lighting mousepad set", 2},
        {"lighting mouse set --brightness 5", 105},
        {"lighting mouse set --color 12345", 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Every case shares one trace path, so removing it first keeps a previous case's writes
        // from being read as this case's.
        const std::string trace = m_Home + "/trace-refused";
        fs::remove(trace);
        const ProgramRun refused =
            run(std::string("--virtual=mouse,mousepad --trace-reports ") + trace + " " + c.args);
        EXPECT_EQ(refused.status, c.status) << refused.err;
        // Only kWriteParams reports count, so reports of other commands may still appear in the
        // trace.
        EXPECT_TRUE(tracedWrite(trace).chunks.empty());
    }
}

}  // namespace
