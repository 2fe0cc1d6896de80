// quillmark-cli dpi mouse and settings mouse as a user runs them: each change writes the whole
// settings block to the mouse's active slot (in 24-byte chunks through the receiver, after the
// link check), reaches its memory and shows in the next process; refusals change nothing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "device/hid/bus_protocol.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "protocol/command_report.h"
#include "protocol/mouse_settings_block.h"

namespace {

namespace fs = std::filesystem;
namespace report = qm::report;
using qm::emu::Area;
using qm::testing::cliPath;
using qm::testing::parse;
using qm::testing::ProgramRun;

// A settings write as the trace shows it: its chunks and the commands around them.
struct TracedWrite {
    std::vector<std::size_t> chunks;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> block;
    bool linkCheckedBefore = false;  // a link query since the last read
    bool bracketed = false;          // begin right before, end right after
};

TracedWrite tracedWrite(const std::string& file) {
    const std::vector<std::vector<std::uint8_t>> sent = qm::testing::sentReports(file);
    TracedWrite write;
    std::size_t first = sent.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].size() <= report::kData || sent[i][report::kCommand] != report::kWriteParams)
            continue;
        const std::uint16_t offset = static_cast<std::uint16_t>(sent[i][report::kOffsetLow] |
                                                                sent[i][report::kOffsetHigh] << 8);
        if (first == sent.size()) {
            first = i;
            write.offset = offset;
        }
        last = i;
        const std::size_t length = sent[i][report::kLength];
        write.chunks.push_back(length);
        write.block.insert(write.block.end(), sent[i].begin() + report::kData,
                           sent[i].begin() + report::kData + static_cast<std::ptrdiff_t>(length));
    }
    if (first == sent.size())
        return write;
    write.bracketed = first > 0 && sent[first - 1][report::kCommand] == report::kBeginConfig &&
                      last + 1 < sent.size() &&
                      sent[last + 1][report::kCommand] == report::kEndConfig;
    for (std::size_t i = first; i-- > 0 && sent[i][report::kCommand] != report::kReadParams;)
        write.linkCheckedBefore =
            write.linkCheckedBefore || sent[i][report::kCommand] == report::kIsPeripheralOnline;
    return write;
}

class CliDpi : public qm::testing::CliTest {
protected:
    std::string stateFile() const { return m_Home + "/Quillmark/virtual/mouse.json"; }
    Json::Value state() {
        std::ifstream in(stateFile());
        std::stringstream text;
        text << in.rdbuf();
        return parse(text.str());
    }
    // The mouse's settings memory as the last run left it (factory memory before any save).
    std::vector<std::uint8_t> params() {
        if (!fs::exists(stateFile()))
            return qm::emu::mouseFirmware().factory[Area::Params];
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(qm::bus::fromHex(
            state()[std::string(qm::emu::areaName(Area::Params))].asString(), 1 << 20, bytes));
        return bytes;
    }
    // The mouse switched to another on-board slot while the host was away.
    void setActiveSlot(std::uint8_t slot) {
        std::vector<std::uint8_t> bytes = params();
        bytes[0] = slot;
        Json::Value root = state();
        root[std::string(qm::emu::areaName(Area::Params))] = qm::bus::toHex(bytes);
        std::ofstream(stateFile()) << root;
    }
    Json::Value shown() {
        const ProgramRun r = run("--virtual=mouse dpi mouse show --json");
        EXPECT_EQ(r.status, 0) << r.err;
        return parse(r.out);
    }
};

std::size_t stageByte(int stage, std::size_t field) {
    return qm::MouseBlock::kStages + static_cast<std::size_t>(stage) * qm::MouseStageRecord::kSize +
           field;
}

TEST_F(CliDpi, ASetWritesTheWholeBlockAtTheActiveSlotOnBothConnections) {
    struct Case {
        const char* mouse;
        std::uint8_t slot;  // the mouse's active slot when the command runs
        std::vector<std::size_t> chunks;
        bool linkCheck;
    };
    // The receiver's run finds the mouse switched to slot 2 while the host was away.
    const Case cases[] = {{"mouse", 0, {56, 10}, false}, {"mouse-receiver", 2, {24, 24, 18}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouse);
        if (c.slot != 0)
            setActiveSlot(c.slot);
        const std::vector<std::uint8_t> before = params();
        const std::string trace = m_Home + "/trace-" + c.mouse;
        // 5400 cpi lies above the two-slope sensor's knee (step 48 = 5000 cpi): step 50.
        const ProgramRun r = run(std::string("--virtual=") + c.mouse +
                                 " dpi mouse set 2 5400 --trace-reports " + trace);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const TracedWrite write = tracedWrite(trace);
        EXPECT_EQ(write.chunks, c.chunks);
        ASSERT_EQ(write.block.size(), qm::kMouseSettingsWriteSize);
        EXPECT_EQ(write.offset, c.slot * qm::kMouseSlotStride);
        EXPECT_EQ(write.block[qm::MouseBlock::kFirstByte], c.slot);
        EXPECT_EQ(write.block[stageByte(2, qm::MouseStageRecord::kDpiX)], 50);
        EXPECT_EQ(write.block[qm::MouseBlock::kFlag], 1);
        EXPECT_TRUE(write.bracketed);
        EXPECT_EQ(write.linkCheckedBefore, c.linkCheck);

        const std::vector<std::uint8_t> memory = params();
        EXPECT_EQ(memory[0], c.slot) << "the active slot changed";
        EXPECT_EQ(memory[c.slot * qm::kMouseSlotStride + stageByte(2, qm::MouseStageRecord::kDpiX)],
                  50);
        if (c.slot != 0) {
            EXPECT_TRUE(
                std::equal(before.begin(), before.begin() + qm::kMouseSlotStride, memory.begin()))
                << "slot 0 was written";
        }
        const Json::Value stage = shown()["stages"][2];
        EXPECT_EQ(stage["cpi"].asUInt(), 5400u);
        EXPECT_EQ(stage["step"].asUInt(), 50u);
    }
}

TEST_F(CliDpi, ChangesReachTheMouseAndRefusalsChangeNothing) {
    struct Case {
        const char* args;
        int status;
        std::size_t byte;  // in the active slot's block
        int value;         // -1: only the status is checked
    };
    const Case cases[] = {
        {"dpi mouse active 3", 0, qm::MouseBlock::kActiveStage, 3},
        {"dpi mouse enable 4 off", 0, stageByte(4, qm::MouseStageRecord::kEnabled), 0},
        {"dpi mouse color 0 12ab34", 0, stageByte(0, qm::MouseStageRecord::kGreen), 0xAB},
        {"settings mouse set PollingRate 1", 0, qm::MouseBlock::kReportRate, 1},
        // Refused: the active stage stays in the cycle, a stage out of it cannot be active, no
        // stage 5, a resolution beyond the sensor.
        {"dpi mouse enable 3 off", 1, 0, -1},
        {"dpi mouse active 4", 1, 0, -1},
        {"dpi mouse active 5", 1, 0, -1},
        {"dpi mouse set 1 30000", 1, 0, -1},
        {"dpi mouse set 1 100", 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::vector<std::uint8_t> before = params();
        const ProgramRun r = run(std::string("--virtual=mouse ") + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(params(), before);
            continue;
        }
        EXPECT_EQ(params()[c.byte], c.value);
    }
    const Json::Value stages = shown();
    EXPECT_EQ(stages["activeStage"].asInt(), 3);
    EXPECT_FALSE(stages["stages"][4]["enabled"].asBool());
    EXPECT_EQ(stages["stages"][0]["color"].asString(), "12ab34");
}

}  // namespace
