// quillmark-cli recoil mouse as a user runs it: the four patterns start from the shipped
// defaults, an import takes only a whole pattern and changes nothing otherwise, an export is the
// file byte for byte, and a write sends the four as one block with 0x17 in 56-byte chunks, on the
// cable and through the receiver after its link check, that reaches the mouse's memory.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "device/hid/bus_protocol.h"
#include "emulator/firmware_memory.h"
#include "mouse/recoil_pattern.h"
#include "protocol/command_report.h"

namespace {

namespace fs = std::filesystem;
namespace report = qm::report;
using qm::emu::Area;
using qm::testing::cliPath;
using qm::testing::parse;
using qm::testing::ProgramRun;
using qm::testing::slurp;

// The recoil write as the trace shows it.
struct TracedShoot {
    std::vector<std::size_t> chunks;
    bool inOrder = true;  // each chunk's offset where the one before ended
    std::vector<std::uint8_t> block;
    bool bracketed = false;    // begin before the first chunk, end right after the last
    bool linkChecked = false;  // a link query between begin and the first chunk
};

TracedShoot tracedShoot(const std::string& file) {
    const std::vector<std::vector<std::uint8_t>> sent = qm::testing::sentReports(file);
    TracedShoot shoot;
    std::size_t first = sent.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].size() <= report::kData || sent[i][report::kCommand] != report::kWriteShootData)
            continue;
        first = std::min(first, i);
        last = i;
        const std::size_t offset = sent[i][report::kOffsetLow] | sent[i][report::kOffsetHigh] << 8;
        shoot.inOrder = shoot.inOrder && offset == shoot.block.size();
        const std::size_t length = sent[i][report::kLength];
        shoot.chunks.push_back(length);
        shoot.block.insert(shoot.block.end(), sent[i].begin() + report::kData,
                           sent[i].begin() + report::kData + static_cast<std::ptrdiff_t>(length));
    }
    if (first == sent.size())
        return shoot;
    std::size_t begin = first;
    while (begin > 0 && sent[begin][report::kCommand] != report::kBeginConfig)
        --begin;
    shoot.bracketed = sent[begin][report::kCommand] == report::kBeginConfig &&
                      last + 1 < sent.size() &&
                      sent[last + 1][report::kCommand] == report::kEndConfig;
    for (std::size_t i = begin; i < first; ++i)
        shoot.linkChecked =
            shoot.linkChecked || sent[i][report::kCommand] == report::kIsPeripheralOnline;
    return shoot;
}

class CliRecoil : public qm::testing::CliTest {
protected:
    std::string userFile(int n) const {
        return m_Home + "/Quillmark/mouse/ShootData_" + std::to_string(n) + ".Shoot";
    }
    Json::Value shown(int n) {
        const ProgramRun r = run("recoil mouse show " + std::to_string(n) + " --json");
        EXPECT_EQ(r.status, 0) << r.err;
        return parse(r.out);
    }
    // The mouse's recoil memory as the last run left it.
    std::vector<std::uint8_t> shootMemory() {
        const Json::Value state = parse(slurp(m_Home + "/Quillmark/virtual/mouse.json"));
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(qm::bus::fromHex(
            state[std::string(qm::emu::areaName(Area::ShootData))].asString(), 1 << 20, bytes));
        return bytes;
    }
};

TEST_F(CliRecoil, StartsFromTheDefaultsImportsOnlyWholePatternsAndExportsByteForByte) {
    const ProgramRun listed = run("recoil mouse list --json");
    ASSERT_EQ(listed.status, 0) << listed.err;
    ASSERT_EQ(parse(listed.out).size(), 4u);
    EXPECT_EQ(slurp(userFile(3)),
              slurp(std::string(QM_DATA_DIR) + "/DefaultData/ShootData_3.Shoot"));
    const Json::Value marksman = shown(3)["shots"][0];
    EXPECT_EQ(marksman["y"].asInt(), 12);
    EXPECT_EQ(marksman["pause"].asInt(), 150);

    // Export, edit the copy's first shot (X 3 right, Y 12 up, pause 80), import it as pattern 1.
    const std::string copy = m_Home + "/mine.shoot";
    ASSERT_EQ(run("recoil mouse export 3 " + copy).status, 0);
    EXPECT_EQ(slurp(copy), slurp(userFile(3)));
    Json::Value document = parse(slurp(copy));
    document["Events"][2u]["Button"] = 3;
    document["Events"][3u]["Action"] = "down";
    document["Events"][3u]["Button"] = 12;
    document["Events"][3u]["Delay"] = 80;
    std::ofstream(copy) << document;
    const std::string before = slurp(userFile(1));

    struct Refused {
        const char* what;
        std::string text;
    };
    Json::Value shorter = document;
    shorter["Events"].resize(174);
    const Refused refused[] = {
        {"not JSON", "{\"Events\": ["},
        {"an array", "[]"},
        {"29 shots", Json::FastWriter().write(shorter)},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        std::ofstream(m_Home + "/bad.shoot") << r.text;
        const ProgramRun bad = run("recoil mouse import " + m_Home + "/bad.shoot --pattern 1");
        EXPECT_EQ(bad.status, 1);
        EXPECT_NE(bad.err.find("pattern 1 is unchanged"), std::string::npos) << bad.err;
        EXPECT_EQ(slurp(userFile(1)), before);
    }
    const ProgramRun noTarget = run("recoil mouse import " + copy);
    EXPECT_EQ(noTarget.status, 2);
    EXPECT_NE(noTarget.err.find("--pattern"), std::string::npos);

    const ProgramRun imported = run("recoil mouse import " + copy + " --pattern 1");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(slurp(userFile(1)), slurp(copy));
    const Json::Value shot = shown(1)["shots"][0];
    EXPECT_EQ(shot["x"].asInt(), 3);
    EXPECT_EQ(shot["y"].asInt(), -12);
    EXPECT_EQ(shot["pause"].asInt(), 80);
    // A file named as an export names its pattern.
    const std::string named = m_Home + "/ShootData_2.Shoot";
    fs::copy_file(copy, named);
    ASSERT_EQ(run("recoil mouse import " + named).status, 0);
    EXPECT_EQ(slurp(userFile(2)), slurp(copy));

    EXPECT_EQ(run("recoil mouse show 4").status, 2);
}

TEST_F(CliRecoil, AWriteSendsTheBlockIn56ByteChunksOnBothConnections) {
    ASSERT_EQ(run("recoil mouse list").status, 0);
    Json::Value document = parse(slurp(userFile(0)));
    document["Events"][3u]["Button"] = 77;  // shot 0 pulls down 77
    std::ofstream(userFile(0)) << document;

    struct Case {
        const char* mouse;
        bool linkCheck;
    };
    for (const Case& c : {Case{"mouse", false}, Case{"mouse-receiver", true}}) {
        SCOPED_TRACE(c.mouse);
        const std::string trace = m_Home + "/trace-" + c.mouse;
        const ProgramRun r = run(std::string("--virtual=") + c.mouse +
                                 " recoil mouse write 0 --json --trace-reports " + trace);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(parse(r.out)["shots"][0]["y"].asInt(), 77);
        const TracedShoot shoot = tracedShoot(trace);
        std::vector<std::size_t> chunks(52, 56);
        chunks.push_back(8);  // 2920 bytes
        EXPECT_EQ(shoot.chunks, chunks);
        EXPECT_TRUE(shoot.inOrder);
        EXPECT_TRUE(shoot.bracketed);
        EXPECT_EQ(shoot.linkChecked, c.linkCheck);
        const auto records = qm::decodeMacroBlock(shoot.block);
        ASSERT_TRUE(records);
        ASSERT_EQ(records->size(), 4u);
        EXPECT_EQ((*records)[0][3].button, 77);
        const std::vector<std::uint8_t> memory = shootMemory();
        ASSERT_GE(memory.size(), shoot.block.size());
        EXPECT_TRUE(std::equal(shoot.block.begin(), shoot.block.end(), memory.begin()));
    }

    // Without a mouse the write says so.
    const ProgramRun none = run("--virtual=keyboard recoil mouse write");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("mouse"), std::string::npos) << none.err;
}

}  // namespace
