// The lighting page's logic without widgets: the control enable table, the change reducer, the
// custom colour page codec, the keyboard's custom colours and lighting writes against the virtual
// keyboard, game lighting events on a fake clock, and the colour picker's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/colour_options.h"
#include "app/game_lighting.h"
#include "app/light_changes.h"
#include "app/light_controls.h"
#include "device/model/keyboard_device.h"
#include "device/model/peripheral_devices.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "platform/atomic_file.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "profile/json_file.h"
#include "protocol/custom_colour_page.h"
#include "protocol/keyboard_settings_block.h"
#include "protocol/supported_interfaces.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::app;
using emu::Area;

// Creates a fresh folder under /tmp for one test's data. Returns an empty string if mkdtemp fails,
// and LightingKeyboard's SetUp stops on that empty root.
std::string makeRoot() {
    // The name must sit in a writable array: mkdtemp replaces the six trailing Xs in place, and
    // the filled-in name is what gets returned.
    char pattern[] = "/tmp/qm-light-page-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// ---- enable table ----

TEST(LightControls, EachModeEnablesItsRow) {
    // One expected row per keyboard mode, with its fields in the order the loop below checks them
    // against LightControlRow.
    struct Case {
        int mode;
        bool seven, colour, brightness;
        Shown speed;
        bool direction, colourLayout, sameMode, custom, zzcc, audio;
        int tab;
        const char* left;
    };
    // Short names so each table row fits on one line.
    const Shown E = Shown::Enabled, D = Shown::Disabled, H = Shown::Hidden;
    // The left-hand caption key that most modes use. Only the modes with other direction words
    // name their own key.
    const char* lr = "light_set_right_to_left_text";
    // clang-format off
    const Case cases[] = {
        {1,  true,  true,  true,  E, true,  true,  false, false, false, false, 0, lr},
        {3,  true,  true,  true,  E, true,  true,  false, false, false, false, 0, "light_set_clockwise_text"},
        {24, true,  true,  true,  E, true,  true,  false, false, false, false, 0, "light_set_clockwise_text"},
        {4,  false, false, true,  E, false, false, true,  false, false, false, 0, lr},
        {5,  true,  true,  true,  E, false, true,  true,  false, false, false, 0, lr},
        {6,  true,  true,  true,  D, false, true,  true,  false, false, false, 0, lr},
        {9,  true,  true,  true,  E, false, true,  false, false, false, false, 0, lr},
        {11, false, false, true,  E, false, false, false, false, false, false, 0, lr},
        {12, false, false, true,  E, true,  true,  false, false, false, false, 0, "light_set_down_to_up_text"},
        {16, true,  true,  true,  D, false, true,  false, false, false, false, 0, lr},
        {17, false, false, true,  H, false, false, false, false, true,  false, 0, lr},
        {18, false, false, true,  D, true,  false, false, false, false, false, 0, "light_set_outside_to_inside_text"},
        {19, false, true,  true,  H, false, true,  false, true,  false, false, 0, lr},
        {20, false, false, false, D, false, true,  true,  false, false, false, 0, lr},
        {21, false, false, false, D, false, true,  false, false, false, false, 0, lr},
        {27, false, false, true,  E, false, true,  false, false, false, false, 0, lr},
        {28, true,  true,  true,  E, true,  true,  false, false, false, false, 0, "light_set_up_to_down_text"},
        {29, true,  true,  true,  H, true,  true,  false, false, false, true,  1, lr},
        {30, false, false, true,  D, false, false, false, false, false, false, 0, lr},
        {0,  false, false, false, D, false, true,  false, false, false, false, 0, lr},
        {31, false, false, false, D, false, true,  false, false, false, false, 0, lr},
        {-1, false, false, false, D, false, true,  false, false, false, false, 0, lr},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Modes 0, 31 and -1 lie outside the list. They expect the same row as mode 21: the colour
        // layout enabled, speed shown but disabled, and nothing else.
        const LightControlRow& r = keyboardLightControls(c.mode);
        // Each failure is reported with the mode that produced it.
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        EXPECT_EQ(r.sevenColour, c.seven);
        EXPECT_EQ(r.colour, c.colour);
        EXPECT_EQ(r.brightness, c.brightness);
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(r.direction, c.direction);
        EXPECT_EQ(r.colourLayout, c.colourLayout);
        EXPECT_EQ(r.sameModeAllowed, c.sameMode);
        EXPECT_EQ(r.customGroup, c.custom);
        EXPECT_EQ(r.zzcc, c.zzcc);
        EXPECT_EQ(r.audio, c.audio);
        EXPECT_EQ(r.colourTab, c.tab);
        // The caption keys are C strings, so their text is compared rather than their addresses.
        EXPECT_STREQ(directionCaptionKeys(r.captions).left, c.left);
    }
}

// The mouse's and the mousepad's rows: each enables what its effect reads; the synchronised
// effects may offer "deng_same_mode"; own effects and unknown indexes enable nothing.
TEST(LightControls, MouseAndMousepadRowsFollowTheirEffects) {
    using S = Shown;
    // The same fields as the keyboard table, without the custom, zzcc, audio and tab columns,
    // which the loop checks stay off.
    struct Case {
        const char* device;
        int mode;
        bool seven, colour, brightness;
        Shown speed;
        bool direction, colourLayout, sameMode;
    };
    // clang-format off
    const Case cases[] = {
        {"mouse",    0,  true,  true,  true,  S::Enabled,  true,  true,  false},  // wave
        {"mouse",    1,  false, false, true,  S::Enabled,  true,  false, true},   // spectrum
        {"mouse",    2,  true,  true,  true,  S::Enabled,  false, true,  true},   // breathing
        {"mouse",    3,  false, true,  true,  S::Disabled, false, true,  true},   // static
        {"mouse",    5,  true,  true,  true,  S::Enabled,  true,  true,  false},  // group chase
        {"mouse",    7,  false, false, true,  S::Enabled,  false, false, false},  // basic colours
        {"mouse",    9,  false, false, false, S::Disabled, false, true,  true},   // off
        {"mouse",    10, false, false, false, S::Disabled, false, true,  false},  // own effect
        {"mouse",    -1, false, false, false, S::Disabled, false, true,  false},
        {"mousepad", 5,  false, false, false, S::Disabled, false, true,  false},  // own effect
        {"mousepad", 6,  true,  true,  true,  S::Enabled,  true,  true,  false},  // LED chase
        {"mousepad", 8,  false, false, false, S::Disabled, false, true,  true},   // off
        {"mousepad", 9,  false, false, false, S::Disabled, false, true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The device name only chooses which of the two tables is read.
        const bool pad = std::string(c.device) == "mousepad";
        // Index 9 is "off" on the mouse but an unknown index on the mousepad. The two expect
        // different rows, since the same number means a different effect on each device.
        const LightControlRow& r = pad ? mousepadLightControls(c.mode) : mouseLightControls(c.mode);
        SCOPED_TRACE(std::string(c.device) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(r.sevenColour, c.seven);
        EXPECT_EQ(r.colour, c.colour);
        EXPECT_EQ(r.brightness, c.brightness);
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(r.direction, c.direction);
        EXPECT_EQ(r.colourLayout, c.colourLayout);
        EXPECT_EQ(r.sameModeAllowed, c.sameMode);
        // No mouse or mousepad row turns on the keyboard-only groups.
        EXPECT_FALSE(r.customGroup || r.zzcc || r.audio);
    }
}

// ---- reducer ----

TEST(LightChanges, EachControlChangesItsPartOfLightInfo) {
    // Every field gets a distinct value, so a change that touches the wrong field shows up as a
    // mismatch. OldLedmode is set so the test also catches the reducer changing it.
    LightInfo start;
    start.SelectItem = 5;
    start.Light = 3;
    start.Speed = 2;
    start.Fx = 0;
    start.MultiColor = 1;
    start.Red = 1;
    start.Green = 2;
    start.Blue = 3;
    start.OldLedmode = 7;
    // A change; a lambda that applies the expected edits to a copy of start; whether the change
    // ends the synchronised mode; and the text the edit box should be rewritten to (empty when the
    // box is left as it is).
    struct Case {
        LightChange change;
        std::function<void(LightInfo&)> expect;
        bool endsSync;
        std::string editText;
    };
    using C = LightControl;
    // Each case is reduced from the same start, so the cases do not depend on one another.
    const Case cases[] = {
        {{C::Mode, 9}, [](LightInfo& i) { i.SelectItem = 9; }, true, ""},
        {{C::Brightness, 1}, [](LightInfo& i) { i.Light = 1; }, true, ""},
        {{C::Speed, 4}, [](LightInfo& i) { i.Speed = 4; }, true, ""},
        {LightChange::channelEdit(0, "300"),
         [](LightInfo& i) {
             // "300" clamps to the channel maximum. Any colour change also clears MultiColor.
             i.Red = 255;
             i.MultiColor = 0;
         },
         true, "255"},
        {LightChange::channelEdit(1, ""),
         [](LightInfo& i) {
             // Empty text reads as 0, and the box is rewritten to "0".
             i.Green = 0;
             i.MultiColor = 0;
         },
         true, "0"},
        {LightChange::channelEdit(2, "-5"),
         [](LightInfo& i) {
             // A negative number clamps to the bottom of the range.
             i.Blue = 0;
             i.MultiColor = 0;
         },
         true, "0"},
        {LightChange::channelEdit(2, "12a"),
         [](LightInfo& i) {
             // A trailing non-digit rejects the whole text: it reads as 0, not 12.
             i.Blue = 0;
             i.MultiColor = 0;
         },
         true, "0"},
        {LightChange::channelEdit(2, " 077 "),
         [](LightInfo& i) {
             // Surrounding spaces and a leading zero are accepted. The box then shows the plain
             // number "77".
             i.Blue = 77;
             i.MultiColor = 0;
         },
         true, "77"},
        {LightChange::withColour(C::Palette, {10, 20, 30}),
         [](LightInfo& i) {
             // A palette pick sets all three channels at once and ends sync.
             i.Red = 10;
             i.Green = 20;
             i.Blue = 30;
             i.MultiColor = 0;
         },
         true, ""},
        {LightChange::withColour(C::PresetColour, {40, 50, 60}),
         [](LightInfo& i) {
             // A preset has the same effect on the channels as the palette, but it leaves sync
             // running.
             i.Red = 40;
             i.Green = 50;
             i.Blue = 60;
             i.MultiColor = 0;
         },
         false, ""},
        {{C::MultiColour, 0}, [](LightInfo& i) { i.MultiColor = 0; }, true, ""},
        {{C::DirectionLeft}, [](LightInfo& i) { i.Fx = 1; }, true, ""},
        {{C::DirectionRight}, [](LightInfo& i) { i.Fx = 0; }, true, ""},
        {{C::Zzcc, 2}, [](LightInfo& i) { i.ZZCCLedMode = 2; }, false, ""},
        {{C::CustomGroup, 2}, [](LightInfo& i) { i.CustomGroup = 2; }, false, ""},
        {{C::Brightness, 300}, [](LightInfo& i) { i.Light = 255; }, true, ""},
    };
    // Fields the lambda does not touch must come out exactly as in start.
    for (const Case& c : cases) {
        LightInfo expected = start;
        c.expect(expected);
        // The whole LightInfo is compared, so an unexpected side effect on any field fails the
        // case.
        const LightChangeResult result = reduceLight(start, c.change);
        SCOPED_TRACE(static_cast<int>(c.change.control));
        EXPECT_EQ(result.info, expected);
        EXPECT_EQ(result.endsSync, c.endsSync);
        EXPECT_EQ(result.editText, c.editText);
    }
    // Mode 19, the keyboard's custom mode, is reported as a mode change.
    EXPECT_TRUE(reduceLight(start, {C::Mode, 19}).modeChanged);
    // Choosing a custom group asks the caller to load that group's colours.
    EXPECT_TRUE(reduceLight(start, {C::CustomGroup, 1}).loadsCustomGroup);
}

// ---- custom colour page ----

TEST(CustomColourPage, GroupOffsetsFitTheReport) {
    // Each group's page is 512 bytes long: group 2 starts at 2 x 512 = 1024.
    EXPECT_EQ(customColourPageOffset(0), 0);
    EXPECT_EQ(customColourPageOffset(2), 1024);
    // 127 x 512 = 65024 is the last offset given. Group 128 would start at 65536, which no longer
    // fits in 16 bits, and is refused along with negative groups.
    EXPECT_EQ(customColourPageOffset(127), 65024);
    EXPECT_EQ(customColourPageOffset(128), std::nullopt);
    EXPECT_EQ(customColourPageOffset(-1), std::nullopt);
}

// Positions go through ledMap to LED slots of three bytes each. Index 255 means no LED, and when
// two positions share an LED the first one keeps it.
TEST(CustomColourPage, PositionsGoToTheirLedsRawOrWeighted) {
    std::vector<LedColour> positions(4);
    positions[0] = {255, 128, 2, 135};
    positions[1] = {9, 9, 9, 255};  // no LED
    positions[2] = {1, 2, 3, 255};  // LED 0, already taken by position 3? no: position 3 follows
    positions[3] = {7, 7, 7, 255};  // shares LED 0 with position 2: the first keeps it
    const std::vector<std::uint8_t> ledMap{2, 255, 0, 0};
    CustomColourPage page;
    page.fill(0xAA);
    // Raw copies each colour as it is and ignores alpha. The length is 3 x the count, so 3 gives
    // 9. The 0xAA fill shows that the bytes after the colours are cleared too: byte 9 is 0.
    EXPECT_EQ(encodeCustomColourPage(positions, ledMap, 3, CustomColourWeight::Raw, page), 9u);
    // LED 0 takes position 2's colour, LED 1 stays black, and LED 2 takes position 0's colour
    // unweighted.
    const std::array<std::uint8_t, 10> raw{1, 2, 3, 0, 0, 0, 255, 128, 2, 0};
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), page.begin()));
    // A count of 200 is cut to the 170 LEDs a page holds: 510 bytes.
    EXPECT_EQ(encodeCustomColourPage(positions, ledMap, 200, CustomColourWeight::ByAlpha, page),
              510u);
    // 255 at brightness weight 135 (level 2): (255 x 135) >> 8.
    const std::array<std::uint8_t, 10> weighted{0, 1, 2, 0, 0, 0, 134, 67, 1, 0};
    // LED 0 is weighted at alpha 255, and (v x 255) >> 8 takes each channel down by one: 1, 2, 3
    // become 0, 1, 2. Position 3's sevens never appear, because position 2 took LED 0 first.
    EXPECT_TRUE(std::equal(weighted.begin(), weighted.end(), page.begin()));
}

// ---- the keyboard ----

class LightingKeyboard : public ::testing::Test {
protected:
    // The keyboard is plugged into the virtual bus before its command path is opened over the
    // cable. The test then waits for the attach work to finish, so every test starts from a
    // keyboard whose state has been read.
    void SetUp() override {
        ASSERT_FALSE(m_Root.empty());
        ASSERT_TRUE(m_Bus.plug("keyboard"));
        m_Keyboard = makeKeyboard();
        ASSERT_EQ(m_Keyboard->Transport().OpenCommandInterface(
                      emu::VirtualBus::commandPath("keyboard"), kModeCable),
                  0);
        ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk);
    }
    // The device object is destroyed before its data folder is removed.
    void TearDown() override {
        m_Keyboard.reset();
        fs::remove_all(m_Root);
    }

    // Builds a keyboard with 170 keys and 170 LEDs, the most a frame holds. InitPage runs after
    // the name, slot and light configuration are set. One test uses this to build a second object
    // on the same emulated keyboard.
    std::unique_ptr<CTessarinKeyboardDevice> makeKeyboard() {
        auto device = std::make_unique<CTessarinKeyboardDevice>(m_Context);
        device->SetKeyCount(170);
        device->SetLedCount(170);
        device->SetDeviceName("keyboard");
        device->BindSlot(g_SupportedInterfaces[0]);
        device->SetLightConfigName("velto_light");
        device->InitPage();
        return device;
    }
    // Runs the loop until the ticket reports done, then returns the ticket's result code.
    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }
    // Everything queued before has run once a later job has.
    void settle() {
        // Queues a block read with a callback that does nothing and waits for it. This relies on
        // jobs running in the order they were queued.
        wait(m_Keyboard->ReadInfoBlock([](const auto&) {}));
    }
    // Moves the fake clock forward, then runs whatever became due, including timers.
    void advance(std::chrono::milliseconds time) {
        m_Clock.advance(time);
        m_Loop.runDue();
    }
    emu::Peripheral& firmware() { return *m_Bus.firmware("keyboard"); }
    // Byte 1 of the settings block is the mode, byte 2 the brightness, and bytes 6 to 8 red, green
    // and blue.
    std::uint8_t deviceSetting(std::size_t byte) { return firmware().setting(0, byte); }
    // Cuts group's 512-byte page out of the custom lighting area, at the same group x 512 offset
    // that customColourPageOffset gives.
    std::vector<std::uint8_t> customPage(int group) {
        const std::vector<std::uint8_t> all = firmware().area(Area::CustomLighting);
        const auto at = static_cast<std::ptrdiff_t>(group * 512);
        return {all.begin() + at, all.begin() + at + 512};
    }
    // An index of 170 or more means the position has no LED, so callers assert the index is below
    // 170 before using it.
    int ledOf(int position) { return m_Keyboard->LedPositionMap()[position]; }
    // Applies one control to the keyboard's current LightInfo through the reducer. It returns the
    // result without writing it to the keyboard.
    LightInfo change(LightControl control, int value) {
        return reduceLight(m_Keyboard->GetLightInfo(), {control, value}).info;
    }

    // Member order matters: the clock is built before the loop and the bus that take it, and the
    // context comes last because it refers to the bus, loop, clock and root.
    std::string m_Root = makeRoot();
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    emu::VirtualBus m_Bus{emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    // The root gets a trailing slash, so file names can be appended directly.
    DeviceContext m_Context{m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"};
    std::unique_ptr<CTessarinKeyboardDevice> m_Keyboard;
};

TEST_F(LightingKeyboard, ALightingChangeWritesTheBlockAndTheProfile) {
    LightInfo info = m_Keyboard->GetLightInfo();
    info.SelectItem = 3;
    info.Light = 2;
    info.Speed = 1;
    info.Fx = 0;
    info.MultiColor = 0;
    info.Red = 0x0a;
    info.Green = 0x14;
    info.Blue = 0x1e;
    ASSERT_EQ(wait(m_Keyboard->SetLightInfo(info)), kResultOk);
    // Settings bytes 1 to 8 as the firmware holds them after the write. Byte 1 is mode 3, byte 2
    // brightness 2, and bytes 6 to 8 the colour.
    const std::vector<std::uint8_t> expected{3, 2, 3, 0, 0, 0x0a, 0x14, 0x1e};
    for (std::size_t byte = 1; byte <= expected.size(); ++byte)
        EXPECT_EQ(deviceSetting(byte), expected[byte - 1]) << byte;
    // The same LightInfo reaches the profile as well as the keyboard.
    EXPECT_EQ(m_Keyboard->ProfileData().ReadLightInfo(), m_Keyboard->GetLightInfo());
    // A new device object reads the same back from the keyboard.
    m_Keyboard.reset();
    // A fresh object has no cached state, so the values below can only come from reading the
    // emulated keyboard's block on attach.
    m_Keyboard = makeKeyboard();
    ASSERT_EQ(m_Keyboard->Transport().OpenCommandInterface(emu::VirtualBus::commandPath("keyboard"),
                                                           kModeCable),
              0);
    ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk);
    EXPECT_EQ(m_Keyboard->GetLightInfo().SelectItem, 3);
    EXPECT_EQ(m_Keyboard->GetLightInfo().Speed, 1);
    EXPECT_EQ(m_Keyboard->GetLightInfo().Blue, 0x1e);
}

TEST_F(LightingKeyboard, CustomColoursGoToTheGroupsPage) {
    const int red = 64;  // A
    // Outside mode 19 a key takes no colour.
    const std::vector<int> key{red};
    // Outside custom mode the write is refused, and the key's stored colour stays the default.
    EXPECT_EQ(wait(m_Keyboard->SetCustomColours(key, {255, 0, 0, 255})), kResultInvalidParam);
    EXPECT_EQ(m_Keyboard->CustomColours()[red], RgbaColor{});

    // Entering mode 19 with group 2 at brightness 2 writes the group's page at offset 1024,
    // weighted by level 2 (135).
    LightInfo info = change(LightControl::Mode, kKeyboardCustomMode);
    info.CustomGroup = 2;
    info.Light = 2;
    ASSERT_EQ(wait(m_Keyboard->SetLightInfo(info)), kResultOk);
    // Filling with white writes weighted: at brightness level 2 the weight is 135, so 255 x 135 >>
    // 8 = 134.
    ASSERT_EQ(wait(m_Keyboard->FillCustomColours({255, 255, 255, 255})), kResultOk);
    std::vector<std::uint8_t> page = customPage(2);
    const int led = ledOf(red);
    ASSERT_LT(led, 170);
    EXPECT_EQ(page[static_cast<std::size_t>(led * 3)], 134);
    // Only the selected group's page is written; group 0 stays all zero.
    EXPECT_EQ(customPage(0), std::vector<std::uint8_t>(512, 0));

    // One key: its colour as it is, the others as the group holds them (raw).
    ASSERT_EQ(wait(m_Keyboard->SetCustomColours(key, {255, 0, 0, 255})), kResultOk);
    page = customPage(2);
    EXPECT_EQ(page[static_cast<std::size_t>(led * 3)], 255);
    EXPECT_EQ(page[static_cast<std::size_t>(led * 3 + 1)], 0);
    const int other = ledOf(65);
    // Another key now reads 255 rather than the 134 it had after the fill, showing it was
    // rewritten raw.
    EXPECT_EQ(page[static_cast<std::size_t>(other * 3)], 255);
    // The profile keeps the group's colours per position, independent of the LED map.
    const std::vector<RgbaColor> stored =
        static_cast<CKeyboardProfiledata&>(m_Keyboard->ProfileData()).ReadCustomLightColors(2, 170);
    EXPECT_EQ(stored[red], (RgbaColor{255, 0, 0, 255}));
    EXPECT_EQ(m_Keyboard->CustomColours()[red], (RgbaColor{255, 0, 0, 255}));

    // Clear: every key of the page black.
    ASSERT_EQ(wait(m_Keyboard->FillCustomColours({})), kResultOk);
    EXPECT_EQ(customPage(2), std::vector<std::uint8_t>(512, 0));

    // A group the page does not offer is never written.
    info = m_Keyboard->GetLightInfo();
    // The group count itself is one past the last group. SetLightInfo's result is not checked;
    // only WriteCustomColours must refuse it.
    info.CustomGroup = kKeyboardCustomGroups;
    wait(m_Keyboard->SetLightInfo(info));
    EXPECT_EQ(wait(m_Keyboard->WriteCustomColours()), kResultInvalidParam);
}

// ---- game events ----

TEST_F(LightingKeyboard, AGameEventShowsItsModeForFiveSecondsAndReturns) {
    ASSERT_EQ(wait(m_Keyboard->SetLightInfo(change(LightControl::Mode, 5))), kResultOk);
    // The lambda captures current by reference, so reassigning it later changes which device the
    // next event finds.
    CTessarinUSBDevice* current = m_Keyboard.get();
    GameLighting game(m_Loop, [&] { return current; });

    // Bad events do nothing and start no timer.
    EXPECT_EQ(game.OnGameEvent(3, 9), GameLighting::Outcome::BadWparam);
    EXPECT_EQ(game.OnGameEvent(0, 31), GameLighting::Outcome::BadMode);
    EXPECT_FALSE(game.ReturnPending());
    EXPECT_EQ(m_Keyboard->GetLightInfo().SelectItem, 5);

    // The shown mode goes to the keyboard, and the mode it replaced, 5, is kept in OldLedmode.
    // settle waits for that queued write.
    EXPECT_EQ(game.OnGameEvent(0, 9), GameLighting::Outcome::Shown);
    settle();
    EXPECT_EQ(m_Keyboard->GetLightInfo().SelectItem, 9);
    EXPECT_EQ(m_Keyboard->GetLightInfo().OldLedmode, 5);
    EXPECT_EQ(deviceSetting(1), 9);

    // A second event within the five seconds postpones the return and keeps mode 5 saved.
    advance(std::chrono::milliseconds(4000));
    EXPECT_EQ(game.OnGameEvent(0, 7), GameLighting::Outcome::Shown);
    advance(std::chrono::milliseconds(4000));
    EXPECT_TRUE(game.ReturnPending());
    EXPECT_EQ(m_Keyboard->GetLightInfo().SelectItem, 7);
    advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(game.ReturnPending());
    settle();
    EXPECT_EQ(m_Keyboard->GetLightInfo().SelectItem, 5);
    EXPECT_EQ(deviceSetting(1), 5);

    // The return goes to the device the event changed, not to whichever is current then.
    EXPECT_EQ(game.OnGameEvent(1, 9), GameLighting::Outcome::Shown);
    current = nullptr;
    EXPECT_EQ(game.OnGameEvent(0, 9), GameLighting::Outcome::NoDevice);
    advance(kGameLightingTime);
    settle();
    EXPECT_EQ(m_Keyboard->GetLightInfo().SelectItem, 5);

    // A device gone before its return is left alone.
    current = m_Keyboard.get();
    EXPECT_EQ(game.OnGameEvent(0, 9), GameLighting::Outcome::Shown);
    // The device is destroyed before its return time. Once the period passes, nothing is left
    // pending.
    m_Keyboard.reset();
    advance(kGameLightingTime);
    EXPECT_FALSE(game.ReturnPending());
}

// ---- colour picker file ----

class ColourFile : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(m_Root); }
    // Binary mode writes the text byte for byte.
    void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string m_Root = makeRoot();
    std::string m_User = m_Root + "/color_option_info.config";
    std::string m_Default = shippedDataFolder() + "DefaultData/color_option_info.config";
};

TEST_F(ColourFile, RoundTripsAndFallsBackToTheDefaultCopy) {
    ColourOptions options;
    options.presets[0] = 0xFF0A141E;
    options.presets[19] = 0x80FFFFFF;
    options.presetSelected = 19;
    options.collected[3] = 0xFF112233;
    options.collectedSelected = 3;
    // Both arrays and both selections survive a save and load unchanged.
    ASSERT_TRUE(saveColourOptions(m_User, options));
    EXPECT_EQ(loadColourOptions(m_User, m_Default), options);

    // Missing: the default copy, written to the user's folder.
    fs::remove(m_User);
    bool writable = false;
    const ColourOptions shipped = loadColourOptions(m_User, m_Default, &writable);
    EXPECT_TRUE(writable);
    EXPECT_EQ(shipped.presets[0], 0xFFFF0000u);
    EXPECT_TRUE(fs::exists(m_User));
    // Neither file: black and nothing selected.
    fs::remove(m_User);
    // With neither file present, the result is the default-constructed options.
    EXPECT_EQ(loadColourOptions(m_User, m_Root + "/none"), ColourOptions{});
}

TEST_F(ColourFile, BadInputsReadAsNone) {
    // Bad entries in this file: a colour that is not hex, a colour given as a number, a preset
    // selection of 20 (one past the 20 slots), and a collected colour without UserData.
    write(m_User, R"({"coloroptioninfo": {
        "palletDialogcoloroption": [{"color": "zz"}, {"color": "#00ff00"}, {"color": 5}],
        "palletDialogcoloroption_selectitem": 20,
        "palletDialogcollectcoloroption": [{"color": "FF010203"}, {"color": "FF040506", "UserData": "1"}],
        "palletDialogcollectcoloroption_selectitem": -1}})");
    const ColourOptions options = loadColourOptions(m_User, m_Default);
    EXPECT_EQ(options.presets[0], 0u);
    // "#00ff00" is read without an alpha byte, so the value's top byte is 0.
    EXPECT_EQ(options.presets[1], 0x00FF00u);
    EXPECT_EQ(options.presets[2], 0u);
    EXPECT_EQ(options.presetSelected, -1);
    // A collected slot counts as filled only when it carries UserData.
    EXPECT_EQ(options.collected[0], std::nullopt);  // no UserData
    EXPECT_EQ(options.collected[1], 0xFF040506u);
    EXPECT_EQ(options.collectedSelected, -1);

    // A file that does not parse is kept aside before the default copy replaces it.
    write(m_User, "{ not json");
    bool writable = false;
    loadColourOptions(m_User, m_Default, &writable);
    EXPECT_TRUE(writable);
    EXPECT_TRUE(fs::exists(m_User + ".bad"));
    EXPECT_EQ(loadColourOptions(m_User, m_Default).presets[0], 0xFFFF0000u);

    // One that cannot be read is never replaced unread.
    const std::string before = "{\"coloroptioninfo\": {}}";
    write(m_User, before);
    {
        // While this object lives, reads of the user's file fail. The load must not treat such a
        // file as missing and overwrite it.
        ScopedReadFailure failing([&](const std::string& path) { return path == m_User; });
        loadColourOptions(m_User, m_Default, &writable);
    }
    EXPECT_FALSE(writable);
    std::string after;
    ASSERT_TRUE(readFile(m_User, after));
    // The file keeps its bytes exactly, and the load reports it as not writable.
    EXPECT_EQ(after, before);
}

}  // namespace
