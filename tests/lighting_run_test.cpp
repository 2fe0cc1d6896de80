// quillmark-cli lighting run against the virtual keyboard, on a bus whose reports cost no time:
// what the keyboard receives, and the figures printed. A second of a fake clock, which the run
// moves a step at a time once the lighting has caught up, so the figures are those of the rate.
#include <gtest/gtest.h>
#include <json/json.h>

#include <mutex>
#include <set>
#include <sstream>
#include <tuple>

#include "cli/lighting_run.h"
#include "device/hid/report_log.h"
#include "emulator/peripheral.h"
#include "lighting/light_tables.h"
#include "protocol/command_report.h"
#include "protocol/light_frame.h"
#include "protocol/supported_interfaces.h"
#include "virtual_fixtures.h"

namespace {

using namespace qm;

class LightingRun : public ::testing::TestWithParam<const char*> {};

TEST_P(LightingRun, Mode30StreamsTheColourAtTheBrightnessLevelInTheLinksChunks) {
    const std::string connection = GetParam();
    FakeClock clock;
    auto bus = qm::testing::virtualBus({connection}, &clock);
    cli::Context context;
    context.choice.backend = bus.get();
    context.choice.tables = &virtualTables();
    context.json = true;

    std::mutex lock;
    std::set<int> chunks;
    hid::setReportSink([&](bool sent, std::span<const std::uint8_t> r) {
        if (sent && r.size() > report::kLength && r[report::kCommand] == report::kSendLightFrame) {
            std::lock_guard guard(lock);
            chunks.insert(r[report::kLength]);
        }
    });
    cli::LightingRunOptions options;
    options.seconds = 1;
    options.mode = 30;
    options.colour = std::array<std::uint8_t, 3>{0xFF, 0x80, 0x00};
    int status = -1;
    std::string out;
    {
        cli::OutputCapture capture;
        status = cli::runLighting(context, options, clock);
        out = capture.out;
    }
    hid::setReportSink({});
    ASSERT_EQ(status, 0) << out;

    // What the keyboard received: 3 bytes a key, every lit LED the colour at one brightness.
    const emu::Peripheral& keyboard = *bus->firmware("keyboard");
    const std::vector<std::uint8_t> frame = keyboard.lastFrame();
    ASSERT_EQ(frame.size(), keyboard.frameLength());
    std::set<std::tuple<int, int, int>> colours;
    std::size_t lit = 0;
    for (std::size_t at = 0; at + 2 < frame.size(); at += kLightFrameBytesPerLed) {
        if (frame[at] == 0 && frame[at + 1] == 0 && frame[at + 2] == 0)
            continue;
        ++lit;
        colours.insert({frame[at], frame[at + 1], frame[at + 2]});
    }
    EXPECT_GT(lit, frame.size() / kLightFrameBytesPerLed / 2);
    ASSERT_EQ(colours.size(), 1u);
    bool atALevel = false;
    for (int level = 1; level <= 4; ++level) {
        const std::uint8_t b = light::brightnessOf(level);
        atALevel |= *colours.begin() ==
                    std::tuple<int, int, int>{weightedColour(0xFF, b), weightedColour(0x80, b), 0};
    }
    EXPECT_TRUE(atALevel);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(*chunks.rbegin(), connection == "keyboard" ? report::kMaxData : 24u);

    // One object: per device the figures, the ratio beside the bound.
    Json::Value root;
    std::istringstream in(out);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr)) << out;
    ASSERT_TRUE(root["devices"].isArray());
    ASSERT_EQ(root["devices"].size(), 1u);
    const Json::Value& device = root["devices"][0];
    EXPECT_EQ(device["device"].asString(), "keyboard");
    EXPECT_EQ(device["connection"].asString(), connection == "keyboard" ? "cable" : "receiver");
    EXPECT_EQ(device["frameBytes"].asUInt64(), keyboard.frameLength());
    // A frame every period of the link for the second: 100 on the cable, 10 through the receiver.
    const double bound = connection == "keyboard" ? 100 : 10;
    EXPECT_DOUBLE_EQ(device["boundPerSecond"].asDouble(), bound);
    EXPECT_NEAR(device["sent"].asDouble(), bound, 1);
    EXPECT_EQ(device["dropped"].asUInt64(), 0u);
    EXPECT_GE(device["ratio"].asDouble(), 0.99);
}

INSTANTIATE_TEST_SUITE_P(Connections, LightingRun,
                         ::testing::Values("keyboard", "keyboard-receiver"), [](const auto& info) {
                             return std::string(info.param) == "keyboard" ? "Cable" : "Receiver";
                         });

TEST(LightingRunColour, ReadsSixHexDigits) {
    std::array<std::uint8_t, 3> colour{};
    ASSERT_TRUE(cli::parseColour("ff8000", colour));
    EXPECT_EQ(colour, (std::array<std::uint8_t, 3>{0xFF, 0x80, 0x00}));
    ASSERT_TRUE(cli::parseColour("#0A0b0C", colour));
    EXPECT_EQ(colour, (std::array<std::uint8_t, 3>{0x0A, 0x0B, 0x0C}));
    for (const char* bad : {"", "ff80", "ff80000", "gg8000", "ff 800", "-f8000"})
        EXPECT_FALSE(cli::parseColour(bad, colour)) << bad;
}

}  // namespace
