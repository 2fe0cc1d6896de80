// Host lighting frames: LED order and the keyboard's position map, alpha weighting, lengths.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "device/transport/usb_transport.h"
#include "fake_hid.h"
#include "platform/clock.h"
#include "protocol/command_report.h"
#include "protocol/light_frame.h"

namespace {

using namespace qm;

TEST(LightFrame, WeightsEachColourByItsAlpha) {
    struct Case {
        std::uint8_t value, alpha, expected;
    };
    const Case cases[] = {{255, 255, 254}, {255, 0, 0}, {200, 128, 100}, {0, 255, 0}, {1, 255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(weightedColour(c.value, c.alpha), c.expected)
            << int{c.value} << " " << int{c.alpha};
}

TEST(LightFrame, LedOrderFrame) {
    const std::vector<LedColour> leds{{255, 128, 0, 255}, {10, 20, 30, 0}, {100, 200, 50, 128}};
    LightFrame frame;
    frame.fill(0xAA);
    EXPECT_EQ(encodeLedFrame(leds, frame), 9u);
    const std::array<std::uint8_t, 10> expected{254, 127, 0, 0, 0, 0, 50, 100, 25, 0};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin()));
    // Fifteen LEDs send 45 bytes; a frame holds 170 LEDs at most.
    EXPECT_EQ(encodeLedFrame(std::vector<LedColour>(15), frame), 45u);
    EXPECT_EQ(encodeLedFrame(std::vector<LedColour>(200, {1, 1, 1, 255}), frame), 510u);
}

TEST(LightFrame, KeyboardFramePlacesPositionsAtTheirLeds) {
    std::vector<LedColour> positions(170);
    std::vector<std::uint8_t> ledMap(170, 255);
    positions[0] = {255, 0, 0, 255};     // Esc at LED 3
    positions[1] = {0, 255, 0, 128};     // F1 at LED 0
    positions[2] = {0, 0, 255, 255};     // F2 has no LED
    positions[3] = {9, 9, 9, 255};       // F3 maps beyond what a frame holds: no LED
    positions[4] = {200, 100, 50, 255};  // F4 at LED 169, the last a frame holds
    ledMap[0] = 3;
    ledMap[1] = 0;
    ledMap[3] = 200;
    ledMap[4] = 169;

    LightFrame frame;
    EXPECT_EQ(encodeKeyboardFrame(positions, ledMap, 104, frame), 312u);  // 3 x the key count
    const std::array<std::uint8_t, 12> head{0, 127, 0, 0, 0, 0, 0, 0, 0, 254, 0, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), frame.begin()));
    EXPECT_EQ(frame[507], 199);
    EXPECT_EQ(frame[508], 99);
    EXPECT_EQ(frame[509], 49);
    // Only the mapped LEDs are lit.
    int lit = 0;
    for (std::uint8_t b : frame)
        lit += b != 0;
    EXPECT_EQ(lit, 5);
}

TEST(LightFrame, KeyboardFrameLengthHasATop) {
    const std::vector<LedColour> positions(170);
    const std::vector<std::uint8_t> ledMap(170, 255);
    LightFrame frame;
    EXPECT_EQ(encodeKeyboardFrame(positions, ledMap, 0, frame), 0u);
    EXPECT_EQ(encodeKeyboardFrame(positions, ledMap, 170, frame), 510u);
    // A key count the information block should not hold still fits the frame.
    EXPECT_EQ(encodeKeyboardFrame(positions, ledMap, 255, frame), 510u);
}

// The transport sends the frame's length in chunks of 56 bytes on the cable and 24 through the
// receiver, each at its offset.
TEST(LightFrame, GoesOutInChunksOfTheConnection) {
    std::vector<LedColour> positions(170);
    std::vector<std::uint8_t> ledMap(170, 255);
    for (std::size_t p = 0; p < 104; ++p) {
        positions[p] = {static_cast<std::uint8_t>(p), 255, 0, 255};
        ledMap[p] = static_cast<std::uint8_t>(103 - p);
    }
    LightFrame frame;
    const std::size_t length = encodeKeyboardFrame(positions, ledMap, 104, frame);
    ASSERT_EQ(length, 312u);

    for (const auto& [mode, chunk] : {std::pair{kModeCable, 56u}, std::pair{kModeReceiver, 24u}}) {
        qm::testing::FakeHid hid;
        FakeClock clock;
        CUsbTransport transport{hid, clock};
        ASSERT_TRUE(transport.CableInterface().Open("fake:kb#vid_320f&pid_5055&mi_01&col04", true,
                                                    true, true, false));
        ASSERT_TRUE(transport.ReceiverInterface().Open("fake:rx#vid_320f&pid_5056&mi_01&col04",
                                                       true, true, true, false));
        transport.SetConnectionMode(mode);
        transport.SetOpen(true);
        ASSERT_EQ(transport.SendLightFrame(std::span(frame).first(length)), kResultOk);

        const auto& writes = hid.writes();
        ASSERT_EQ(writes.size(), (length + chunk - 1) / chunk) << mode;
        std::vector<std::uint8_t> sent;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const auto& bytes = writes[i].bytes;
            EXPECT_EQ(bytes[report::kCommand], report::kSendLightFrame);
            EXPECT_EQ(bytes[report::kOffsetLow] | bytes[report::kOffsetHigh] << 8, i * chunk);
            sent.insert(sent.end(), bytes.begin() + report::kData,
                        bytes.begin() + report::kData + bytes[report::kLength]);
        }
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), frame.begin(), frame.begin() + 312));
        EXPECT_EQ(sent.size(), 312u);
    }
}

}  // namespace
