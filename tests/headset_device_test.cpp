// The headset device on the virtual headset: its audio through the virtual audio chip, its
// profile, its settings block and its lighting reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "audio/emulated_audio_store.h"
#include "device/model/peripheral_devices.h"
#include "platform/atomic_file.h"
#include "platform/data_paths.h"
#include "protocol/headset_settings_block.h"
#include "protocol/supported_interfaces.h"
#include "virtual_fixtures.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Returns the first command-role interface of the headset kind from the virtual tables; if there
// is none it returns a value-initialised record, so attach binds an empty slot rather than
// stopping here.
UsbInterfaceRecord headsetSlot() {
    for (const UsbInterfaceRecord& record : virtualTables().Interfaces)
        if (record.Kind == DEVICE_HEADSET && record.Role == ROLE_COMMAND)
            return record;
    return {};
}

class Headset : public ::testing::Test {
protected:
    // Each test gets its own folder from the mkdtemp template, and the test stops if mkdtemp
    // returns null; the headset's profile files live there and are removed in TearDown.
    void SetUp() override {
        char pattern[] = "/tmp/qm-headset-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        // Installed before the first attach, so the headset's audio calls reach m_Store, which the
        // tests read, fill and make fail.
        audio::setDefaultAudioBackend(&m_Store);
        m_Context = std::make_unique<DeviceContext>(
            DeviceContext{*m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_Root + "/"});
        m_Headset = attach();
    }
    // Teardown reverses setup: the headset is released before the audio backend is cleared and
    // before its profile folder is deleted.
    void TearDown() override {
        m_Headset.reset();
        audio::setDefaultAudioBackend(nullptr);
        fs::remove_all(m_Root);
    }

    // A headset object as a new process makes one: created, opened, attached.
    std::unique_ptr<CTessarinHS6533Device> attach() {
        auto headset = std::make_unique<CTessarinHS6533Device>(*m_Context);
        headset->SetLedCount(13);
        headset->SetDeviceName("HD");
        headset->BindSlot(headsetSlot());
        headset->SetDeviceTypeIndex(3);
        headset->SetLightConfigName("velto_light");
        headset->InitPage();
        headset->SetHostLightControl(false);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void; a return of 0 means the command interface opened.
        EXPECT_EQ(headset->Transport().OpenCommandInterface(emu::VirtualBus::commandPath("headset"),
                                                            kModeUnset),
                  0);
        // Attach finishes only once its ticket completes, so every attach() drives the loop to the
        // end of that work.
        EXPECT_EQ(wait(headset->OnAttached()), kResultOk);
        return headset;
    }
    // Runs the dispatcher on the fake clock until the ticket completes, then returns its result
    // code; a ticket that never completes keeps this loop running.
    int wait(const WorkTicket& ticket) {
        m_Loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }
    // Only for int32 properties: std::get throws if the value holds another type, so the float
    // VolumeScalarControl is read directly in its test.
    int stored(const std::string& property) {
        return std::get<std::int32_t>(*m_Store.value(property));
    }
    // "SystemSetStages" as the profile file holds it.
    SystemSetStages inFile() {
        // Loads the profile from disk on every call, so checks see what was saved, not the
        // headset's in-memory settings.
        CHs6533Profiledata data;
        data.LoadActiveEntry(m_Headset->ProfileData().GetProfilePath());
        return data.ReadSystemSetStages();
    }

    std::string m_Root;
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    // Members are constructed in declaration order, so m_Clock exists before m_Loop and m_Bus take
    // it, and m_Headset is destroyed before m_Context.
    std::unique_ptr<emu::VirtualBus> m_Bus = qm::testing::virtualBus({"headset"}, &m_Clock);
    audio::EmulatedAudioStore m_Store;
    std::unique_ptr<DeviceContext> m_Context;
    std::unique_ptr<CTessarinHS6533Device> m_Headset;
};

TEST_F(Headset, APresetGoesToTheChipAndTheProfileABandOnlyToTheChip) {
    ASSERT_EQ(wait(m_Headset->SetEqType(3)), kResultOk);
    // Preset 3's curve, one value per chip property EQ_Slider1 to EQ_Slider10.
    const int expected[] = {10, 4, 0, -3, -4, -3, -2, -1, 0, 0};
    EXPECT_EQ(stored("Enable_EQ_GFX"), 1);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(stored("EQ_Slider" + std::to_string(b + 1)), expected[b]);
    EXPECT_EQ(inFile()[SystemSetIndex::EqType], 3);

    // Counting writes shows that a single band change writes exactly one property.
    const int writes = m_Store.writes();
    ASSERT_EQ(wait(m_Headset->SetEqBand(4, 5)), kResultOk);
    EXPECT_EQ(m_Store.writes(), writes + 1);
    EXPECT_EQ(m_Store.lastWritten(), "EQ_Slider5");
    EXPECT_EQ(stored("EQ_Slider5"), 5);
    // A band move switches the in-memory preset to 13 and writes the chip, but leaves the saved
    // preset at 3.
    EXPECT_EQ(m_Headset->AudioSettings()[SystemSetIndex::EqType], 13);  // the page's own curve
    EXPECT_EQ(inFile()[SystemSetIndex::EqType], 3);                     // not saved

    // A new process reads the bands back from the chip.
    m_Headset = attach();
    std::vector<int> shown = m_Headset->ShownBands();
    EXPECT_EQ(shown, (std::vector<int>{10, 4, 0, -3, 5, -3, -2, -1, 0, 0}));
    // Preset numbers outside the accepted range, here 0 and 14, are refused.
    EXPECT_EQ(wait(m_Headset->SetEqType(14)), kResultInvalidParam);
    EXPECT_EQ(wait(m_Headset->SetEqType(0)), kResultInvalidParam);
}

TEST_F(Headset, TheMicrophoneLevelReadsBackWithoutLosingAStep) {
    // The chip holds the level as a fraction: 53 becomes 0.53f, and must come back as 53, not 52
    // as truncating 0.53f × 100 could give.
    ASSERT_EQ(wait(m_Headset->SetMicLevel(53)), kResultOk);
    EXPECT_FLOAT_EQ(std::get<float>(*m_Store.value("VolumeScalarControl")), 0.53f);
    EXPECT_EQ(inFile()[SystemSetIndex::MicInValue], 53);
    ASSERT_EQ(wait(m_Headset->SetMonitorLevel(37)), kResultOk);
    m_Headset = attach();
    EXPECT_EQ(m_Headset->AudioSettings()[SystemSetIndex::MicInValue], 53);
    EXPECT_EQ(*m_Headset->BackendState().micLevel, 53);
    EXPECT_EQ(*m_Headset->BackendState().monitorLevel, 37);
    // Levels above 100 are refused.
    EXPECT_EQ(wait(m_Headset->SetMicLevel(101)), kResultInvalidParam);
}

// Both chip properties refuse writes, so neither the mute nor the level change may reach the
// in-memory settings or the profile.
TEST_F(Headset, ARefusedMicrophoneChangeLeavesTheProfileAndTheFlagAsTheyWere) {
    const SystemSetStages before = inFile();
    m_Store.setFailing("MuteControl", true);
    m_Store.setFailing("VolumeScalarControl", true);
    EXPECT_EQ(wait(m_Headset->SetMicMuted(true)), kResultAudioFailed);
    EXPECT_EQ(wait(m_Headset->SetMicLevel(20)), kResultAudioFailed);
    // MicInSelect 1 is the unmuted state; it stays as it was.
    EXPECT_EQ(m_Headset->AudioSettings()[SystemSetIndex::MicInSelect], 1);
    EXPECT_EQ(*m_Headset->BackendState().micMuted, 0);
    // The whole stage set is compared, so no field of the profile was written by the failed calls.
    EXPECT_EQ(inFile(), before);
    // Once the chip takes it, the flag and the profile follow.
    m_Store.setFailing("MuteControl", false);
    ASSERT_EQ(wait(m_Headset->SetMicMuted(true)), kResultOk);
    // Muting stores MicInSelect 0 in the profile and MuteControl 1 on the chip.
    EXPECT_EQ(inFile()[SystemSetIndex::MicInSelect], 0);
    EXPECT_EQ(stored("MuteControl"), 1);
}

TEST_F(Headset, TheVoiceChangerTakesEffectsOneToFour) {
    ASSERT_EQ(wait(m_Headset->SetMagicEnabled(true)), kResultOk);
    EXPECT_EQ(stored("Enable_MAGICVOICE"), 1);
    EXPECT_EQ(stored("Enable_MICECHO"), 0);
    ASSERT_EQ(wait(m_Headset->SetMagicType(2)), kResultOk);
    // Effects are counted from 1 on the page and from 0 on the chip: effect 2 is written as 1.
    EXPECT_EQ(stored("MagicVoice_Selection"), 1);
    const int writes = m_Store.writes();
    // Effects outside 1 to 4 are refused before any chip write, which the unchanged write count
    // shows.
    EXPECT_EQ(wait(m_Headset->SetMagicType(7)), kResultInvalidParam);
    EXPECT_EQ(wait(m_Headset->SetMagicType(0)), kResultInvalidParam);
    EXPECT_EQ(m_Store.writes(), writes);
    EXPECT_EQ(inFile()[SystemSetIndex::MagicType], 2);
    EXPECT_EQ(inFile()[SystemSetIndex::MagicEnable], 1);
    // An answer of 3 from the chip is effect 4.
    m_Store.setValue("MagicVoice_Selection", 3);
    m_Headset = attach();
    EXPECT_EQ(m_Headset->AudioSettings()[SystemSetIndex::MagicType], 4);
}

TEST_F(Headset, OwnCurvesStayPairedWithTheirNames) {
    // Each curve gets a distinct first band (1, 2, 3), so later checks can tell which curve a name
    // carries; SaveCustomEq returns 1 when saved.
    for (const auto& [name, band0] : {std::pair{"A", 1}, std::pair{"B", 2}, std::pair{"C", 3}}) {
        ASSERT_EQ(wait(m_Headset->SetEqBand(0, band0)), kResultOk);
        ASSERT_EQ(m_Headset->SaveCustomEq(name), 1);
    }
    // A name equal to an existing one when case is ignored is refused with 0.
    EXPECT_EQ(m_Headset->SaveCustomEq("c"), 0);  // taken, ignoring case
    // The lookup also ignores case: "b" finds the curve saved as "B".
    EXPECT_EQ(m_Headset->DeleteCustomEq(m_Headset->FindCustomEq("b")), 1);
    EXPECT_EQ(m_Headset->EqNames(), (std::vector<std::string>{"A", "C"}));
    // After the delete, "C" sits at index 1; selecting it writes its first band 3 and saves preset
    // 13 with that index.
    ASSERT_EQ(wait(m_Headset->SelectCustomEq(m_Headset->FindCustomEq("C"))), kResultOk);
    EXPECT_EQ(stored("EQ_Slider1"), 3);
    EXPECT_EQ(inFile()[SystemSetIndex::EqType], 13);
    EXPECT_EQ(inFile()[SystemSetIndex::CustomEqSeletIndex], 1);
    // Renames follow the same case-insensitive rule: "c" clashes with "C", "Bass" is free.
    EXPECT_EQ(m_Headset->RenameCustomEq(0, "c"), 0);
    EXPECT_EQ(m_Headset->RenameCustomEq(0, "Bass"), 1);
    m_Headset = attach();
    // Names, order and the selected curve's bands all survive a new attach.
    EXPECT_EQ(m_Headset->EqNames(), (std::vector<std::string>{"Bass", "C"}));
    EXPECT_EQ(m_Headset->EqBands()[0], 3);
}

TEST_F(Headset, WithoutAnAudioChipThePageStillWorksOnTheProfile) {
    // Set before attach, so the new headset starts without a chip.
    m_Store.setGone(true);
    m_Headset = attach();
    EXPECT_FALSE(m_Headset->AudioAvailable());
    EXPECT_EQ(wait(m_Headset->SetEqType(2)), kResultAudioFailed);
    EXPECT_EQ(inFile()[SystemSetIndex::EqType], 2);  // the preset is kept as the page shows it
    EXPECT_EQ(wait(m_Headset->SetMicLevel(40)), kResultAudioFailed);
    // The two settings differ: the preset is saved even though the chip call failed, the
    // microphone level is not.
    EXPECT_NE(inFile()[SystemSetIndex::MicInValue], 40);
}

TEST_F(Headset, TheSettingsBlockIsWrittenAtOffsetZeroAndReadBackOnlyWhole) {
    emu::Peripheral& firmware = *m_Bus->firmware("headset");
    LightInfo info = m_Headset->ProfileData().ReadLightInfo();
    info.SelectItem = 12;  // beyond the list: sent as index 0's code, held as 12
    info.Speed = 1;
    ASSERT_EQ(wait(m_Headset->SetLighting(info)), kResultOk);
    // The held block keeps the value as given, 12, while the firmware gets the first code of the
    // mode list, or 0 if that list is empty.
    EXPECT_EQ(m_Headset->SettingsBlock()[HeadsetBlock::kMode], 12);
    const std::vector<int> codes = m_Headset->ModeLists().values();
    EXPECT_EQ(firmware.setting(0, HeadsetBlock::kMode), codes.empty() ? 0 : codes[0]);
    // Speed 1 reaches the firmware as 3 but is held and read back as 1.
    EXPECT_EQ(firmware.setting(0, HeadsetBlock::kSpeed), 3);

    // A read-back that fails half way keeps the held block.
    const HeadsetSettingsBlock held = m_Headset->SettingsBlock();
    // Changing the firmware's brightness makes a successful read-back visible below.
    ASSERT_TRUE(firmware.setSetting(0, HeadsetBlock::kBrightness, 1));
    ASSERT_TRUE(m_Bus->injectFault("headset", emu::FaultKind::StatusFF, 3));
    EXPECT_NE(wait(m_Headset->ReadBackSettings()), kResultOk);
    // The block compares whole, so a read that fails after some replies leaves no field changed.
    EXPECT_EQ(m_Headset->SettingsBlock(), held);
    m_Bus->disarmFaults("headset");
    ASSERT_EQ(wait(m_Headset->ReadBackSettings()), kResultOk);
    EXPECT_EQ(m_Headset->SettingsBlock()[HeadsetBlock::kBrightness], 1);
    EXPECT_EQ(m_Headset->SettingsBlock()[HeadsetBlock::kSpeed], 1);
}

TEST_F(Headset, AFrameReachesTheHeadsetAsTwelveReports) {
    // Host control on and the light thread stopped, so only the SendFrame call below produces a
    // frame.
    m_Headset->SetHostLightControl(true);
    m_Headset->StopLightThread();
    m_Headset->SetLedColour(2, 0xFFFFFFFF);  // white, full alpha
    m_Headset->SetLedColour(9, 0xFF0080FF);
    emu::Peripheral& firmware = *m_Bus->firmware("headset");
    const std::uint64_t before = firmware.frameCount();
    ASSERT_EQ(m_Headset->SendFrame(), kResultOk);
    EXPECT_EQ(firmware.frameCount(), before + 1);
    const std::vector<std::uint8_t> frame = firmware.lastFrame();
    // Bytes 6 to 8 carry the white LED 2, each channel as 247 rather than 255.
    EXPECT_EQ((std::vector<std::uint8_t>(frame.begin() + 6, frame.begin() + 9)),
              (std::vector<std::uint8_t>{247, 247, 247}));
    m_Headset->SetHostLightControl(false);
    // With host control off there is no frame, and SendFrame reports kFrameNothingToSend.
    EXPECT_EQ(m_Headset->SendFrame(), kFrameNothingToSend);
}

}  // namespace
}  // namespace qm
