// The keyboard's music lighting (mode 29) on the virtual keyboard and a fake clock: the music
// settings kept by the device and its profile, and the frame that follows fresh bands at once.
// A test double stands in for the audio client: it hands the device band values directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "device/model/keyboard_device.h"
#include "emulator/peripheral.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"
#include "virtual_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace std::chrono_literals;

// Feeds the keyboard band values as the audio client would.
struct FakeBandSource {
    CTessarinKeyboardDevice& keyboard;
    void send(std::int32_t value) {
        const std::vector<std::int32_t> bands(25, value);
        keyboard.OnAudioLevels(bands);
    }
};

class KeyboardMusic : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm-music-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_Context = std::make_unique<DeviceContext>(
            DeviceContext{*m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"});
        m_Keyboard = std::make_unique<CTessarinKeyboardDevice>(*m_Context);
        m_Keyboard->SetKeyCount(170);
        m_Keyboard->SetLedCount(170);
        m_Keyboard->SetDeviceName("keyboard");
        m_Keyboard->BindSlot(g_SupportedInterfaces[0]);
        m_Keyboard->SetLightConfigName("velto_light");
        m_Keyboard->InitPage();
        ASSERT_EQ(m_Keyboard->Transport().OpenCommandInterface(
                      emu::VirtualBus::commandPath("keyboard"), kModeCable),
                  0);
        ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk);
    }
    void TearDown() override {
        m_Keyboard.reset();
        fs::remove_all(m_Root);
    }
    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }
    emu::Peripheral& firmware() { return *m_Bus->firmware("keyboard"); }
    static std::size_t litBytes(const std::vector<std::uint8_t>& frame) {
        return static_cast<std::size_t>(
            std::count_if(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0; }));
    }

    std::string m_Root;
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    std::unique_ptr<emu::VirtualBus> m_Bus = qm::testing::virtualBus({"keyboard"}, &m_Clock);
    std::unique_ptr<DeviceContext> m_Context;
    std::unique_ptr<CTessarinKeyboardDevice> m_Keyboard;
};

TEST_F(KeyboardMusic, TheFactoryProfileShowsTheMusicAtOnce) {
    const AudioLightInfo& music = m_Keyboard->GetAudioLightInfo();
    const bool distinct = music.FgColorR != music.BkColorR || music.FgColorG != music.BkColorG ||
                          music.FgColorB != music.BkColorB;
    EXPECT_TRUE(distinct || music.SevenColorFlags != 0);
    EXPECT_LT(music.AudioMode, 7);
    EXPECT_GT(m_Keyboard->GetLightInfo().Light, 0);
}

TEST_F(KeyboardMusic, TheSettingsAreKeptInTheDeviceAndTheProfile) {
    AudioLightInfo music;
    music.AudioMode = 4;
    music.BkColorG = 9;
    music.FgColorR = 250;
    music.ColorTypeFlags = 1;
    ASSERT_EQ(m_Keyboard->SetAudioLightInfo(music), kResultOk);
    EXPECT_EQ(m_Keyboard->GetAudioLightInfo(), music);
    EXPECT_EQ(m_Keyboard->Lighting().preview()->musicInfo(), music);
    // A fresh load reads them back from the saved file.
    ASSERT_EQ(m_Keyboard->LoadProfile(), 1);
    EXPECT_EQ(m_Keyboard->GetAudioLightInfo(), music);
}

TEST_F(KeyboardMusic, AFrameFollowsFreshBandsWithoutWaitingForTheTick) {
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::SelectItem, 29)), kResultOk);
    ASSERT_TRUE(qm::testing::driveUntil(m_Clock, [&] { return firmware().frameCount() >= 3; }));
    // Silence on a black background: dark frames.
    m_Clock.settle();
    EXPECT_EQ(litBytes(firmware().lastFrame()), 0u);

    // The clock stands still: only the bands can bring the next frame.
    const Clock::time_point at = m_Clock.now();
    const std::uint64_t frames = firmware().frameCount();
    FakeBandSource{*m_Keyboard}.send(2004);
    ASSERT_TRUE(firmware().waitForFrames(frames + 1, 10s));
    EXPECT_EQ(firmware().frameTimes().back(), at);
    EXPECT_GT(litBytes(firmware().lastFrame()), 100u);
}

}  // namespace
