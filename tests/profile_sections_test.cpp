// The sections of a profile: each write survives a save and a reload, damaged or missing data
// reads as zero, and the index rules of the equaliser, stage and colour sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/hs6533_profile_data.h"
#include "profile/keyboard_profile_data.h"
#include "profile/mouse_profile_data.h"
#include "profile_fixtures.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::parse;
using testing::readJson;

using Curve = std::vector<int>;

// Builds a stage record with the given flags and colour, then sets both DPI values through their
// setters, since the brace initialisation leaves them empty.
DpiStageRecord stage(std::uint8_t enabled, std::uint8_t xy, std::uint16_t x, std::uint16_t y,
                     std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    DpiStageRecord s{enabled, xy, {}, {}, red, green, blue};
    s.setDpiX(x);
    s.setDpiY(y);
    return s;
}
// The all-zero curve, one value per band, that a missing or unusable curve reads as.
const Curve kFlat(kEqBandCount, 0);

class Sections : public testing::ProfileFolders {
protected:
    // Writes through one object, saves, and reads back through a fresh one.
    template <class Profile, class Write, class Read>
    auto roundTrip(Write write, Read read) {
        // Writer and reader are separate objects, so the result can only come through the saved
        // file, not from memory the writer still holds.
        auto writer = open<Profile>();
        write(*writer);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed save is
        // reported and the read still runs.
        EXPECT_TRUE(writer->SaveActiveEntry());
        auto reader = open<Profile>();
        return read(*reader);
    }

    // The first device entry as stored on disk, for checks on the raw JSON layout.
    Json::Value savedEntry() const { return readJson(profileFile)["Device"][0]; }
};

TEST_F(Sections, WritesSurviveSaveAndReload) {
    const LightInfo light{1, 2, 3, 1, 1, 10, 20, 30, {7, 8, 9}, 4, 5, 6, 7, 3, 2, 1, 9};
    LightInfo savedLight = light;
    savedLight.Unsaved = {};  // bytes 8-10 stay in memory
    EXPECT_EQ(roundTrip<CBasicProfiledata>([&](auto& p) { p.WriteLightInfo(light); },
                                           [](auto& p) { return p.ReadLightInfo(); }),
              savedLight);

    // A loaded profile always edits the foreground colour first.
    EXPECT_EQ(roundTrip<CBasicProfiledata>(
                  [](auto& p) {
                      // The last field is written as 0 and reads back as 1 after the reload.
                      p.WriteAudioLightInfo({3, 1, 2, 3, 4, 5, 6, 1, 0});
                  },
                  [](auto& p) { return p.ReadAudioLightInfo(); }),
              (AudioLightInfo{3, 1, 2, 3, 4, 5, 6, 1, 1}));

    // The same three words must round-trip through both the keyboard and the mouse classes.
    const SystemStageWords words{0x00020001, 0x00030000, 0x00010001};
    EXPECT_EQ(roundTrip<CKeyboardProfiledata>(
                  [&](auto& p) { p.WriteKeyboardSystemStages(words[0], words[1], words[2]); },
                  [](auto& p) { return p.ReadKeyboardSystemStages(); }),
              words);
    EXPECT_EQ(roundTrip<CMouseProfiledata>(
                  [&](auto& p) { p.WriteMouseSystemStages(words[0], words[1], words[2]); },
                  [](auto& p) { return p.ReadMouseSystemStages(); }),
              words);
    // The mouse save also stores StageActive as 1 under "ReportStages".
    EXPECT_EQ(savedEntry()["ReportStages"]["StageActive"], 1);

    // Two colours written to group 2 and read back from group 2 with a count of 2.
    const std::vector<RgbaColor> colours{{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_EQ(
        roundTrip<CKeyboardProfiledata>([&](auto& p) { p.WriteCustomLightColors(colours, 2); },
                                        [](auto& p) { return p.ReadCustomLightColors(2, 2); }),
        colours);
    EXPECT_EQ(roundTrip<CKeyboardProfiledata>([](auto& p) { p.WriteCustomLightGroup(3); },
                                              [](auto& p) { return p.ReadCustomLightGroup(); }),
              3);

    // The DPI values range from very small to very large, all within 16 bits.
    const std::vector<DpiStageRecord> stages{stage(1, 0, 2, 2, 255, 0, 0),
                                             stage(0, 1, 300, 40000, 0, 255, 0)};
    EXPECT_EQ(roundTrip<CMouseProfiledata>([&](auto& p) { p.WriteDpiStages(stages); },
                                           [](auto& p) { return p.ReadDpiStages(); }),
              stages);
    // Stage 4 is set with no stages written; after the reload it is fetched only after
    // ReadDpiStages, as every test here does.
    EXPECT_EQ(roundTrip<CMouseProfiledata>([](auto& p) { p.SetActiveDpiStage(4); },
                                           [](auto& p) {
                                               p.ReadDpiStages();
                                               return p.GetActiveDpiStage();
                                           }),
              4);

    const SystemSetStages audio{1, 2, 13, -1, 1, 80, 0, 50};
    EXPECT_EQ(roundTrip<CHs6533Profiledata>([&](auto& p) { p.WriteSystemSetStages(audio); },
                                            [](auto& p) { return p.ReadSystemSetStages(); }),
              audio);
    // Ten values, one per band, negatives included, stored under preset 7 and under own curve 19.
    const Curve curve{-12, -8, -4, 0, 4, 8, 12, 1, 2, 3};
    EXPECT_EQ(roundTrip<CHs6533Profiledata>([&](auto& p) { p.WritePresetEq(7, curve); },
                                            [](auto& p) { return p.ReadPresetEq(7); }),
              curve);
    EXPECT_EQ(roundTrip<CHs6533Profiledata>([&](auto& p) { p.WriteCustomEq(19, curve); },
                                            [](auto& p) { return p.ReadCustomEq(19); }),
              curve);
    // Non-ASCII text is stored escaped and reads back unchanged.
    const std::vector<std::string> names{"低音增强", "Voice"};
    EXPECT_EQ(roundTrip<CHs6533Profiledata>([&](auto& p) { p.WriteCustomEqNames(names); },
                                            [](auto& p) { return p.ReadCustomEqNames(); }),
              names);
}

TEST_F(Sections, KeyListWritesOnlyTheCurrentAssignments) {
    // Left Ctrl + Left Alt + A on position 0; position 1 is not in the list written.
    const KeyAssignmentRecord combo{unpackKeyCode(0x200504, 0), unpackKeyCode(0x700000, 0)};

    // Only one assignment is written, yet two entries come back.
    const auto keys = roundTrip<CKeyboardProfiledata>([&](auto& p) { p.WriteKeyList({combo}); },
                                                      [](auto& p) { return p.ReadKeyList(); });

    ASSERT_EQ(keys.size(), 2u);
    // Position 0 holds the written assignment as current, while its default stays the factory one.
    EXPECT_EQ(keys[0].current, (KeyAssignment{0, 0x20, 0x05, 0x04, 0}));
    EXPECT_EQ(packKeyCode(keys[0].defaults), 0x200029);
    // Position 1, absent from the written list, keeps its factory value.
    EXPECT_EQ(packKeyCode(keys[1].current), 0x20003A);
    EXPECT_EQ(keys[1].defaults.position, 1);
    // Its stored entry is also unchanged from the factory entry.
    EXPECT_EQ(savedEntry()["KeyList"][1], factoryEntry()["KeyList"][1]);
}

TEST_F(Sections, ReadsDoNotChangeTheEntry) {
    // Every read runs on an untouched profile; the save must then match the factory entry exactly,
    // so none of these reads adds or changes a member.
    auto keyboard = open<CKeyboardProfiledata>();
    keyboard->ReadLightInfo();
    keyboard->ReadAudioLightInfo();
    keyboard->ReadLightList();
    keyboard->ReadKeyList();
    keyboard->ReadKeyboardSystemStages();
    keyboard->ReadCustomLightGroup();
    auto mouse = open<CMouseProfiledata>();
    mouse->ReadDpiStages();
    mouse->ReadMouseSystemStages();
    mouse->ReadCorrectInfo();

    ASSERT_TRUE(keyboard->SaveActiveEntry());
    ASSERT_TRUE(mouse->SaveActiveEntry());

    EXPECT_EQ(savedEntry(), factoryEntry());
}

// --- Missing and damaged data --------------------------------------------------------------

struct DamagedEntry {
    // name labels the case in test names and output; entry is the raw JSON text of the device
    // entry.
    const char* name;
    const char* entry;
};

// Lets the test framework print a case by its name instead of its raw text.
void PrintTo(const DamagedEntry& c, std::ostream* os) {
    *os << c.name;
}

class Damaged : public Sections, public ::testing::WithParamInterface<DamagedEntry> {};

// The factory profile's key list (profile_fixtures.h).
std::vector<KeyAssignmentRecord> factoryKeys() {
    return {{unpackKeyCode(0x200029, 0), unpackKeyCode(0x200029, 0)},
            {unpackKeyCode(0x20003A, 1), unpackKeyCode(0x20003A, 1)}};
}

// Every section reads as zero, except the key list: a keyboard without keys is no fallback, so it
// reads as the factory list.
TEST_P(Damaged, ReadsAsZeroAndTakesWrites) {
    // The keyboard is opened on the damaged entry; every read below must fall back without
    // failing.
    auto keyboard = openEntry<CKeyboardProfiledata>(GetParam().entry);
    EXPECT_EQ(keyboard->ReadLightInfo(), LightInfo{});
    EXPECT_EQ(keyboard->ReadAudioLightInfo(), AudioLightInfo{});
    EXPECT_TRUE(keyboard->ReadLightList().empty());
    EXPECT_EQ(keyboard->ReadKeyList(), factoryKeys());
    EXPECT_EQ(keyboard->ReadKeyboardSystemStages(), SystemStageWords{});
    EXPECT_EQ(keyboard->ReadCustomLightGroup(), 0);
    // Group 1 with a count of 3 reads as three zero colours.
    EXPECT_EQ(keyboard->ReadCustomLightColors(1, 3), std::vector<RgbaColor>(3));

    auto mouse = open<CMouseProfiledata>();
    EXPECT_TRUE(mouse->ReadDpiStages().empty());
    EXPECT_EQ(mouse->GetActiveDpiStage(), 0);
    EXPECT_EQ(mouse->ReadMouseSystemStages(), SystemStageWords{});
    EXPECT_TRUE(mouse->ReadCorrectInfo().empty());

    auto headset = open<CHs6533Profiledata>();
    EXPECT_EQ(headset->ReadSystemSetStages(), SystemSetStages{});
    EXPECT_EQ(headset->ReadPresetEq(2), kFlat);
    EXPECT_EQ(headset->ReadCustomEq(0), kFlat);
    EXPECT_TRUE(headset->ReadCustomEqNames().empty());

    // Every section takes a write again.
    keyboard->WriteLightInfo(LightInfo{5});
    keyboard->WriteKeyList({{unpackKeyCode(0x200004, 0), {}}});
    keyboard->WriteKeyboardSystemStages(1, 2, 3);
    ASSERT_TRUE(keyboard->SaveActiveEntry());
    auto reloaded = open<CKeyboardProfiledata>();
    EXPECT_EQ(reloaded->ReadLightInfo().SelectItem, 5);
    EXPECT_EQ(packKeyCode(reloaded->ReadKeyList().at(0).current), 0x200004);
    EXPECT_EQ(reloaded->ReadKeyboardSystemStages(), (SystemStageWords{1, 2, 3}));
    // The colour group still reads as three zero colours after the reload.
    EXPECT_EQ(reloaded->ReadCustomLightColors(1, 3), std::vector<RgbaColor>(3));
}

// Three shapes of damage: no members, every member null, and every member of a type it cannot use.
INSTANTIATE_TEST_SUITE_P(
    Sections, Damaged,
    ::testing::Values(DamagedEntry{"NoSections", "{}"},
                      DamagedEntry{"NullSections",
                                   R"({"LightInfo": null, "AudioLightInfo": null, "LightList": null,
                         "KeyList": null, "SystemStages": null, "CustomLightMode": null,
                         "DPIStages": null, "CorrectInfo": null, "SystemSetStages": null,
                         "EQHzValueInfo": null, "CustomEQHzValueInfo": null,
                         "CustomEQNameInfo": null})"},
                      DamagedEntry{
                          "WrongTypes",
                          R"({"LightInfo": "x", "AudioLightInfo": [], "LightList": {"a": 1},
                         "KeyList": 5, "SystemStages": [1], "ReportStages": 2,
                         "CustomLightMode": {"LightColorInfo": "y",
                                             "CustomLightModeGroupIndex": "z"},
                         "DPIStages": [], "CorrectInfo": {}, "SystemSetStages": true,
                         "EQHzValueInfo": [1, "a", [], {}], "CustomEQHzValueInfo": "q",
                         "CustomEQNameInfo": 3})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sections, ValuesOfTheWrongTypeReadAsZero) {
    // Each member mixes readable values with ones of the wrong type or range.
    auto mouse = openEntry<CMouseProfiledata>(R"({
        "LightInfo": {"Light": "bright", "Red": null, "Green": 300, "Speed": 2.9, "Fx": true,
                      "MultiColor": 7},
        "LightList": [null, {"LEDREGMode": 1, "LEDDirection": true, "LEDMultiColor": 2,
                             "red": 255}, "x"],
        "KeyList": [{"Assignment": "x", "DefaultAssignment": 2097156}, 7],
        "DPIStages": {"StageActive": 9, "StageDPIs": [{"StageDPIX": 70000, "StageXY": []}]},
        "CorrectInfo": [{"CorrectName": 5, "CorrectMinSq": 3}, 1]})");

    // Traced: "bright" and null read as 0; 300 keeps its low byte, 44; 2.9 reads as 2; true reads
    // as 1; MultiColor 7 reads as 1.
    LightInfo light;
    light.Green = 300 & 0xFF;
    light.Speed = 2;
    light.Fx = 1;
    light.MultiColor = 1;
    EXPECT_EQ(mouse->ReadLightInfo(), light);

    // Entries that are not objects keep their position and read as empty records.
    const auto leds = mouse->ReadLightList();
    ASSERT_EQ(leds.size(), 3u);
    EXPECT_EQ(leds[0], LedEffectRecord{});
    LedEffectRecord led;
    led.mode = 1;
    led.direction = 1;
    led.multiColor = 1;
    // LEDDirection true and LEDMultiColor 2 both read as 1; present is set only for the one object
    // entry.
    led.red = 255;
    led.present = 1;
    EXPECT_EQ(leds[1], led);
    EXPECT_EQ(leds[2], LedEffectRecord{});

    // A key entry that cannot be read is the factory entry of its position.
    const auto keys = mouse->ReadKeyList();
    ASSERT_EQ(keys.size(), 2u);
    // The unreadable "Assignment" falls back to the factory value of position 0, while
    // DefaultAssignment 2097156, which is 0x200004, is used as given; the entry 7 becomes factory
    // position 1.
    EXPECT_EQ(keys[0], (KeyAssignmentRecord{{0, 0x20, 0, 0x29, 0}, {0, 0x20, 0, 0x04, 0}}));
    EXPECT_EQ(keys[1], factoryKeys()[1]);

    const auto stages = mouse->ReadDpiStages();
    ASSERT_EQ(stages.size(), 1u);
    // "DPIStages" as an object still yields its one stage; 70000 keeps its low 16 bits, 4464.
    EXPECT_EQ(stages[0].dpiX(), 70000 & 0xFFFF);
    // StageActive 9 points past the single stage and reads as 0.
    EXPECT_EQ(mouse->GetActiveDpiStage(), 0);

    // Only CorrectMinSq's 3 survives; a name that is a number reads as empty text, and the entry 1
    // reads as all zero.
    EXPECT_EQ(mouse->ReadCorrectInfo(), (std::vector<CorrectRecord>{{0, 3, 0, ""}, {0, 0, 0, ""}}));
}

// --- Index rules ---------------------------------------------------------------------------

TEST_F(Sections, PresetIndexRule) {
    // Curves stand only at index 1, all ones, and index 5, all fives; the others are null.
    auto headset = openEntry<CHs6533Profiledata>(R"({"EQHzValueInfo": [
        null,
        [{"value": 1}, {"value": 1}, {"value": 1}, {"value": 1}, {"value": 1},
         {"value": 1}, {"value": 1}, {"value": 1}, {"value": 1}, {"value": 1}],
        null, null, null,
        [{"value": 5}, {"value": 5}, {"value": 5}, {"value": 5}, {"value": 5},
         {"value": 5}, {"value": 5}, {"value": 5}, {"value": 5}, {"value": 5}]]})");
    const Curve ones(kEqBandCount, 1);

    // Traced: 0, 1, 20 and -3 all read the curve at index 1, 5 reads its own curve, and 13 reads
    // an empty curve.
    const std::pair<int, Curve> cases[] = {
        {0, ones}, {1, ones}, {20, ones}, {-3, ones}, {5, Curve(kEqBandCount, 5)}, {13, {}}};
    for (const auto& [eqType, expected] : cases)
        EXPECT_EQ(headset->ReadPresetEq(eqType), expected) << eqType;
    // Type 13 also takes no write.
    EXPECT_FALSE(headset->WritePresetEq(13, ones));
}

TEST_F(Sections, MissingCurveReadsFlatAndIsCreated) {
    auto headset = open<CHs6533Profiledata>();

    // Reading a missing preset returns the flat curve and also creates it in the entry.
    EXPECT_EQ(headset->ReadPresetEq(5), kFlat);
    ASSERT_TRUE(headset->SaveActiveEntry());

    const Json::Value presets = savedEntry()["EQHzValueInfo"];
    // Nulls fill indexes 0 to 4, and index 5 holds one zero value per band.
    ASSERT_EQ(presets.size(), 6u);
    for (Json::ArrayIndex p = 0; p < 5; ++p)
        EXPECT_TRUE(presets[p].isNull());
    ASSERT_EQ(presets[5].size(), kEqBandCount);
    for (const Json::Value& band : presets[5])
        EXPECT_EQ(band, parse(R"({"value": 0})"));
}

TEST_F(Sections, OwnCurveNumbersOutsideTheRangeTouchNothing) {
    auto headset = open<CHs6533Profiledata>();
    const Curve curve(kEqBandCount, 3);

    // One below the range, the first number past it, and one far beyond.
    for (int n : {-1, kMaxCustomEqCurves, 1000}) {
        EXPECT_EQ(headset->ReadCustomEq(n), kFlat) << n;
        EXPECT_FALSE(headset->WriteCustomEq(n, curve)) << n;
        EXPECT_FALSE(headset->RemoveCustomEq(n)) << n;
    }
    ASSERT_TRUE(headset->SaveActiveEntry());
    // None of the refused reads, writes or removals changed the entry.
    EXPECT_EQ(savedEntry(), factoryEntry());
}

TEST_F(Sections, RemovingAnOwnCurveKeepsNamesAndCurvesPaired) {
    auto headset = open<CHs6533Profiledata>();
    headset->WriteCustomEqNames({"A", "B", "C"});
    for (int n = 0; n < 3; ++n)
        headset->WriteCustomEq(n, Curve(kEqBandCount, n + 1));

    // Removing curve 1 shifts the names and the curves after it down together.
    ASSERT_TRUE(headset->RemoveCustomEq(1));

    EXPECT_EQ(headset->ReadCustomEqNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(headset->ReadCustomEq(0), Curve(kEqBandCount, 1));
    // Curve 1 now holds what was curve 2.
    EXPECT_EQ(headset->ReadCustomEq(1), Curve(kEqBandCount, 3));
}

// A profile from elsewhere may hold more own curves than are shown; writing the shown names back
// keeps the rest, so every name stays with its curve.
TEST_F(Sections, WritingOwnCurveNamesKeepsThoseBeyondTheShownOnes) {
    Json::Value entry(Json::objectValue);
    for (Json::ArrayIndex i = 0; i < 22; ++i) {
        entry["CustomEQNameInfo"][i]["Name"] = "curve " + std::to_string(i);
        // A "Note" beside each name checks that writing names leaves other members alone.
        entry["CustomEQNameInfo"][i]["Note"] = static_cast<int>(i);
        entry["CustomEQHzValueInfo"][i][0u]["value"] = static_cast<int>(i);
    }
    // Serialised to text, since openEntry takes the entry as JSON text.
    auto headset = openEntry<CHs6533Profiledata>(Json::FastWriter().write(entry));

    std::vector<std::string> names = headset->ReadCustomEqNames();
    // Only kMaxCustomEqCurves names are read, though the entry holds 22.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kMaxCustomEqCurves));
    names[0] = "renamed";
    names.push_back("refused");  // a 21st name has no curve that can be shown
    headset->WriteCustomEqNames(names);
    ASSERT_TRUE(headset->SaveActiveEntry());

    const Json::Value saved = savedEntry();
    // All 22 entries stay: the first renamed, the rest with names and notes as before, and the
    // extra written name dropped.
    ASSERT_EQ(saved["CustomEQNameInfo"].size(), 22u);
    EXPECT_EQ(saved["CustomEQNameInfo"][0u]["Name"].asString(), "renamed");
    for (Json::ArrayIndex i = 1; i < 22; ++i) {
        EXPECT_EQ(saved["CustomEQNameInfo"][i]["Name"].asString(), "curve " + std::to_string(i));
        EXPECT_EQ(saved["CustomEQNameInfo"][i]["Note"].asInt(), static_cast<int>(i));
    }
    EXPECT_EQ(saved["CustomEQHzValueInfo"].size(), 22u);
}

TEST_F(Sections, StagesHeldFromBeforeDoNotLeakIntoAProfileWithFewer) {
    auto mouse = openEntry<CMouseProfiledata>(R"({"DPIStages": {"StageActive": 2, "StageDPIs": [
        {"StageDPIX": 10}, {"StageDPIX": 11}, {"StageDPIX": 12}]}})");
    // Four stages held in memory, one more than the file has, with a value only in the last.
    std::vector<DpiStageRecord> held(4);
    held[3].setDpiX(99);
    mouse->WriteDpiStages(held);
    // Reloading must drop the stages held in memory in favour of the file's.
    mouse->LoadActiveEntry(profileFile.string());  // the file still holds three stages

    const auto stages = mouse->ReadDpiStages();

    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[0].dpiX(), 10);
    EXPECT_EQ(stages[2].dpiX(), 12);
    EXPECT_EQ(mouse->GetActiveDpiStage(), 2);
    // 5 and -1 fall outside the three loaded stages and are refused, leaving stage 2 active.
    EXPECT_FALSE(mouse->SetActiveDpiStage(5));
    EXPECT_FALSE(mouse->SetActiveDpiStage(-1));
    EXPECT_EQ(mouse->GetActiveDpiStage(), 2);
}

TEST_F(Sections, MissingColourGroupReadsBlackAndIsCreated) {
    auto keyboard = open<CKeyboardProfiledata>();

    // A missing group reads as the requested count of zero colours, here three.
    EXPECT_EQ(keyboard->ReadCustomLightColors(2, 3), std::vector<RgbaColor>(3));
    // Group numbers -1 and 256 are out of range and read as empty.
    EXPECT_TRUE(keyboard->ReadCustomLightColors(-1, 3).empty());
    EXPECT_TRUE(keyboard->ReadCustomLightColors(256, 3).empty());
    // Writing colours to group -1 and choosing group 256 are both refused.
    EXPECT_FALSE(keyboard->WriteCustomLightColors({{1, 1, 1, 1}}, -1));
    EXPECT_FALSE(keyboard->WriteCustomLightGroup(256));
    ASSERT_TRUE(keyboard->SaveActiveEntry());

    // The read of group 2 made the array reach index 2, with a null gap at index 1 and three zero
    // colours at index 2.
    const Json::Value groups = savedEntry()["CustomLightMode"]["LightColorInfo"];
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[1].isNull());
    ASSERT_EQ(groups[2].size(), 3u);
    EXPECT_EQ(groups[2][0], parse(R"({"Red": 0, "Green": 0, "Blue": 0, "Alpha": 0})"));
}

}  // namespace
}  // namespace qm
