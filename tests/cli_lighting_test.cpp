// quillmark-cli lighting keyboard as a user runs it: each change reaches the keyboard's memory
// (the settings block, the custom colour pages) and shows in the next process.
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
#include "emulator/peripheral.h"

namespace {

namespace fs = std::filesystem;
using qm::emu::Area;
using qm::testing::cliPath;
using qm::testing::parse;
using qm::testing::ProgramRun;

class CliLighting : public qm::testing::CliTest {
protected:
    // A memory area of the virtual keyboard as the last run left it (factory memory before any
    // change was saved).
    std::vector<std::uint8_t> deviceArea(Area area) {
        std::ifstream in(m_Home + "/Quillmark/virtual/keyboard.json");
        if (!in)
            return qm::emu::keyboardFirmware().factory[area];
        Json::Value root;
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(qm::bus::fromHex(
            parse(text.str())[std::string(qm::emu::areaName(area))].asString(), 1 << 20, bytes));
        return bytes;
    }
};

TEST_F(CliLighting, SetWritesTheBlockAndShowReadsItBack) {
    const ProgramRun set =
        run("--virtual=keyboard lighting keyboard set --mode 3 --brightness 2 --speed 1 --color "
            "0a141e");
    ASSERT_EQ(set.status, 0) << set.err;
    const std::vector<std::uint8_t> block = deviceArea(Area::Params);
    ASSERT_GE(block.size(), 9u);
    const std::vector<std::uint8_t> expected{3, 2, 3};  // mode 3's code, level 2, 4 - speed 1
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 1, block.begin() + 4), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 6, block.begin() + 9),
              (std::vector<std::uint8_t>{0x0a, 0x14, 0x1e}));

    const ProgramRun show = run("--virtual=keyboard --json lighting keyboard show");
    ASSERT_EQ(show.status, 0) << show.err;
    const Json::Value light = parse(show.out);
    EXPECT_EQ(light["mode"].asInt(), 3);
    EXPECT_EQ(light["brightness"].asInt(), 2);
    EXPECT_EQ(light["speed"].asInt(), 1);
    EXPECT_EQ(light["color"].asString(), "0a141e");

    // Mode names as the list shows them, in any case, in the chosen language too.
    ASSERT_EQ(run("--virtual=keyboard lighting keyboard set --mode BREATHING").status, 0);
    EXPECT_EQ(deviceArea(Area::Params)[1], 5);
    const ProgramRun chinese =
        runInLocale("LC_ALL=zh_CN.UTF-8", "--virtual=keyboard lighting keyboard set --mode 静态");
    ASSERT_EQ(chinese.status, 0) << chinese.err;
    EXPECT_EQ(deviceArea(Area::Params)[1], 6);
    EXPECT_EQ(run("--virtual=keyboard lighting keyboard set --mode nothing").status, 2);
    EXPECT_EQ(run("--virtual=keyboard lighting keyboard set --brightness 5").status, 105);
}

TEST_F(CliLighting, AKeyColourPutsTheKeyboardInCustomModeAndWritesTheGroupsPage) {
    const ProgramRun set = run("--virtual=keyboard lighting keyboard keys 2 set 64 ff0000");
    ASSERT_EQ(set.status, 0) << set.err;
    const std::vector<std::uint8_t> block = deviceArea(Area::Params);
    EXPECT_EQ(block[1], 19);  // custom mode
    EXPECT_EQ(block[25], 2);  // group 2

    const ProgramRun show = run("--virtual=keyboard --json lighting keyboard keys 2 show");
    ASSERT_EQ(show.status, 0) << show.err;
    const Json::Value keys = parse(show.out)["keys"];
    EXPECT_EQ(keys[64]["color"].asString(), "ff0000");
    const int led = keys[64]["led"].asInt();
    ASSERT_LT(led, 170);
    const std::vector<std::uint8_t> pages = deviceArea(Area::CustomLighting);
    ASSERT_GE(pages.size(), 1536u);
    const std::size_t at = 1024 + static_cast<std::size_t>(led) * 3;
    EXPECT_EQ(std::vector<std::uint8_t>(pages.begin() + static_cast<std::ptrdiff_t>(at),
                                        pages.begin() + static_cast<std::ptrdiff_t>(at + 3)),
              (std::vector<std::uint8_t>{0xff, 0, 0}));
    // Nothing went to the other groups' pages.
    EXPECT_EQ(std::vector<std::uint8_t>(pages.begin(), pages.begin() + 1024),
              std::vector<std::uint8_t>(1024, 0));

    // Clear leaves the whole page black; a group the page does not offer is refused.
    ASSERT_EQ(run("--virtual=keyboard lighting keyboard keys 2 clear").status, 0);
    const std::vector<std::uint8_t> cleared = deviceArea(Area::CustomLighting);
    EXPECT_EQ(std::vector<std::uint8_t>(cleared.begin() + 1024, cleared.begin() + 1536),
              std::vector<std::uint8_t>(512, 0));
    EXPECT_NE(run("--virtual=keyboard lighting keyboard keys 8 clear").status, 0);
    EXPECT_EQ(run("--virtual=keyboard lighting keyboard keys 2 set 170 ff0000").status, 2);
}

}  // namespace
