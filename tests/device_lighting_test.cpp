// A device's host lighting: the frame pacing, and the lighting thread of the keyboard streaming
// modes 29 and 30 to the virtual keyboard on its cable and through its receiver, on a fake clock
// that the test moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "device/hid/report_log.h"
#include "device/model/frame_pacer.h"
#include "device/model/keyboard_device.h"
#include "device/transport/transport_result.h"
#include "emulator/peripheral.h"
#include "lighting/light_tables.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/command_report.h"
#include "protocol/light_frame.h"
#include "protocol/supported_interfaces.h"
#include "virtual_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace std::chrono_literals;
using Action = FramePacer::Action;

// ---- frame pacing ----

TEST(FramePacer, KeepsTheRateSendsBackToBackWhenTheLinkIsSlowAndSkipsWhatAStallMissed) {
    const Clock::time_point t0{};
    FramePacer pacer;
    pacer.restart(t0);
    EXPECT_EQ(pacer.due(t0, 10ms), Action::Send);
    pacer.sent(1, t0, t0 + 2ms);
    EXPECT_EQ(pacer.due(t0 + 9ms, 10ms), Action::Wait);
    // A frame due at 10 ms sent late at 12 ms keeps the next one at 20 ms.
    EXPECT_EQ(pacer.due(t0 + 12ms, 10ms), Action::Send);
    EXPECT_EQ(pacer.nextFrame(), t0 + 20ms);
    // A frame that took 14 ms: the next one goes at once.
    pacer.sent(1, t0 + 12ms, t0 + 26ms);
    EXPECT_EQ(pacer.due(t0 + 26ms, 10ms), Action::Send);
    // After a stall of a second, one frame and the rate again, no burst.
    EXPECT_EQ(pacer.due(t0 + 1026ms, 10ms), Action::Send);
    EXPECT_EQ(pacer.due(t0 + 1026ms, 10ms), Action::Wait);
    EXPECT_EQ(pacer.nextFrame(), t0 + 1036ms);
    EXPECT_EQ(pacer.stats().sent, 2u);
    EXPECT_EQ(pacer.stats().dropped, 0u);
}

TEST(FramePacer, AFailedFrameSkipsFramesUntilThePauseEndsInsteadOfSleeping) {
    const Clock::time_point t0{};
    FramePacer pacer;
    pacer.restart(t0);
    ASSERT_EQ(pacer.due(t0, 10ms), Action::Send);
    pacer.sent(kResultNoAnswer, t0, t0 + 5ms);
    // The thread goes on at its rate; the frames within the pause are dropped, not delayed.
    int skipped = 0;
    Clock::time_point now = t0;
    for (; now < t0 + 205ms; now += 10ms)
        if (pacer.due(now, 10ms) == Action::Skip)
            ++skipped;
    EXPECT_EQ(skipped, 20);
    EXPECT_EQ(pacer.due(now, 10ms), Action::Send);
    EXPECT_EQ(pacer.stats().failed, 1u);
    EXPECT_EQ(pacer.stats().dropped, 20u);
    // A dropped frame (the link busy with configuration) is counted, never queued.
    pacer.dropped();
    EXPECT_EQ(pacer.stats().dropped, 21u);
    EXPECT_EQ(pacer.due(now, 10ms), Action::Wait);
}

TEST(FrameStats, TheBoundIsThePeriodOrTheTimeAFrameTakes) {
    FrameStats stats;
    EXPECT_EQ(stats.boundPerSecond(), 0);
    stats.sent = 10;
    stats.period = 10ms;
    stats.sendTime = 50ms;
    EXPECT_DOUBLE_EQ(stats.boundPerSecond(), 100);
    stats.sendTime = 200ms;  // 20 ms a frame
    EXPECT_DOUBLE_EQ(stats.boundPerSecond(), 50);
}

// ---- the keyboard's lighting thread ----

class KeyboardLighting : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm-lighting-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_Context = std::make_unique<DeviceContext>(
            DeviceContext{*m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"});
        m_Keyboard = std::make_unique<CTessarinKeyboardDevice>(*m_Context);
        m_Keyboard->SetKeyCount(170);
        m_Keyboard->SetLedCount(170);
        m_Keyboard->SetDeviceName("keyboard");
        m_Keyboard->BindSlot(g_SupportedInterfaces[0]);  // as the device manager does
        m_Keyboard->SetLightConfigName("velto_light");
        m_Keyboard->InitPage();
        ASSERT_EQ(
            m_Keyboard->Transport().OpenCommandInterface(emu::VirtualBus::commandPath(connection()),
                                                         receiver() ? kModeReceiver : kModeCable),
            0);
        ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk);
    }
    void TearDown() override {
        hid::setReportSink({});
        m_Keyboard.reset();
        fs::remove_all(m_Root);
    }

    bool receiver() const { return GetParam(); }
    const char* connection() const { return receiver() ? "keyboard-receiver" : "keyboard"; }
    emu::Peripheral& firmware() { return *m_Bus->firmware("keyboard"); }
    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }
    // Drives the clock until frames beyond those already received arrived.
    bool waitForMoreFrames(std::uint64_t more) {
        const std::uint64_t target = firmware().frameCount() + more;
        return qm::testing::driveUntil(m_Clock, [&] { return firmware().frameCount() >= target; });
    }

    std::string m_Root;
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    std::unique_ptr<emu::VirtualBus> m_Bus =
        qm::testing::virtualBus({"keyboard", "keyboard-receiver"}, &m_Clock);
    std::unique_ptr<DeviceContext> m_Context;
    std::unique_ptr<CTessarinKeyboardDevice> m_Keyboard;
};

TEST_P(KeyboardLighting, Mode30StreamsTheOutsideColourToEveryLedInTheLinksChunks) {
    std::mutex lock;
    std::set<int> chunkLengths;
    hid::setReportSink([&](bool sent, std::span<const std::uint8_t> r) {
        if (sent && r.size() > report::kLength && r[report::kCommand] == report::kSendLightFrame) {
            std::lock_guard guard(lock);
            chunkLengths.insert(r[report::kLength]);
        }
    });
    m_Keyboard->SetOutsideColour(0xFF, 0x80, 0x00);
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::Light, 3)), kResultOk);
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::SelectItem, 30)), kResultOk);
    ASSERT_TRUE(waitForMoreFrames(4));

    const std::size_t keys = static_cast<std::size_t>(m_Keyboard->DeviceKeyCount());
    ASSERT_GT(keys, 0u);
    const std::vector<std::uint8_t> frame = firmware().lastFrame();
    ASSERT_EQ(frame.size(), lightFrameLength(keys));
    std::set<std::size_t> lit;
    for (std::uint8_t led : m_Keyboard->LedPositionMap())
        if (led < keys)
            lit.insert(led);
    ASSERT_FALSE(lit.empty());
    const std::uint8_t level = light::brightnessOf(3);
    for (std::size_t led = 0; led < keys; ++led) {
        const bool on = lit.count(led) != 0;
        const std::size_t at = led * kLightFrameBytesPerLed;
        EXPECT_EQ(frame[at + LightFrameLed::kRed], on ? weightedColour(0xFF, level) : 0) << led;
        EXPECT_EQ(frame[at + LightFrameLed::kGreen], on ? weightedColour(0x80, level) : 0) << led;
        EXPECT_EQ(frame[at + LightFrameLed::kBlue], 0) << led;
    }
    hid::setReportSink({});
    const std::size_t chunk = receiver() ? 24 : report::kMaxData;
    ASSERT_FALSE(chunkLengths.empty());
    EXPECT_EQ(*chunkLengths.rbegin(), chunk);
}

TEST_P(KeyboardLighting, FramesStopWithTheHostControlAndAnOnBoardMode) {
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::SelectItem, 30)), kResultOk);
    ASSERT_TRUE(waitForMoreFrames(1));
    m_Keyboard->SetHostLightControl(false);
    EXPECT_EQ(m_Keyboard->SendFrame(), kFrameNothingToSend);
    // Handed back, the keyboard is told (0x1C) and the frames go on.
    const std::uint64_t starts = firmware().counters().hostLightingStarts;
    m_Keyboard->SetHostLightControl(true);
    m_Loop.runUntil([&] { return firmware().counters().hostLightingStarts > starts; });
    EXPECT_TRUE(waitForMoreFrames(1));
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::SelectItem, 4)), kResultOk);
    EXPECT_EQ(m_Keyboard->SendFrame(), kFrameNothingToSend);
}

TEST_P(KeyboardLighting, AReattachKeepsItsOneLightingThreadAndDetachJoinsIt) {
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::SelectItem, 30)), kResultOk);
    ASSERT_TRUE(m_Keyboard->IsLightThreadRunning());
    const int starts = m_Keyboard->LightThreadStarts();
    ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk);
    EXPECT_EQ(m_Keyboard->LightThreadStarts(), starts);
    EXPECT_TRUE(m_Keyboard->IsLightThreadRunning());
    ASSERT_TRUE(waitForMoreFrames(1));
    m_Keyboard->Detach();
    EXPECT_FALSE(m_Keyboard->IsLightThreadRunning());
}

TEST_P(KeyboardLighting, ConfigurationGoesThroughWhileFramesStream) {
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::SelectItem, 30)), kResultOk);
    ASSERT_TRUE(waitForMoreFrames(1));
    // No exchange takes another's answer: every write succeeds, and the frames go on.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::Light, i % 5)), kResultOk) << i;
    EXPECT_TRUE(waitForMoreFrames(2));
}

TEST_P(KeyboardLighting, AFailedFramePausesTheFramesAndNothingElse) {
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::SelectItem, 30)), kResultOk);
    ASSERT_TRUE(waitForMoreFrames(1));
    ASSERT_TRUE(m_Bus->injectFault(connection(), emu::FaultKind::NoAnswer));
    // The frames come back after the pause; meanwhile those due were dropped, not delayed.
    ASSERT_TRUE(waitForMoreFrames(2));
    const FrameStats stats = m_Keyboard->Lighting().frameStats();
    EXPECT_GE(stats.failed, 1u);
    EXPECT_GE(stats.dropped, 1u);
    // The worker never slept on it: configuration goes through at once.
    EXPECT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::Light, 2)), kResultOk);
}

INSTANTIATE_TEST_SUITE_P(Connections, KeyboardLighting, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Receiver" : "Cable"; });

}  // namespace
