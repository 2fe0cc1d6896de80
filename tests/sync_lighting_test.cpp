// Synchronised lighting: the effect's steps, and the keyboard, mouse and mousepad of the device
// manager following one effect from the synchronised thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "device/hid/scan_pass.h"
#include "device/model/device_manager.h"
#include "device/model/keyboard_device.h"
#include "device/model/peripheral_devices.h"
#include "device/model/sync_effect.h"
#include "emulator/peripheral.h"
#include "lighting/light_tables.h"
#include "platform/data_paths.h"
#include "protocol/light_frame.h"
#include "virtual_fixtures.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using light::LightingKind;

// The pad LED whose colour is compared with the keyboard's first LED at the end of the breathing
// test.
constexpr int kPadLastLed = 14;

// Each kind has its own mode numbers for one effect, so Off is 20 on the keyboard, 9 on the mouse
// and 8 on the mousepad; a mode with no synchronised effect gives nullopt, and each mapped case
// must map back through modeFor.
TEST(SyncEffect, ModesMapToEffectsPerKind) {
    struct Case {
        LightingKind kind;
        std::uint8_t mode;
        std::optional<SyncType> type;
    };
    const Case cases[] = {
        {LightingKind::Keyboard, 4, SyncType::Spectrum},
        {LightingKind::Keyboard, 5, SyncType::Breathing},
        {LightingKind::Keyboard, 6, SyncType::Static},
        {LightingKind::Keyboard, 23, SyncType::Blink},
        {LightingKind::Keyboard, 20, SyncType::Off},
        {LightingKind::Keyboard, 30, std::nullopt},
        {LightingKind::Mouse, 9, SyncType::Off},
        {LightingKind::Mousepad, 8, SyncType::Off},
        {LightingKind::Headset, 2, SyncType::Breathing},
        {LightingKind::Mouse, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(syncTypeFor(c.kind, c.mode), c.type) << int(c.mode);
        if (c.type) {
            EXPECT_EQ(modeFor(c.kind, *c.type), c.mode);
        }
    }
}

// A pass returns nothing until the step threshold is reached, then the colour for that step with
// full alpha.
TEST(SyncEffect, StepsOnItsThresholdWithTheSettingsColours) {
    light::LightSettings s;
    s.level = 4;
    s.speed = 4;  // a step every 7 passes
    s.colour = {255, 0, 0};
    // The time argument drives the time-based effects; the static effect here gets one fixed time.
    const Clock::time_point t0{};

    // With speed 4, passes 1 to 6 yield nothing and the seventh yields the settings colour.
    SyncEffect still(SyncType::Static, s);
    for (int pass = 1; pass < 7; ++pass)
        EXPECT_FALSE(still.pass(t0)) << pass;
    EXPECT_EQ(still.pass(t0), (LedColour{255, 0, 0, 255}));

    // The spectrum moves one entry a step; the blink is on at its first step, off a period later.
    SyncEffect spectrum(SyncType::Spectrum, s);
    SyncEffect blink(SyncType::Blink, s);
    std::optional<LedColour> wheel, flash;
    // Seven passes make one step, taken at two seconds past t0 for both effects.
    for (int pass = 0; pass < 7; ++pass) {
        wheel = spectrum.pass(t0 + 2s);
        flash = blink.pass(t0 + 2s);
    }
    EXPECT_EQ(wheel, light::withAlpha(light::spectrumAt(1), 255));
    EXPECT_EQ(flash, light::withAlpha(s.colour, 255));
    // One more step, a blink period later, returns the all-zero colour, the blink's off state.
    for (int pass = 0; pass < 7; ++pass)
        flash = blink.pass(t0 + 2s + std::chrono::milliseconds(light::blinkPeriodMs(4)));
    EXPECT_EQ(flash, LedColour{});
}

class SyncLightingTest : public ::testing::Test {
protected:
    // The fake clock and the loop dispatcher make attaching deterministic: the devices are plugged
    // on the virtual bus, claimed slot by slot, then the first pass is reported complete.
    void SetUp() override {
        m_Folder = fs::temp_directory_path() / ("qm-sync-" + std::to_string(::getpid()));
        context = std::make_unique<DeviceContext>(
            DeviceContext{*bus, loop, clock, defaultDataFolder(), m_Folder.string() + "/"});
        manager = std::make_unique<DeviceManager>(*context, virtualTables());
        for (const char* name : {"keyboard", "mouse", "mousepad"})
            ASSERT_TRUE(bus->plug(name));
        ASSERT_TRUE(claimPresentInterfaces(probe, manager->Slots(),
                                           [&](int slot) { manager->OnSlotClaimed(slot); }));
        manager->OnFirstPassComplete();
        // The entries' attach timers, then the read-backs on the devices' workers.
        for (int step = 0; step < 60; ++step) {
            clock.advance(10ms);
            loop.runDue();
        }
        loop.runUntil([&] { return attached(); });
    }
    // The manager goes first, so nothing it owns still works in the folder when the folder is
    // removed.
    void TearDown() override {
        manager.reset();
        fs::remove_all(m_Folder);
    }
    bool attached() {
        for (int i = 0; i < manager->EntryCount(); ++i)
            if (!manager->Entry(i).device->IsLightThreadRunning())
                return false;
        return true;
    }
    // Runs the loop until the ticket completes and returns its result code.
    int wait(const WorkTicket& ticket) {
        loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }
    // Index of the first entry whose device has that kind, or -1; the tests assert on it before
    // use.
    int entryOf(std::uint16_t kind) {
        for (int i = 0; i < manager->EntryCount(); ++i)
            if (manager->Entry(i).device->Kind() == kind)
                return i;
        return -1;
    }

    // Declaration order matters: loop, bus and probe are each built from members declared above
    // them.
    FakeClock clock;
    LoopDispatcher loop{clock};
    std::unique_ptr<emu::VirtualBus> bus = testing::virtualBus({}, &clock);
    CHidDevice probe{*bus};
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<DeviceManager> manager;

private:
    fs::path m_Folder;
};

TEST_F(SyncLightingTest, TheMembersShowTheKeyboardsEffectTheKeyboardItself) {
    const int keyboardEntry = entryOf(DEVICE_KEYBOARD);
    const int mouseEntry = entryOf(DEVICE_MOUSE);
    ASSERT_GE(keyboardEntry, 0);
    ASSERT_GE(mouseEntry, 0);
    auto& keyboard = dynamic_cast<CTessarinKeyboardDevice&>(*manager->Entry(keyboardEntry).device);
    CTessarinUSBDevice& mouse = *manager->Entry(mouseEntry).device;
    LightInfo info = keyboard.GetLightInfo();
    // Mode 6 maps to Static for the keyboard, as the table test shows.
    info.SelectItem = 6;  // static
    info.Light = 4;
    info.Speed = 4;
    info.Red = 0;
    info.Green = 0x40;
    info.Blue = 0xFF;
    // The settings write runs on the device's worker; wait drives the loop until it reports.
    ASSERT_EQ(wait(keyboard.SetLightInfo(info)), kResultOk);

    // Only checked entries join; Synchronise then starts the effect from the keyboard's settings.
    manager->SetSyncChecked(mouseEntry, true);
    ASSERT_TRUE(manager->Synchronise(keyboardEntry));
    // The keyboard is a member itself, so with the mouse there are two.
    EXPECT_EQ(manager->Sync().members().size(), 2u);
    EXPECT_TRUE(keyboard.Transport().IsSyncMember());
    EXPECT_EQ(mouse.Lighting().engine().settings().mode, 3);  // the mouse's static mode
    EXPECT_EQ(mouse.Lighting().engine().settings().colour, (light::Rgb{0, 0x40, 0xFF}));

    // The mouse streams what the synchronised thread gives it: wait for the frame that shows it.
    emu::Peripheral& mouseFirmware = *bus->firmware("mouse");
    // The frame holds weighted bytes, so each expected value is the colour passed through
    // weightedColour at full alpha.
    const auto showsTheEffect = [&] {
        const std::vector<std::uint8_t> frame = mouseFirmware.lastFrame();
        return frame.size() >= kLightFrameBytesPerLed &&
               frame[LightFrameLed::kGreen] == weightedColour(0x40, 255) &&
               frame[LightFrameLed::kBlue] == weightedColour(0xFF, 255);
    };
    // driveUntil advances the fake clock and returns whether the predicate came true.
    ASSERT_TRUE(qm::testing::driveUntil(clock, showsTheEffect));
    // The same pass gave the keyboard its colours, which its own steps leave alone.
    const LedColour expected{0, 0x40, 0xFF, 255};
    // Every keyboard LED holds the static colour at full alpha.
    for (int led = 0; led < keyboard.LedCount(); ++led)
        ASSERT_EQ(unpackLedColour(keyboard.GetLedColour(led)), expected) << led;

    // Unchecked, the mouse leaves; its own steps run again.
    manager->SetSyncChecked(mouseEntry, false);
    EXPECT_FALSE(mouse.Transport().IsSyncMember());
    EXPECT_EQ(manager->Sync().members().size(), 1u);
}

TEST_F(SyncLightingTest, AModeWithoutASynchronisedEffectChangesNothing) {
    const int keyboardEntry = entryOf(DEVICE_KEYBOARD);
    auto& keyboard = dynamic_cast<CTessarinKeyboardDevice&>(*manager->Entry(keyboardEntry).device);
    LightInfo info = keyboard.GetLightInfo();
    // Mode 30 has no synchronised effect in the table test, so nothing joins.
    info.SelectItem = 30;
    ASSERT_EQ(wait(keyboard.SetLightInfo(info)), kResultOk);
    EXPECT_FALSE(manager->Synchronise(keyboardEntry));
    EXPECT_FALSE(keyboard.Transport().IsSyncMember());
    EXPECT_TRUE(manager->Sync().members().empty());
}

TEST_F(SyncLightingTest, BreathingOnTheKeyboardPutsTheMouseAndTheMousepadInTheirBreathing) {
    const int keyboardEntry = entryOf(DEVICE_KEYBOARD);
    const int mouseEntry = entryOf(DEVICE_MOUSE);
    const int padEntry = entryOf(DEVICE_MOUSEPAD);
    ASSERT_GE(padEntry, 0);
    auto& keyboard = dynamic_cast<CTessarinKeyboardDevice&>(*manager->Entry(keyboardEntry).device);
    auto& mouse = dynamic_cast<CTessarinMouseDevice&>(*manager->Entry(mouseEntry).device);
    auto& pad = dynamic_cast<CTessarinMousePadDevice&>(*manager->Entry(padEntry).device);
    LightInfo info = keyboard.GetLightInfo();
    // Mode 5 maps to Breathing for the keyboard.
    info.SelectItem = 5;  // breathing
    info.Light = 4;
    info.Speed = 3;
    info.MultiColor = 0;
    info.Red = 0xFF;
    info.Green = 0x20;
    info.Blue = 0;
    ASSERT_EQ(wait(keyboard.SetLightInfo(info)), kResultOk);

    manager->SetSyncChecked(mouseEntry, true);
    manager->SetSyncChecked(padEntry, true);
    // Three members: the keyboard, the mouse and the pad.
    ASSERT_TRUE(manager->Synchronise(keyboardEntry));
    EXPECT_EQ(manager->Sync().members().size(), 3u);

    // Each stores mode 2 with the keyboard's colour and speed and writes it as its settings
    // write does.
    emu::Peripheral& mouseFirmware = *bus->firmware("mouse");
    emu::Peripheral& padFirmware = *bus->firmware("mousepad");
    // The colour and the speed are copied exactly from the keyboard's settings.
    for (const LightInfo& stored : {mouse.GetLightInfo(), pad.GetLightInfo()}) {
        EXPECT_EQ(stored.SelectItem, 2);
        EXPECT_EQ(stored.Speed, 3);
        EXPECT_EQ((light::Rgb{stored.Red, stored.Green, stored.Blue}), (light::Rgb{0xFF, 0x20, 0}));
    }
    // The pad's profile holds the new mode too, not only its live settings.
    EXPECT_EQ(pad.ProfileData().ReadLightInfo().SelectItem, 2);
    // The firmware writes happen on the devices' workers, so the loop runs until both setting
    // blocks show the mode.
    loop.runUntil([&] {
        return mouseFirmware.setting(0, MouseBlock::kMode) == 2 &&
               padFirmware.setting(0, MousepadBlock::kMode) == 2;
    });
    EXPECT_EQ(padFirmware.setting(0, MousepadBlock::kSpeed), 1);  // counted down from 4
    EXPECT_EQ(padFirmware.setting(0, MousepadBlock::kRed), 0xFF);
    EXPECT_EQ(padFirmware.setting(0, MousepadBlock::kGreen), 0x20);

    // Their frames show the colour the keyboard breathes, step after step.
    const auto framesFollowTheKeyboard = [&] {
        const LedColour k = unpackLedColour(keyboard.GetLedColour(0));
        // Alpha zero means the keyboard has no lit colour yet, so there is nothing to compare.
        if (k.alpha == 0)
            return false;
        for (emu::Peripheral* firmware : {&mouseFirmware, &padFirmware}) {
            const std::vector<std::uint8_t> frame = firmware->lastFrame();
            // Each channel in a frame must equal the keyboard's channel weighted by the keyboard's
            // alpha.
            if (frame.size() < kLightFrameBytesPerLed ||
                frame[LightFrameLed::kRed] != weightedColour(k.red, k.alpha) ||
                frame[LightFrameLed::kGreen] != weightedColour(k.green, k.alpha) ||
                frame[LightFrameLed::kBlue] != weightedColour(k.blue, k.alpha))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(qm::testing::driveUntil(clock, framesFollowTheKeyboard));
    // A single match could fall within one step; the second wait needs the keyboard's colour to
    // change and the frames to match again.
    const std::uint32_t first = keyboard.GetLedColour(0);
    ASSERT_TRUE(qm::testing::driveUntil(
        clock, [&] { return keyboard.GetLedColour(0) != first && framesFollowTheKeyboard(); }));
    // The pad's LEDs carry the keyboard's colour, down to this last one.
    EXPECT_EQ(unpackLedColour(pad.GetLedColour(kPadLastLed)),
              unpackLedColour(keyboard.GetLedColour(0)));

    // A change read back from the pad ends its part; the others go on.
    padFirmware.setSetting(0, MousepadBlock::kLight, 1);
    ASSERT_EQ(wait(pad.ReadSettingsBlock()), kResultOk);
    EXPECT_FALSE(pad.Transport().IsSyncMember());
    EXPECT_TRUE(mouse.Transport().IsSyncMember());
}

}  // namespace
}  // namespace qm
