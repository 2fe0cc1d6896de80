// The keyboard device object against the virtual keyboard (and, where the device must answer
// what no keyboard does, the scripted fake): attach, settings read-back and writes, the key
// table with its macro renumbering, failures, and the event codes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "device/model/keyboard_device.h"
#include "device/model/peripheral_devices.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "fake_hid.h"
#include "macros/macro_store.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "profile/json_file.h"
#include "protocol/macro_block.h"
#include "protocol/supported_interfaces.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using emu::Area;
using emu::FaultKind;

// mkdtemp fills in the XXXXXX of the local array in place and returns null on failure. The array
// is copied into the returned string before it goes out of scope. An empty string means no folder,
// and SetUp then fails.
std::string makeRoot() {
    char pattern[] = "/tmp/qm-keyboard-XXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A device object set up as the device manager does, on any backend.
class KeyboardFixture : public ::testing::Test {
protected:
    // m_Root is built when the fixture is constructed, so a failed mkdtemp stops the test here
    // before any device is made.
    void SetUp() override { ASSERT_FALSE(m_Root.empty()); }
    // Removes the temporary tree with every profile and macro file the devices wrote.
    void TearDown() override { fs::remove_all(m_Root); }

    // Sets the device up with key and LED counts, a name, the USB slot and the light config before
    // InitPage. By default it uses the first supported interface record, and a test can pass
    // another slot to change the device class.
    template <typename Device = CTessarinKeyboardDevice>
    std::unique_ptr<Device> makeDevice(hid::HidBackend& backend,
                                       const UsbInterfaceRecord& slot = g_SupportedInterfaces[0]) {
        // Every context stays while the fixture lives: a device made earlier keeps its own.
        m_Contexts.push_back(std::make_unique<DeviceContext>(
            DeviceContext{backend, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"}));
        // The device keeps a reference to this context. Each context lives in its own heap
        // allocation, so later push_backs that grow the vector never move it.
        auto device = std::make_unique<Device>(*m_Contexts.back());
        // The LED count of 170 is also the limit the attach test uses: an LED byte of 170 or more
        // counts as no LED.
        device->SetKeyCount(170);
        device->SetLedCount(170);
        device->SetDeviceName("keyboard");
        device->BindSlot(slot);
        device->SetLightConfigName("velto_light");
        device->InitPage();
        return device;
    }

    // Writes keyboard/macro.config with one MacroInfo entry per macro number from 0 to macros-1.
    // Tests use the count to decide which macro numbers exist, so any reference at or above it
    // counts as missing.
    void writeMacroConfig(int macros) {
        Json::Value document;
        Json::Value& list = document["MacroInfo"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < macros; ++i) {
            Json::Value macro;
            macro["MacroName"] = "macro_" + std::to_string(i);
            // The index appended to the fixed prefix keeps each Guid distinct within a test.
            macro["Guid"] = "2024_01_01_00_00_00_00" + std::to_string(i);
            list.append(macro);
        }
        ASSERT_EQ(SaveJsonDocument(m_Root + "/keyboard/macro.config", document), 0);
    }

    // Runs the UI thread's work until done() holds; the event readers and the device's worker
    // post to it.
    template <typename Done>
    bool runUntil(Done done) {
        // The event readers and the device worker post their results to m_Loop, so a test only
        // sees them after running this loop.
        return m_Loop.runUntil(done);
    }
    // Runs the UI thread's work until the device work behind ticket is done; its result.
    int wait(const WorkTicket& ticket) {
        // Runs the loop until the posted work behind the ticket finishes, and only then reads its
        // result.
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }

    // Moves the fake clock and runs the timers that are now due. Delayed read-backs fire only
    // through this, never on their own.
    void advance(std::chrono::milliseconds time) {
        m_Clock.advance(time);
        m_Loop.runDue();
    }

    std::string m_Root = makeRoot();
    FakeClock m_Clock;
    // Declared after m_Clock, so the clock is already constructed when the loop takes it.
    LoopDispatcher m_Loop{m_Clock};
    // Contexts are never removed during a test, so a device made earlier keeps a valid context.
    std::vector<std::unique_ptr<DeviceContext>> m_Contexts;
};

// The virtual keyboard on its cable, attached.
class VirtualKeyboard : public KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        // The bus must have a keyboard plugged in before the device can open its command path.
        ASSERT_TRUE(m_Bus.plug("keyboard"));
        m_Keyboard = makeDevice(m_Bus);
        // Opens the command interface in cable mode. The attach then reads the layout and the
        // settings, and both must succeed before any test body runs.
        ASSERT_EQ(m_Keyboard->Transport().OpenCommandInterface(
                      emu::VirtualBus::commandPath("keyboard"), kModeCable),
                  0);
        ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk);
    }
    void TearDown() override {
        // Destroys the device before the base TearDown removes the folder its profile files are
        // in.
        m_Keyboard.reset();
        KeyboardFixture::TearDown();
    }

    emu::Peripheral& firmware() { return *m_Bus.firmware("keyboard"); }
    std::uint8_t deviceSetting(std::size_t byte) { return firmware().setting(0, byte); }
    // Looks up the device key index for a layout position, then reads the three bytes at index
    // times 3 in the firmware's key code area. This is what the keyboard would actually use for
    // that position.
    PositionKeyCode deviceKeyAt(int position) {
        const std::vector<std::uint8_t> codes = firmware().area(Area::KeyCodes);
        const std::size_t at = std::size_t{m_Keyboard->KeyPositionMap()[position]} * 3;
        return {codes[at], codes[at + 1], codes[at + 2]};
    }
    // The path of the active profile file the device saves to.
    std::string profileFile() { return m_Keyboard->ProfileData().GetProfilePath(); }

    // The virtual bus runs on the fixture's fake clock, so its timing follows advance().
    emu::VirtualBus m_Bus{emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    std::unique_ptr<CTessarinKeyboardDevice> m_Keyboard;
};

// After the attach, every layout position with a real code maps to a device key whose stored code
// equals the layout table, and every empty position maps to kNoPosition. A key's LED is
// kNoPosition when the key has none or when its LED byte is 170 or more. The count of mapped
// positions must equal both DeviceKeyCount and the size of the firmware's key byte area.
TEST_F(VirtualKeyboard, AttachMapsEveryKeyAndReadsTheSettingsBack) {
    ASSERT_TRUE(m_Keyboard->LayoutValid());
    const std::vector<std::uint8_t> leds = firmware().area(Area::KeyBytes);
    EXPECT_EQ(m_Keyboard->DeviceKeyCount(), static_cast<int>(leds.size()));
    int mapped = 0;
    for (int p = 0; p < static_cast<int>(kLayoutPositions); ++p) {
        const std::uint8_t key = m_Keyboard->KeyPositionMap()[p];
        if (keyPositionTable()[p] == kEmptyKeyCode) {
            EXPECT_EQ(key, kNoPosition) << p;  // the virtual keyboard has no empty key
            continue;
        }
        ASSERT_NE(key, kNoPosition) << p;
        ++mapped;
        EXPECT_EQ(deviceKeyAt(p), keyPositionTable()[p]) << p;
        const std::uint8_t expectedLed =
            key == kDeviceKeyWithoutLed || leds[key] >= 170 ? kNoPosition : leds[key];
        EXPECT_EQ(m_Keyboard->LedPositionMap()[p], expectedLed) << p;
    }
    EXPECT_EQ(mapped, m_Keyboard->DeviceKeyCount());

    // The factory block of slot 0: brightness 4, speed byte 2, polling rate byte 3 (not read).
    EXPECT_EQ(m_Keyboard->ActiveSlot(), 0);
    EXPECT_EQ(m_Keyboard->GetLightInfo().Light, 4);
    EXPECT_EQ(m_Keyboard->GetLightInfo().Speed, 2);
    // The attach saves the values it read into the profile file as well as into memory.
    const Json::Value saved = LoadJsonDocument(profileFile());
    EXPECT_EQ(saved["Device"][0]["LightInfo"]["Light"].asInt(), 4);
}

// Macro numbers are renumbered by their first use in position order: 5 becomes 0, 2 becomes 1 and
// 6 becomes 2, and b2 is kept. With macros 0 to 6 only, macro 7 is missing, so position 4 sends
// its layout default. Non-macro codes pass unchanged.
TEST_F(VirtualKeyboard, MacroReferencesAreRenumberedInTheirOrderOfUse) {
    writeMacroConfig(7);  // macros 0-6
    const std::uint8_t play = kKeyTypeMacroPlay;
    struct Case {
        int position;
        PositionKeyCode assigned;
        PositionKeyCode sent;
    };
    const Case cases[] = {
        {1, {play, 5, 1}, {play, 0, 1}},
        {2, {play, 2, 1}, {play, 1, 1}},
        {3, {play, 5, 2}, {play, 0, 2}},
        {4, {play, 7, 1}, keyPositionTable()[4]},  // no macro 7: the default goes out
        {5, {kKeyTypeMacroRepeat, 6, 3}, {kKeyTypeMacroRepeat, 2, 3}},
        {6, {0x20, 0x01, 0x04}, {0x20, 0x01, 0x04}},  // Ctrl+A, as it is
    };
    for (const Case& c : cases)
        ASSERT_EQ(m_Keyboard->SetKeyAssignment(c.position, c.assigned), kResultOk);

    // UsedMacroList gives the user's macro numbers in that first-use order. Its index is the
    // number the keyboard receives.
    EXPECT_EQ(m_Keyboard->UsedMacroList(), (std::vector<int>{5, 2, 6}));
    EXPECT_EQ(wait(m_Keyboard->WriteKeyTable(0)), kResultOk);
    // The keyboard receives the renumbered codes, while the profile keeps the user's own numbers
    // in b1.
    for (const Case& c : cases) {
        EXPECT_EQ(deviceKeyAt(c.position), c.sent) << "position " << c.position;
        // The profile keeps the user's macro numbers.
        EXPECT_EQ(m_Keyboard->KeyAssignments()[c.position].current.b1, c.assigned.b1);
    }
    // Untouched keys keep their own codes.
    EXPECT_EQ(deviceKeyAt(0), keyPositionTable()[0]);
}

// With only macros 0 and 1 present, the check leaves position 10 (macro 1) alone and resets
// position 11 (macro 2) to its default. The reset is also saved, so the profile file's Assignment
// equals its DefaultAssignment.
TEST_F(VirtualKeyboard, CheckMacroReferencesRestoresKeysOfMissingMacros) {
    writeMacroConfig(2);
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(10, {kKeyTypeMacroPlay, 1, 0}), kResultOk);
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(11, {kKeyTypeMacroPlay, 2, 0}), kResultOk);
    m_Keyboard->CheckMacroReferences();
    EXPECT_EQ(m_Keyboard->KeyAssignments()[10].current.type, kKeyTypeMacroPlay);
    EXPECT_EQ(m_Keyboard->KeyAssignments()[11].current, m_Keyboard->KeyAssignments()[11].defaults);
    const Json::Value saved = LoadJsonDocument(profileFile());
    EXPECT_EQ(saved["Device"][0]["KeyList"][11]["Assignment"].asInt(),
              saved["Device"][0]["KeyList"][11]["DefaultAssignment"].asInt());
}

TEST_F(VirtualKeyboard, SettingsAreCheckedSavedAndWritten) {
    // byte is the setting's offset in slot 0 of the firmware, and sent is the value expected
    // there. A rejected case expects the value that an earlier case left.
    struct Case {
        KeyboardSetting setting;
        int value;
        int result;
        int byte;  // in the device's slot 0, -1 for a setting no command carries
        int sent;
    };
    // The cases run in order on one device, so a rejected case is checked against what the case
    // before it stored. PollingRate 4, RepeatDelay 4 and WinFlag -1 are out of range. Speed 1
    // appears on the device as 3. Repeat and RepeatDelay have no device byte.
    const Case cases[] = {
        {KeyboardSetting::WinFlag, 1, kResultOk, 21, 1},
        {KeyboardSetting::WFlag, 1, kResultOk, 19, 1},
        {KeyboardSetting::Key6Flag, 1, kResultOk, 20, 1},
        {KeyboardSetting::PollingRate, 1, kResultOk, 22, 1},
        {KeyboardSetting::PollingRate, 4, kResultInvalidParam, 22, 1},
        {KeyboardSetting::Speed, 1, kResultOk, 3, 3},
        {KeyboardSetting::Repeat, 20, kResultOk, -1, 0},
        {KeyboardSetting::RepeatDelay, 2, kResultOk, -1, 0},
        {KeyboardSetting::RepeatDelay, 4, kResultInvalidParam, -1, 0},
        {KeyboardSetting::WinFlag, -1, kResultInvalidParam, 21, 1},
    };
    for (const Case& c : cases) {
        // begins counts the configuration sessions the firmware has seen. Each accepted change to
        // a setting the device holds must open exactly one session.
        const std::uint64_t begins = firmware().counters().begins;
        const int before = m_Keyboard->GetSetting(c.setting);
        EXPECT_EQ(wait(m_Keyboard->SetSetting(c.setting, c.value)), c.result)
            << keyboardSettingInfo(c.setting).name << " " << c.value;
        // A rejected value must leave GetSetting returning the value it had before the call.
        const bool applied = c.result == kResultOk;
        EXPECT_EQ(m_Keyboard->GetSetting(c.setting), applied ? c.value : before);
        if (c.byte >= 0) {
            EXPECT_EQ(deviceSetting(static_cast<std::size_t>(c.byte)), c.sent)
                << keyboardSettingInfo(c.setting).name;
        }
        // Only a valid change of a setting the device keeps is written.
        EXPECT_EQ(firmware().counters().begins - begins, applied && c.byte >= 0 ? 1u : 0u);
    }
    // Repeat and RepeatDelay live only here in the profile's SystemStages. WinFlag is saved as
    // well as sent.
    const Json::Value stages = LoadJsonDocument(profileFile())["Device"][0]["SystemStages"];
    EXPECT_EQ(stages["Repeat"].asInt(), 20);
    EXPECT_EQ(stages["RepeatDelay"].asInt(), 2);
    EXPECT_EQ(stages["WinFlag"].asInt(), 1);

    EXPECT_EQ(m_Keyboard->ResetRepeatSettings(), kResultOk);  // the factory profile's 31 and 1
    EXPECT_EQ(m_Keyboard->GetSetting(KeyboardSetting::Repeat), 31);
    EXPECT_EQ(m_Keyboard->GetSetting(KeyboardSetting::RepeatDelay), 1);
    // The repeat reset leaves settings other than Repeat and RepeatDelay as they were.
    EXPECT_EQ(m_Keyboard->GetSetting(KeyboardSetting::WinFlag), 1);
}

// A change goes to the on-board slot the keyboard has active, never over another slot.
TEST_F(VirtualKeyboard, SettingsAreWrittenToTheActiveSlot) {
    // Moves the firmware to slot 2 and changes slot 2's lighting behind the device's back. The
    // read-back then makes the device learn slot 2 and its own block.
    ASSERT_TRUE(firmware().setActiveProfile(2));
    ASSERT_TRUE(firmware().setSetting(2, KeyboardBlock::kLight, 1));
    ASSERT_EQ(wait(m_Keyboard->ReadSettingsBlock()), kResultOk);
    ASSERT_EQ(m_Keyboard->ActiveSlot(), 2);
    // Snapshot of slot 0 from byte 1 on. Byte 0 is left out and is checked by itself below.
    std::vector<std::uint8_t> slot0;
    for (std::size_t byte = 1; byte < kKeyboardSettingsSize; ++byte)
        slot0.push_back(firmware().setting(0, byte));

    // The write must land in slot 2, built on slot 2's block: its lighting byte 1 stays, and its
    // first byte still reads 2.
    ASSERT_EQ(wait(m_Keyboard->SetSetting(KeyboardSetting::WinFlag, 1)), kResultOk);
    EXPECT_EQ(firmware().setting(2, KeyboardBlock::kWinFlag), 1);
    EXPECT_EQ(firmware().setting(2, KeyboardBlock::kLight), 1);  // slot 2's own lighting stays
    EXPECT_EQ(firmware().setting(2, KeyboardBlock::kFirstByte), 2);
    // Slot 0 must come through unchanged, byte for byte.
    for (std::size_t byte = 1; byte < kKeyboardSettingsSize; ++byte)
        EXPECT_EQ(firmware().setting(0, byte), slot0[byte - 1]) << byte;
    EXPECT_EQ(firmware().setting(0, KeyboardBlock::kFirstByte), 2);  // still the active slot
}

// The keyboard may be on another on-board slot than the one read last: back after a detach, an
// attach that could not read the slot, a device object that opened it without an attach (the
// command line's profile select). A write then reads the slot first instead of writing over
// another slot.
TEST_F(VirtualKeyboard, AWriteWithoutTheSlotReadGoesToTheActiveSlot) {
    // Measures how many reports one attach sends. Faulting that report number makes the attach's
    // last report, the settings block read, go unanswered.
    const std::uint64_t start = firmware().counters().requests;
    ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk);
    const auto perAttach = static_cast<int>(firmware().counters().requests - start);
    enum class Way { AttachWithoutSlot, OpenedAgain, NoAttach };
    std::unique_ptr<CTessarinKeyboardDevice> own;
    // Each way the device can miss the slot change is tried with a settings-only write and with a
    // whole-profile apply.
    for (const Way way : {Way::AttachWithoutSlot, Way::OpenedAgain, Way::NoAttach}) {
        for (const bool wholeProfile : {false, true}) {
            const std::string what = std::to_string(static_cast<int>(way)) +
                                     (wholeProfile ? " whole profile" : " settings");
            const std::string path = emu::VirtualBus::commandPath("keyboard");
            // Drops the separate device from the previous round so that m_Keyboard can hold the
            // keyboard again.
            own.reset();
            // The previous round may have detached m_Keyboard, so the interface is reopened before
            // the fresh attach.
            if (!m_Keyboard->Transport().IsOpen()) {
                ASSERT_EQ(m_Keyboard->Transport().OpenCommandInterface(path, kModeCable), 0);
            }
            // A good attach on slot 0 first, then the firmware moves to slot 2 without the device
            // being told.
            ASSERT_TRUE(firmware().setActiveProfile(0));
            ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk) << what;
            ASSERT_EQ(m_Keyboard->ActiveSlot(), 0);
            ASSERT_TRUE(firmware().setActiveProfile(2));
            CTessarinKeyboardDevice* keyboard = m_Keyboard.get();
            if (way == Way::AttachWithoutSlot) {
                // The last report of an attach reads the settings block.
                ASSERT_TRUE(m_Bus.injectFault("keyboard", FaultKind::NoAnswer, perAttach));
                // The layout read still succeeds, so the attach reports success even though the
                // slot read got no answer.
                ASSERT_EQ(wait(m_Keyboard->OnAttached()), kResultOk) << what;  // layout read
            } else if (way == Way::OpenedAgain) {
                m_Keyboard->Detach();
                ASSERT_EQ(m_Keyboard->Transport().OpenCommandInterface(path, kModeCable), 0);
            } else {
                m_Keyboard->Detach();  // one device object holds the keyboard at a time
                own = makeDevice(m_Bus);
                keyboard = own.get();
                ASSERT_EQ(keyboard->Transport().OpenCommandInterface(path, kModeCable), 0);
            }
            // All of slot 0, byte 0 included, must survive whatever write follows.
            std::vector<std::uint8_t> slot0;
            for (std::size_t byte = 0; byte < kKeyboardSettingsSize; ++byte)
                slot0.push_back(firmware().setting(0, byte));

            const int profileWinFlag = keyboard->GetSetting(KeyboardSetting::WinFlag);
            // The settings write sends the opposite of the profile's WinFlag. For the whole
            // profile, the firmware is given the opposite first and the apply must restore the
            // profile's own value.
            int winFlag = 1 - profileWinFlag;
            if (wholeProfile) {
                ASSERT_TRUE(firmware().setSetting(2, KeyboardBlock::kWinFlag, winFlag));
                winFlag = profileWinFlag;
                ASSERT_TRUE(keyboard->Profiles().SelectProfile(0).ok());
                // The result is not checked. Without a layout read no key table is sent, but the
                // settings still go out.
                wait(keyboard->LastProfileWrite());  // no key table without a layout read
            } else {
                ASSERT_EQ(wait(keyboard->SetSetting(KeyboardSetting::WinFlag, winFlag)), kResultOk);
            }
            // In every way, the write first reads the active slot and lands in slot 2. The device
            // then reports slot 2 as active.
            EXPECT_EQ(firmware().setting(2, KeyboardBlock::kWinFlag), winFlag) << what;
            EXPECT_EQ(firmware().setting(2, KeyboardBlock::kFirstByte), 2) << what;
            for (std::size_t byte = 0; byte < kKeyboardSettingsSize; ++byte)
                EXPECT_EQ(firmware().setting(0, byte), slot0[byte]) << what << " byte " << byte;
            EXPECT_EQ(keyboard->ActiveSlot(), 2) << what;
            // Releases the separate device so the next round's m_Keyboard can open the keyboard.
            if (own)
                own->Detach();
        }
    }
}

TEST_F(VirtualKeyboard, WriteFailuresAreReportedAndEndStillFollows) {
    struct Case {
        const char* what;
        // nth counts the reports of the write. The key table sends its information block (0x03)
        // first, so its data write is the third report.
        int nth;  // the failing report: 1 begin, 2 the write (after 0x03 for the key table)
        FaultKind fault;
        bool keyTable;
        int result;
    };
    // StatusFE and StatusFF map to different results: busy and error.
    const Case cases[] = {
        {"settings block write", 2, FaultKind::StatusFE, false, kResultStatusBusy},
        {"settings begin", 1, FaultKind::StatusFF, false, kResultStatusError},
        {"key table write", 3, FaultKind::StatusFE, true, kResultStatusBusy},
        {"key table information block", 1, FaultKind::StatusFE, true, kResultStatusBusy},
    };
    for (const Case& c : cases) {
        const emu::Peripheral::Counters before = firmware().counters();
        ASSERT_TRUE(m_Bus.injectFault("keyboard", c.fault, c.nth));
        const int result =
            wait(c.keyTable ? m_Keyboard->WriteKeyTable(0) : m_Keyboard->WriteParameters());
        EXPECT_EQ(result, c.result) << c.what;
        const emu::Peripheral::Counters after = firmware().counters();
        // No session may be left open, whichever report failed.
        EXPECT_FALSE(after.configOpen) << c.what;
        // A key table whose information block fails never sent a begin, so no end is owed. Every
        // other case began a session and must send exactly one end despite the failure.
        const bool beganAtAll = !(c.keyTable && c.nth == 1);
        EXPECT_EQ(after.ends - before.ends, beganAtAll ? 1u : 0u) << c.what;
    }
    EXPECT_EQ(wait(m_Keyboard->WriteKeyTable(1)), kResultInvalidParam);  // bank 1: nothing sent
    EXPECT_FALSE(firmware().counters().configOpen);
}

// The firmware's brightness is set to 1. A read that fails at either report must leave the
// in-memory value of 4, the settings mirror and the profile file exactly as they were.
TEST_F(VirtualKeyboard, AFailedReadBackChangesNothing) {
    const std::string fileBefore = readFile(profileFile());
    const KeyboardSettingsBlock mirror = m_Keyboard->SettingsMirror();
    firmware().setSetting(0, 2, 1);  // brightness 1, changed on the keyboard
    for (int nth : {1, 2}) {         // the slot read, then the block read
        ASSERT_TRUE(m_Bus.injectFault("keyboard", FaultKind::NoAnswer, nth));
        EXPECT_EQ(wait(m_Keyboard->ReadSettingsBlock()), kResultNoAnswer);
        EXPECT_EQ(m_Keyboard->GetLightInfo().Light, 4);
        EXPECT_EQ(m_Keyboard->SettingsMirror(), mirror);
        EXPECT_EQ(readFile(profileFile()), fileBefore);
    }
    // The read that succeeds takes the new brightness and keeps the mirror it replaced as the
    // previous one.
    EXPECT_EQ(wait(m_Keyboard->ReadSettingsBlock()), kResultOk);
    EXPECT_EQ(m_Keyboard->GetLightInfo().Light, 1);
    EXPECT_EQ(m_Keyboard->PreviousSettingsMirror(), mirror);
}

TEST_F(VirtualKeyboard, AReattachThatFailsLeavesNothingMapped) {
    ASSERT_TRUE(m_Keyboard->LayoutValid());
    // The third report of the attach fails, which aborts the layout read part way through.
    ASSERT_TRUE(m_Bus.injectFault("keyboard", FaultKind::StatusFE, 3));  // begin, 0x03, 0x07
    wait(m_Keyboard->OnAttached());
    // A failed layout read clears the whole map instead of keeping the earlier layout, so no
    // position points at a stale key.
    EXPECT_FALSE(m_Keyboard->LayoutValid());
    for (std::size_t p = 0; p < kLayoutPositions; ++p) {
        EXPECT_EQ(m_Keyboard->KeyPositionMap()[p], kNoPosition);
        EXPECT_EQ(m_Keyboard->LedPositionMap()[p], kNoPosition);
    }
    const std::vector<std::uint8_t> table = firmware().area(Area::KeyCodes);
    const std::uint64_t requests = firmware().counters().requests;
    // Without a valid layout, the key table write returns NoAnswer without sending a single
    // request, and no session is left open.
    EXPECT_EQ(wait(m_Keyboard->WriteKeyTable(0)), kResultNoAnswer);
    EXPECT_EQ(firmware().counters().requests, requests);  // nothing sent
    EXPECT_EQ(firmware().area(Area::KeyCodes), table);
    EXPECT_FALSE(firmware().counters().configOpen);
}

TEST_F(VirtualKeyboard, ChangesMadeOnTheKeyboardComeBackThroughItsEvents) {
    // The event reader delivers the keyboard's own reports. Each expectation below waits on the
    // loop, because results are posted there.
    ASSERT_TRUE(m_Keyboard->OpenEventInterface(emu::VirtualBus::eventPath("keyboard"), false));

    ASSERT_TRUE(firmware().setActiveProfile(2));  // 0x1002
    EXPECT_TRUE(runUntil([&] { return m_Keyboard->ActiveSlot() == 2; }));

    // One report sets both the active slot and the second value.
    ASSERT_TRUE(m_Bus.emitEvent("keyboard", 0x1123));  // slot 3, second value 2
    EXPECT_TRUE(runUntil([&] { return m_Keyboard->ActiveSlot() == 3; }));
    EXPECT_EQ(m_Keyboard->SecondValue(), 2);

    ASSERT_TRUE(firmware().setActiveProfile(0));
    EXPECT_TRUE(runUntil([&] { return m_Keyboard->ActiveSlot() == 0; }));
    // A change made on the keyboard comes in as 0x401. It schedules a read-back 50 ms later
    // instead of reading at once.
    ASSERT_TRUE(firmware().setSetting(0, 2, 2));  // 0x401: read back 50 ms later
    // Waits until the read-back timer is armed, because the event is handled on the reader's
    // thread before it posts to the loop.
    EXPECT_TRUE(runUntil([&] { return m_Loop.nextDue() != Clock::time_point::max(); }));
    // At 49 ms the timer has not fired, and the old brightness still shows.
    advance(std::chrono::milliseconds(49));
    EXPECT_EQ(m_Keyboard->GetLightInfo().Light, 4);
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(runUntil([&] { return m_Keyboard->GetLightInfo().Light == 2; }));
    m_Keyboard->CloseEventInterface(false);
}

TEST_F(VirtualKeyboard, ADeviceResetResetsTheProfileWithoutWritingIt) {
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(0, {0x20, 0x00, 0x04}), kResultOk);
    // Saving writes the profile and sends the key table, so the device and the profile agree
    // before the reset.
    const KeyTableSave save = m_Keyboard->SaveKeyAssignments();
    ASSERT_TRUE(save.profileSaved);
    ASSERT_EQ(wait(save.keyTable), kResultOk);
    const std::uint64_t begins = firmware().counters().begins;

    // 0x0402 reports a reset on the keyboard. After 50 ms the profile's assignments return to
    // their defaults, and no configuration session is opened to send them.
    m_Keyboard->OnEventCode(0x0402);
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(m_Keyboard->KeyAssignments()[0].current, m_Keyboard->KeyAssignments()[0].defaults);
    EXPECT_EQ(firmware().counters().begins, begins);  // read back only
}

TEST_F(VirtualKeyboard, AResetReportedWhileNotLinkedIsIgnored) {
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(0, {0x20, 0x00, 0x04}), kResultOk);
    const KeyTableSave save = m_Keyboard->SaveKeyAssignments();
    ASSERT_TRUE(save.profileSaved);
    ASSERT_EQ(wait(save.keyTable), kResultOk);
    // While the transport reads as closed, the reset report is dropped, and no reset is left
    // pending for later.
    m_Keyboard->Transport().SetOpen(false);
    m_Keyboard->OnEventCode(0x0402);
    advance(std::chrono::milliseconds(50));
    m_Keyboard->Transport().SetOpen(true);
    // Once open again, a plain read-back code does not apply the earlier reset, and position 0
    // keeps usage 0x04.
    m_Keyboard->OnEventCode(0x0401);  // a later read-back resets nothing
    advance(std::chrono::milliseconds(50));
    EXPECT_EQ(m_Keyboard->KeyAssignments()[0].current.b2, 0x04);
}

// --- the keyboard's slot codes, and dispatch by device class ----------------------------------

TEST_F(VirtualKeyboard, SlotCodes) {
    // The cases run in order on one device. 0x1204 and 0x0403 leave the slot and second value as
    // 0x1125 set them.
    struct Case {
        std::uint16_t code;
        int slot;
        int second;
    };
    const Case cases[] = {
        {0x1103, 3, 0}, {0x1023, 3, 0}, {0x1125, 5, 2}, {0x1204, 5, 2}, {0x0403, 5, 2},
    };
    for (const Case& c : cases) {
        m_Keyboard->OnEventCode(c.code);
        EXPECT_EQ(m_Keyboard->ActiveSlot(), c.slot) << std::hex << c.code;
        EXPECT_EQ(m_Keyboard->SecondValue(), c.second) << std::hex << c.code;
    }
    // Slot codes apply only while the transport is open, so 0x1001 leaves slot 5.
    m_Keyboard->Transport().SetOpen(false);  // only while linked
    m_Keyboard->OnEventCode(0x1001);
    EXPECT_EQ(m_Keyboard->ActiveSlot(), 5);
}

// Records what the base hands on.
class RecordingDevice final : public CTessarinUSBDevice {
public:
    // Passes null as the base's second argument.
    explicit RecordingDevice(DeviceContext& context) : CTessarinUSBDevice(context, nullptr) {}
    // Stops the base's threads in the destructor body, before readBacks and notifications are
    // destroyed, so no thread can touch them after that.
    ~RecordingDevice() override { StopThreads(); }
    // Counts the delayed read-backs the base schedules.
    void DeferredOperation1() override { ++readBacks; }
    // Records each code the base passes on as a notification.
    void OnDeviceNotification(std::uint16_t code) override { notifications.push_back(code); }
    int readBacks = 0;
    std::vector<std::uint16_t> notifications;
};

class EventDispatch : public KeyboardFixture {};

TEST_F(EventDispatch, EachClassTakesItsOwnCodes) {
    qm::testing::FakeHid hid;
    struct Case {
        std::uint16_t kind;
        std::uint16_t code;
        int readBackAfterMs;  // -1: none
        bool notification;
    };
    // The read-back delay depends on the device class: 0x0401 waits 50 ms on a keyboard and 500 ms
    // on a mousepad. 0x0402 is a notification on a keyboard but not on a mousepad, and 0x1003 is
    // one on a keyboard but not on a headset.
    const Case cases[] = {
        {DEVICE_KEYBOARD, 0x0401, 50, false},  {DEVICE_KEYBOARD, 0x0402, -1, true},
        {DEVICE_KEYBOARD, 0x1003, -1, true},   {DEVICE_MOUSE_24G, 0x0403, -1, true},
        {DEVICE_MOUSEPAD, 0x0401, 500, false}, {DEVICE_MOUSEPAD, 0x0402, -1, false},
        {DEVICE_HEADSET, 0x1003, -1, false},
    };
    for (const Case& c : cases) {
        UsbInterfaceRecord slot = g_SupportedInterfaces[0];
        // The device class comes from the slot record, so a copy of the first supported interface
        // with a changed Kind makes a device of that class.
        slot.Kind = c.kind;
        auto device = makeDevice<RecordingDevice>(hid, slot);
        device->OnEventCode(c.code);
        // At 49 ms no delay has passed. The further 451 ms bring the total to 500, which covers
        // both delays.
        advance(std::chrono::milliseconds(49));
        EXPECT_EQ(device->readBacks, 0);
        advance(std::chrono::milliseconds(451));
        EXPECT_EQ(device->readBacks, c.readBackAfterMs < 0 ? 0 : 1) << c.kind << " " << c.code;
        EXPECT_EQ(device->notifications.size(), c.notification ? 1u : 0u)
            << c.kind << " " << c.code;
    }
}

TEST_F(EventDispatch, AReportWithoutAUsageIsIgnored) {
    // This bus has no clock, so only the reports matter here.
    auto bus = std::make_unique<emu::VirtualBus>(emu::VirtualBus::Options{{}, {{}, {}}, nullptr});
    ASSERT_TRUE(bus->plug("keyboard"));
    auto device = makeDevice<RecordingDevice>(*bus);
    ASSERT_TRUE(device->OpenEventInterface(emu::VirtualBus::eventPath("keyboard"), false));
    // Zero reports have no usage and must be dropped. Only the two slot codes arrive, in the order
    // they were sent.
    for (std::uint16_t code : {0x0000, 0x1001, 0x0000, 0x1002})
        ASSERT_TRUE(bus->emitEvent("keyboard", code));
    EXPECT_TRUE(runUntil([&] { return device->notifications.size() >= 2; }));
    // Runs any work still due, so a late extra notification would show in the exact comparison.
    m_Loop.runDue();
    EXPECT_EQ(device->notifications, (std::vector<std::uint16_t>{0x1001, 0x1002}));
    device->CloseEventInterface(false);
}

TEST_F(EventDispatch, AReaderWhoseInterfaceIsGoneEndsByItself) {
    qm::testing::FakeHid hid;
    auto device = makeDevice<RecordingDevice>(hid);
    // Opening the event interface starts a reader thread.
    ASSERT_TRUE(device->OpenEventInterface("fake:keyboard-events", false));
    EXPECT_TRUE(device->Events().readerRunning(false));
    // Marks the fake's interface as gone. The reader must notice and end without a close.
    hid.setGone(true);
    device->Events().waitReaderEnded(false);
    EXPECT_FALSE(device->Events().readerRunning(false));
    // A later open starts a reader again.
    hid.setGone(false);
    // The reader that ended by itself does not block a new one.
    ASSERT_TRUE(device->OpenEventInterface("fake:keyboard-events", false));
    EXPECT_TRUE(device->Events().readerRunning(false));
    device->CloseEventInterface(false);
    EXPECT_FALSE(device->Events().readerRunning(false));
}

// --- what no keyboard of ours answers: the scripted fake --------------------------------------

// Answers the information block with keyCount at byte 5 and every other command with an echo.
qm::testing::FakeHid::Answerer keyboardAnswering(std::uint8_t keyCount) {
    // Byte 3 of a written report is the command. The 0x03 information block answers with the key
    // count at byte 5 of its data, and every answer echoes the report it replies to.
    return [keyCount](const qm::testing::WrittenReport& r, std::size_t) {
        std::vector<std::uint8_t> data(56, 0);
        if (r.bytes[3] == 0x03)
            data[5] = keyCount;
        return std::vector<qm::testing::Bytes>{qm::testing::echoAnswer(r.bytes, 0, data)};
    };
}

// The command bytes in the order they were written, for comparing against an expected sequence.
std::vector<std::uint8_t> commandsWritten(const qm::testing::FakeHid& hid) {
    std::vector<std::uint8_t> commands;
    for (const qm::testing::WrittenReport& r : hid.writes())
        commands.push_back(r.bytes[3]);
    return commands;
}

TEST_F(KeyboardFixture, TooManyKeysStopTheLayoutReadAndEndStillFollows) {
    struct Case {
        std::uint8_t keys;
        std::vector<std::uint8_t> layoutCommands;
        bool valid;
    };
    // Each key takes three bytes. 170 keys are 510 bytes and fit, while 171 are 513 and do not, so
    // the read stops after the information block. The end (0x02) is sent in every case.
    const Case cases[] = {
        // Through the receiver: 24 bytes a report, so the information block takes two.
        {171, {0x01, 0x03, 0x03, 0x02}, false},  // 513 bytes do not fit
        {255, {0x01, 0x03, 0x03, 0x02}, false},
        {170,
         {0x01, 0x03, 0x03, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
          0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
          0x07, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x02},
         true},  // 510 bytes
    };
    for (const Case& c : cases) {
        qm::testing::FakeHid hid;
        hid.setAnswerer(keyboardAnswering(c.keys));
        auto keyboard = makeDevice(hid);
        ASSERT_EQ(keyboard->Transport().OpenCommandInterface("fake:keyboard", kModeReceiver), 0);
        wait(keyboard->OnAttached());
        std::vector<std::uint8_t> commands = commandsWritten(hid);
        // Only the layout read at the start is compared. Later reports of the attach are cut off.
        ASSERT_GE(commands.size(), c.layoutCommands.size());
        commands.resize(c.layoutCommands.size());
        EXPECT_EQ(commands, c.layoutCommands) << int{c.keys};
        EXPECT_EQ(keyboard->LayoutValid(), c.valid);
        if (c.valid)
            continue;
        // With the layout invalid, a key table write returns NoAnswer and sends no report.
        const std::size_t written = hid.writes().size();
        EXPECT_EQ(wait(keyboard->WriteKeyTable(0)), kResultNoAnswer);
        EXPECT_EQ(hid.writes().size(), written);
        // Runs the work still due so nothing from this case is left for the next one.
        m_Loop.runDue();
    }
}

// The macro files of the keyboard's folder: macros named m0, m1, ... with the given event counts.
macros::MacroStore makeMacros(const std::string& folder,
                              std::initializer_list<std::size_t> counts) {
    // Each macro is named m followed by its index. Its events are Key events with code 4 plus the
    // index, the boolean flag alternates starting at true, and the last field counts up from 0.
    macros::MacroStore store(folder);
    std::size_t n = 0;
    for (std::size_t count : counts) {
        std::size_t index = 0;
        EXPECT_EQ(store.add("m" + std::to_string(n), &index), macros::MacroResult::Done);
        std::vector<macros::MacroEvent> events;
        for (std::size_t e = 0; e < count; ++e)
            events.push_back({macros::MacroType::Key, static_cast<std::uint8_t>(4 + n), e % 2 == 0,
                              static_cast<std::uint16_t>(e)});
        // The store is returned with these events set, so the device can read the macro files from
        // the keyboard folder.
        EXPECT_EQ(store.setEvents(index, events), macros::MacroResult::Done);
        ++n;
    }
    return store;
}

std::vector<MacroBlockMacro> blockMacros(const macros::MacroStore& store,
                                         std::initializer_list<std::size_t> indexes) {
    // Converts the chosen macros' events with toBlockEvent, in the order given. This is the
    // content the keyboard's macro area should decode to.
    std::vector<MacroBlockMacro> out;
    for (std::size_t index : indexes) {
        MacroBlockMacro macro;
        for (const macros::MacroEvent& event : store.events(index))
            macro.push_back(macros::toBlockEvent(event));
        out.push_back(macro);
    }
    return out;
}

// Positions 1 to 3 use macros 2, 0 and 2, so the first-use order is 2 then 0. The keyboard
// receives 0, 1 and 0 with b2 unchanged. The macro block holds macros 2 and 0 in that order and is
// written before the key table, leaving no session open.
TEST_F(VirtualKeyboard, TheMacroBlockOfTheKeysGoesBeforeTheKeyTable) {
    const macros::MacroStore store = makeMacros(m_Root + "/keyboard/", {3, 2, 1});
    const std::uint8_t play = kKeyTypeMacroPlay;
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(1, {play, 2, 0}), kResultOk);
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(2, {play, 0, 1}), kResultOk);
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(3, {play, 2, 3}), kResultOk);
    const KeyTableSave save = m_Keyboard->SaveKeyAssignments();
    EXPECT_EQ(save.macroResult, 0);
    EXPECT_TRUE(save.macroBlock);
    EXPECT_EQ(wait(save.keyTable), kResultOk);
    EXPECT_EQ(deviceKeyAt(1), (PositionKeyCode{play, 0, 0}));
    EXPECT_EQ(deviceKeyAt(2), (PositionKeyCode{play, 1, 1}));
    EXPECT_EQ(deviceKeyAt(3), (PositionKeyCode{play, 0, 3}));
    const auto block = decodeMacroBlock(firmware().area(Area::Macro));
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, blockMacros(store, {2, 0}));
    EXPECT_FALSE(firmware().counters().configOpen);

    // Applying the whole profile sends it too.
    ASSERT_TRUE(firmware().setArea(Area::Macro, 0, std::vector<std::uint8_t>(64, 0)));
    ASSERT_TRUE(m_Keyboard->Profiles().AddProfile().ok());
    ASSERT_TRUE(m_Keyboard->Profiles().SelectProfile(0).ok());
    EXPECT_EQ(wait(m_Keyboard->LastProfileWrite()), kResultOk);
    EXPECT_EQ(*decodeMacroBlock(firmware().area(Area::Macro)), blockMacros(store, {2, 0}));
}

TEST_F(VirtualKeyboard, AMacroBlockThatDoesNotFitSendsNothing) {
    // 4096 bytes of macro memory: 16 + 6 + 4 x 1019 = 4098 bytes is one event too many.
    makeMacros(m_Root + "/keyboard/", {1019});
    // The block is computed before anything is sent, so no request goes out and position 1 keeps
    // its default. A macro result of 1 marks a block too large, and both tickets finish with 0.
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(1, {kKeyTypeMacroPlay, 0, 0}), kResultOk);
    const std::uint64_t before = firmware().counters().requests;
    const KeyTableSave save = m_Keyboard->SaveKeyAssignments();
    EXPECT_EQ(save.macroResult, 1);
    EXPECT_EQ(wait(save.keyTable), 0);
    const MacroBlockWrite alone = m_Keyboard->WriteMacroBlock(m_Keyboard->UsedMacroList());
    EXPECT_EQ(alone.result, 1);
    EXPECT_EQ(wait(alone.sent), 0);
    EXPECT_EQ(firmware().counters().requests, before);
    EXPECT_EQ(deviceKeyAt(1), keyPositionTable()[1]);
}

TEST_F(VirtualKeyboard, MacroBlockFailuresAreReportedAndKeepTheKeyTableBack) {
    makeMacros(m_Root + "/keyboard/", {20});  // 102 bytes: two writes on the cable
    // Twenty events take two data writes on the cable.
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(1, {kKeyTypeMacroPlay, 0, 0}), kResultOk);
    struct Case {
        const char* what;
        int nth;  // 1 the information block, 2 begin, 3 and 4 the writes, 5 end
        FaultKind fault;
        unsigned ends;
    };
    // ends is the number of end reports that reach the firmware's model. It is 0 when the
    // information block fails, since no session began, and 0 when the end itself is refused.
    const Case cases[] = {
        {"information block", 1, FaultKind::StatusFF, 0},
        {"begin", 2, FaultKind::StatusFF, 1},
        {"second write", 4, FaultKind::StatusFE, 1},
        // The refused end never reaches the keyboard's model: its session stays open.
        {"end", 5, FaultKind::StatusFE, 0},
    };
    for (const Case& c : cases) {
        for (bool withKeys : {false, true}) {
            const emu::Peripheral::Counters before = firmware().counters();
            ASSERT_TRUE(m_Bus.injectFault("keyboard", c.fault, c.nth));
            int result = 0;
            // With keys, a failed block must stop the key table, so position 1 keeps its default.
            // Without keys, the block is written alone.
            if (withKeys) {
                const KeyTableSave save = m_Keyboard->SaveKeyAssignments();
                EXPECT_EQ(save.macroResult, 0) << c.what;
                result = wait(save.keyTable);
                EXPECT_EQ(deviceKeyAt(1), keyPositionTable()[1]) << c.what;
            } else {
                result = wait(m_Keyboard->WriteMacroBlock({0}).sent);
            }
            EXPECT_EQ(result, kResultWriteFailed) << c.what;
            const emu::Peripheral::Counters after = firmware().counters();
            // A session stays open only when it began and its end was refused.
            EXPECT_EQ(after.configOpen, c.ends == 0 && c.nth > 1) << c.what;
            EXPECT_EQ(after.ends - before.ends, c.ends) << c.what;
        }
    }
}

TEST_F(VirtualKeyboard, DeletingAMacroFixesEveryProfileAndRewritesTheKeyboard) {
    // Macros m0 to m2 are stored. Profile 1 uses macros 1 and 2 on positions 5 and 6. Profile 0
    // uses macros 0, 1 and 2 on positions 1, 2 and 3.
    macros::MacroStore store = makeMacros(m_Root + "/keyboard/", {1, 2, 3});
    const std::uint8_t play = kKeyTypeMacroPlay;
    // Another profile with keys on macros 1 and 2.
    ASSERT_TRUE(m_Keyboard->Profiles().AddProfile().ok());
    ASSERT_TRUE(m_Keyboard->Profiles().SelectProfile(1).ok());
    wait(m_Keyboard->LastProfileWrite());
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(5, {play, 1, 0}), kResultOk);
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(6, {play, 2, 0}), kResultOk);
    // Saves profile 1 before leaving it, so its file holds the references that the delete must
    // fix.
    ASSERT_TRUE(m_Keyboard->ProfileData().SaveActiveEntry());
    const std::string other = m_Keyboard->ProfileData().GetProfilePath();
    ASSERT_TRUE(m_Keyboard->Profiles().SelectProfile(0).ok());
    wait(m_Keyboard->LastProfileWrite());

    ASSERT_EQ(m_Keyboard->SetKeyAssignment(1, {play, 0, 0}), kResultOk);
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(2, {play, 1, 0}), kResultOk);
    ASSERT_EQ(m_Keyboard->SetKeyAssignment(3, {play, 2, 0}), kResultOk);
    ASSERT_EQ(wait(m_Keyboard->SaveKeyAssignments().keyTable), kResultOk);
    const std::vector<MacroBlockMacro> kept = blockMacros(store, {0, 2});

    // Deleting macro 1 resets every key that played it to its default, and moves references to
    // higher macros down by one, so 2 becomes 1. This happens in every profile, and the keyboard
    // gets a new key table and a macro block of m0 and m2.
    const MacroDelete deleted = m_Keyboard->DeleteMacro(1);
    EXPECT_EQ(deleted.result, macros::MacroResult::Done);
    EXPECT_EQ(deleted.profilesNotSaved, 0);
    EXPECT_EQ(wait(deleted.write), kResultOk);
    EXPECT_EQ(store.names(), (std::vector<std::string>{"m0", "m2"}));
    EXPECT_EQ(m_Keyboard->KeyAssignments()[2].current, m_Keyboard->KeyAssignments()[2].defaults);
    EXPECT_EQ(m_Keyboard->KeyAssignments()[3].current.b1, 1);
    EXPECT_EQ(deviceKeyAt(1), (PositionKeyCode{play, 0, 0}));
    EXPECT_EQ(deviceKeyAt(2), keyPositionTable()[2]);
    EXPECT_EQ(deviceKeyAt(3), (PositionKeyCode{play, 1, 0}));
    EXPECT_EQ(*decodeMacroBlock(firmware().area(Area::Macro)), kept);
    const Json::Value saved = LoadJsonDocument(profileFile());
    // The saved Assignment is type << 16 | b1 << 8 | b2, the same packing the key code tests
    // check, so this is the play code on macro 1 with b2 0.
    EXPECT_EQ(saved["Device"][0]["KeyList"][3]["Assignment"].asInt(), play << 16 | 1 << 8);
    const Json::Value otherSaved = LoadJsonDocument(other);
    EXPECT_EQ(otherSaved["Device"][0]["KeyList"][5]["Assignment"].asInt(),
              otherSaved["Device"][0]["KeyList"][5]["DefaultAssignment"].asInt());
    EXPECT_EQ(otherSaved["Device"][0]["KeyList"][6]["Assignment"].asInt(), play << 16 | 1 << 8);
}

}  // namespace
