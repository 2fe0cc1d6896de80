// The profile list against a temporary user data folder and a tiny factory profile.
#include "profile/profile_list.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "profile/json_access.h"
#include "profile/json_file.h"
#include "profile/profile_names.h"
#include "protocol/usb_interface_record.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fixed instant for the injected clock, with a non-zero millisecond part, so every id made by
// MakeTimestampName is known in advance and tests can step it by whole milliseconds.
const auto kNow = std::chrono::sys_days{std::chrono::year{2024} / 3 / 7} + 9h + 5min + 1s + 42ms;

// The success flag of the parse is ignored, so this is only fed literals known to be valid JSON;
// it turns expected documents into values comparable with what the list writes.
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// Goes through the same loader the code under test uses, so documents are compared as that code
// sees them rather than as raw text.
Json::Value load(const fs::path& path) {
    return LoadJsonDocument(path.string());
}

// Binary mode writes the bytes exactly as given, with no newline translation; this is how tests
// plant damaged, empty or non-profile files that a JSON save would never produce.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Owner handed to the list under test: the fixture fills in the folder and factory file, and every
// ActiveProfileChanged call is recorded so a test can check how many notifications came, for which
// id and file, and of which kind.
struct FakeOwner : ProfileListOwner {
    struct Change {
        std::string id;
        std::string file;
        ProfileChange change;
    };
    int DeviceKind() const override { return kind; }
    std::string UserDataFolder() const override { return folder; }
    std::string DefaultProfileFile() const override { return defaultFile; }
    void ActiveProfileChanged(const std::string& id, const std::string& file,
                              ProfileChange change) override {
        changes.push_back({id, file, change});
    }

    // Keyboard unless a test changes it before seeding; the headset reset test depends on changing
    // it first.
    int kind = DEVICE_KEYBOARD;
    std::string folder;
    std::string defaultFile;
    // Cleared by seed, so a test sees only the notifications caused by its own actions after
    // seeding.
    std::vector<Change> changes;
};

class ProfileListTest : public ::testing::Test {
protected:
    // The folder name carries the process id and the test name so tests run in parallel processes
    // do not share files, and anything left from an earlier run is removed first. Only the factory
    // folder is created; the user folder stays absent so a fresh start can be tested.
    ProfileListTest() {
        root = fs::temp_directory_path() /
               ("qm-profiles-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "default");
        user = root / "user";
        // Handed over with a trailing separator, the form in which the list code receives its
        // folder.
        owner.folder = user.string() + "/";
        owner.defaultFile = (root / "default" / "keyboard.Json").string();
        // A minimal factory profile: one device entry and a name no test expects to see, since
        // every profile made from it gets its name and id replaced.
        writeText(owner.defaultFile, R"({"Device": [{"LightInfo": {"Light": 3}}],
                                         "profilename": "factory"})");
    }
    // Removing the whole tree also takes any ".bad" files and any folders planted in place of the
    // list file.
    ~ProfileListTest() override { fs::remove_all(root); }

    // A list file naming profiles "id0", "id1", ... and a file for each whose "Device" tells
    // which profile it is.
    void seed(const std::vector<std::string>& names, int selected = 0) {
        fs::create_directories(user);
        Json::Value list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string id = "id" + std::to_string(i);
            // Ids "id0", "id1", ... differ from every id made from the clock in these tests, so
            // seeded files and new files never clash.
            list["profilelist"][static_cast<Json::ArrayIndex>(i)]["profilename"] = names[i];
            list["profilelist"][static_cast<Json::ArrayIndex>(i)]["profileUUID"] = id;
            writeProfile(id, names[i]);
        }
        list["profileselect"] = selected;
        // The list is written straight to disk and then loaded, so the model starts from a file
        // rather than from calls to AddProfile.
        ASSERT_EQ(SaveJsonDocument(listFile().string(), list), 0);
        ASSERT_TRUE(profiles.LoadProfileList().ok());
        // Loading notifies the owner once; that notification belongs to the setup, not to the
        // test.
        owner.changes.clear();
    }
    void writeProfile(const std::string& id, const std::string& name) {
        Json::Value profile;
        // The device tag records which profile a file started as, so a test can tell from content
        // alone whether a file was renamed, copied or replaced by the factory profile.
        profile["Device"][0u]["Tag"] = name;
        profile["profilename"] = name;
        profile["profileUUID"] = id;
        ASSERT_EQ(SaveJsonDocument((user / (id + ".Json")).string(), profile), 0);
    }

    // The list is stored as JSON despite the ".ini" extension.
    fs::path listFile() const { return user / "ProfileList.ini"; }
    // The path comes from the list under test, so tests follow its own mapping from index to file
    // instead of assuming one.
    fs::path fileOf(int i) const { return profiles.GetProfileFilePath(i); }
    std::vector<std::string> names() const { return NamesOf(profiles); }
    static std::vector<std::string> NamesOf(const ProfileList& list) {
        std::vector<std::string> result;
        for (const ProfileEntry& p : list.Profiles())
            result.push_back(p.name);
        return result;
    }

    // Every file in the folder parses (the ".bad" ones are kept aside on purpose), the list file
    // says what the model holds, and each profile's file carries its name and id.
    void expectConsistent() const {
        // Every file, the list file included, must parse after any change; a half-written or
        // damaged file shows up here.
        for (const auto& entry : fs::directory_iterator(user)) {
            if (entry.path().string().find(".bad") != std::string::npos)
                continue;
            JsonFileState state;
            LoadJsonDocument(entry.path().string(), &state);
            EXPECT_EQ(state, JsonFileState::Ok) << entry.path();
        }
        const Json::Value list = load(listFile());
        const Json::Value& entries = json::member(list, "profilelist");
        ASSERT_EQ(entries.size(), profiles.Profiles().size());
        // A default of -1 matches no valid index, so a missing "profileselect" fails the check.
        EXPECT_EQ(json::intAt(list, "profileselect", -1), profiles.GetSelectedIndex());
        for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
            const ProfileEntry& p = profiles.Profiles()[i];
            EXPECT_EQ(json::stringAt(entries[i], "profilename"), p.name);
            EXPECT_EQ(json::stringAt(entries[i], "profileUUID"), p.id);
            // Each profile file must agree with the list on both name and id, so a rename or copy
            // that updated only one side fails here.
            const Json::Value file = load(fileOf(static_cast<int>(i)));
            EXPECT_EQ(json::stringAt(file, "profilename"), p.name);
            EXPECT_EQ(json::stringAt(file, "profileUUID"), p.id);
        }
    }

    // What a profile made from the factory file should hold: the factory document with only name
    // and id changed and every other member as shipped.
    Json::Value factoryNamed(const std::string& name, const std::string& id) const {
        Json::Value expected = load(owner.defaultFile);
        expected["profilename"] = name;
        expected["profileUUID"] = id;
        return expected;
    }

    fs::path root;
    fs::path user;
    FakeOwner owner;
    // The clock the list reads; a test may move it before an action to change the next id.
    std::chrono::system_clock::time_point now = kNow;
    // Declared after owner and now, so both exist when the list is built; the lambda reads now on
    // each call instead of keeping a copy.
    ProfileList profiles{owner, [this] { return now; }};
};

// --- Loading -------------------------------------------------------------------------------

TEST_F(ProfileListTest, FreshFolderStartsWithProfile1FromTheFactoryProfile) {
    // With no user folder at all, loading creates the folder, a list with one profile and that
    // profile's file.
    ASSERT_TRUE(profiles.LoadProfileList().ok());

    // The clock still reads kNow, so this is the id the first profile must get.
    const std::string id = MakeTimestampName(kNow);
    EXPECT_EQ(names(), std::vector<std::string>{"profile1"});
    EXPECT_EQ(profiles.GetSelectedProfileId(), id);
    EXPECT_EQ(load(fileOf(0)), factoryNamed("profile1", id));
    // The list written holds exactly these members; any extra or missing member makes the
    // comparison fail.
    EXPECT_EQ(load(listFile()), parse(R"({"profilelist": [{"profilename": "profile1",
                                                           "profileUUID": ")" +
                                      id + R"(",
                                                           "profileislink": 0,
                                                           "profilelinkmame": ""}],
                                          "profileselect": 0})"));
    // Loading reports the active profile once, with kind Loaded and the full path of its file.
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].id, id);
    EXPECT_EQ(owner.changes[0].file, (user / (id + ".Json")).string());
    EXPECT_EQ(owner.changes[0].change, ProfileChange::Loaded);
    expectConsistent();
}

// One damaged or missing list file: the label names the case, a null text means no list file is
// written, and keptAside tells whether the old file must end up as "ProfileList.ini.bad".
struct BadList {
    const char* label;
    const char* text;
    bool keptAside;
};

class DamagedList : public ProfileListTest, public ::testing::WithParamInterface<BadList> {};

TEST_P(DamagedList, IsRebuiltFromTheProfileFiles) {
    fs::create_directories(user);
    // Written with the later id first, so the expected order cannot simply reflect the order the
    // files were created in.
    writeProfile("2024_01_02_00_00_00_000", "second");
    writeProfile("2023_05_06_00_00_00_000", "first");
    // None of these three may enter the rebuilt list: one is JSON but not an object, one does not
    // parse, and one holds no name or id.
    writeText(user / "other.Json", "[1, 2]");  // JSON, but not a profile
    writeText(user / "broken.Json", "{");
    writeText(user / "AudioFile.json", R"({"Device": []})");
    if (GetParam().text != nullptr)
        writeText(listFile(), GetParam().text);

    ASSERT_TRUE(profiles.LoadProfileList().ok());

    // Rebuilding keeps just the two real profiles and selects the first.
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(profiles.GetSelectedIndex(), 0);
    // Only a list file that exists and is rejected is kept aside; no file, or a valid empty list,
    // leaves nothing behind.
    EXPECT_EQ(fs::exists(user / "ProfileList.ini.bad"), GetParam().keptAside);
    // Covers the id_outside_folder case: the id "../x" must never lead to a file one level up.
    EXPECT_FALSE(fs::exists(root / "x.Json"));
    // The single notification is for the first profile of the rebuilt list.
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].id, "2023_05_06_00_00_00_000");
    // The unparsable file stays in the folder, so it is removed before the check that every file
    // parses.
    fs::remove(user / "broken.Json");
    expectConsistent();
}

// Every case from not_json on is a list the loader must reject as a whole, even where only one
// member of one entry is wrong: a name that is a number, an id outside the folder, an id that is
// not UTF-8, or the same id twice.
INSTANTIATE_TEST_SUITE_P(
    ProfileList, DamagedList,
    ::testing::Values(BadList{"missing", nullptr, false},
                      BadList{"empty_list", R"({"profilelist": [], "profileselect": 0})", false},
                      BadList{"not_json", "{\"profilelist\": [", true},
                      BadList{"empty_file", "", true}, BadList{"top_level_array", "[1]", true},
                      BadList{"list_not_array", R"({"profilelist": {}})", true},
                      BadList{"name_not_text",
                              R"({"profilelist": [{"profilename": 1, "profileUUID": "a"}]})", true},
                      BadList{"id_outside_folder",
                              R"({"profilelist": [{"profilename": "x", "profileUUID": "../x"}]})",
                              true},
                      BadList{"id_not_utf8",
                              "{\"profilelist\": [{\"profilename\": \"x\", "
                              "\"profileUUID\": \"2024_0\xF8\xFF\"}]}",
                              true},
                      BadList{"id_twice",
                              R"({"profilelist": [{"profilename": "a", "profileUUID": "a"},
                                                 {"profilename": "b", "profileUUID": "a"}]})",
                              true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileListTest, AListThatCannotBeReadIsUsedInMemoryButNeverReplaced) {
    fs::create_directories(user);
    writeProfile("2023_05_06_00_00_00_000", "first");
    // A folder in the list's place cannot be read, as a file without permission cannot.
    fs::create_directories(listFile());

    // The outcome is not checked; what matters is the list in memory and that nothing on disk
    // moves.
    profiles.LoadProfileList();

    EXPECT_EQ(names(), (std::vector<std::string>{"first"}));
    // The unreadable list is neither replaced by the rebuilt list nor renamed to ".bad".
    EXPECT_TRUE(fs::is_directory(listFile()));
    EXPECT_FALSE(fs::exists(user / "ProfileList.ini.bad"));
}

// A list file that exists but cannot be read (an injected read failure) is never replaced by the
// list rebuilt from the profile files, whatever the user does next.
TEST_F(ProfileListTest, AListFileThatCannotBeReadIsNeverReplacedByALaterChange) {
    // With the second profile selected, the stored list differs from one the rebuild would write,
    // so an overwrite would be visible.
    seed({"first", "second", "third"}, 1);
    std::string before;
    // The bytes are read before the failure is injected, for comparison at the end.
    ASSERT_TRUE(readFile(listFile().string(), before));
    // While this object lives, reading any path the predicate accepts fails; here that is only the
    // list file.
    const ScopedReadFailure unreadable(
        [list = listFile().string()](const std::string& path) { return path == list; });

    // Loading still succeeds by rebuilding the three profiles in memory.
    ASSERT_TRUE(profiles.LoadProfileList().ok());
    EXPECT_EQ(profiles.GetProfileCount(), 3);
    // Each of these changes needs the list written, and each is refused with WriteFailed rather
    // than saving a list over the one that could not be read.
    EXPECT_EQ(profiles.SelectProfile(2).result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.AddProfile().result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.CopyProfile().result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.RenameProfile("renamed").result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.DeleteProfile().result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.GetProfileCount(), 3);

    std::string after;
    {
        // A nested failure that accepts no path lets the list be read while the outer one is still
        // in scope.
        const ScopedReadFailure none([](const std::string&) { return false; });
        ASSERT_TRUE(readFile(listFile().string(), after));
    }
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(user / "ProfileList.ini.bad"));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(user))
        files += entry.path().extension() == ".Json";
    EXPECT_EQ(files, 3u);  // no new profile file stays behind, none was removed
}

// stored is the raw JSON text for "profileselect", or null to leave the member out; expected is
// the index the loader must settle on.
struct SelectCase {
    const char* stored;
    int expected;
};

class StoredSelection : public ProfileListTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(StoredSelection, IsClampedToTheList) {
    fs::create_directories(user);
    for (const char* id : {"a", "b", "c"})
        writeProfile(id, id);
    // Builds the optional member with its leading comma, so the object is valid JSON either way.
    const std::string select =
        GetParam().stored ? std::string(", \"profileselect\": ") + GetParam().stored : "";
    writeText(listFile(), R"({"profilelist": [{"profilename": "a", "profileUUID": "a"},
                                              {"profilename": "b", "profileUUID": "b"},
                                              {"profilename": "c", "profileUUID": "c"}])" +
                              select + "}");

    ASSERT_TRUE(profiles.LoadProfileList().ok());

    EXPECT_EQ(profiles.GetSelectedIndex(), GetParam().expected);
    // at() fails the test with an exception if no notification came, instead of reading past the
    // end.
    EXPECT_EQ(owner.changes.at(0).id, profiles.GetSelectedProfileId());
    expectConsistent();
}

// Traced: 1 stays 1; -3 goes to the first index, 0; 7 goes to the last index, 2; the string "2"
// and a missing member fall back to 0; the number 2.0 is read as 2.
INSTANTIATE_TEST_SUITE_P(ProfileList, StoredSelection,
                         ::testing::Values(SelectCase{"1", 1}, SelectCase{"-3", 0},
                                           SelectCase{"7", 2}, SelectCase{"\"2\"", 0},
                                           SelectCase{"2.0", 2}, SelectCase{nullptr, 0}));

// --- Adding, copying, importing ------------------------------------------------------------

TEST_F(ProfileListTest, AddTakesTheLowestFreeNameAndKeepsTheSelection) {
    // The second profile is selected so the test can show that adding does not move the selection.
    seed({"profile1", "Profile2"}, 1);

    const ProfileOutcome added = profiles.AddProfile();

    ASSERT_TRUE(added.ok()) << added.detail;
    EXPECT_EQ(added.index, 2);
    // "Profile2" takes the number 2 although its case differs, so the lowest free number is 3.
    EXPECT_EQ(names(), (std::vector<std::string>{"profile1", "Profile2", "profile3"}));
    // The new profile is the factory profile under the new name and an id from the clock.
    EXPECT_EQ(load(fileOf(2)), factoryNamed("profile3", MakeTimestampName(kNow)));
    EXPECT_EQ(profiles.GetSelectedIndex(), 1);
    // No notification, since the active profile did not change.
    EXPECT_TRUE(owner.changes.empty());
    expectConsistent();
}

TEST_F(ProfileListTest, AddStopsAtFiftyWhileCopyAndImportGoOn) {
    seed({"a"});
    // One seeded profile plus 49 added ones reaches the limit of fifty.
    for (int i = 1; i < 50; ++i)
        ASSERT_TRUE(profiles.AddProfile().ok());
    ASSERT_EQ(profiles.GetProfileCount(), 50);

    // At the limit adding does nothing and reports Unchanged, not a failure.
    EXPECT_EQ(profiles.AddProfile().result, ProfileResult::Unchanged);
    EXPECT_EQ(profiles.GetProfileCount(), 50);
    EXPECT_TRUE(profiles.CopyProfile().ok());
    // Copy and import are not held to the limit and take the count to 52; importing the first
    // profile's own file is accepted like any other source.
    EXPECT_TRUE(profiles.ImportProfile(fileOf(0)).ok());
    EXPECT_EQ(profiles.GetProfileCount(), 52);
    expectConsistent();
}

TEST_F(ProfileListTest, NewIdsSkipTakenFileNamesByOneMillisecond) {
    seed({"a"});
    // Files for the first two candidate ids exist, though the list does not name them.
    writeProfile(MakeTimestampName(kNow), "stray");
    writeProfile(MakeTimestampName(kNow + 1ms), "stray");

    // The clock stays at kNow for both adds: the first tries kNow and kNow+1ms, then takes
    // kNow+2ms; the second finds that taken too and takes kNow+3ms.
    ASSERT_TRUE(profiles.AddProfile().ok());
    ASSERT_TRUE(profiles.AddProfile().ok());

    EXPECT_EQ(profiles.Profiles()[1].id, MakeTimestampName(kNow + 2ms));
    EXPECT_EQ(profiles.Profiles()[2].id, MakeTimestampName(kNow + 3ms));
}

TEST_F(ProfileListTest, CopyAppendsCopyUntilTheNameIsFree) {
    // "a COPY" matches "A copy" when case is ignored, so the copy of "A" needs a second suffix.
    seed({"A", "a COPY"});

    ASSERT_TRUE(profiles.CopyProfile().ok());

    EXPECT_EQ(names(), (std::vector<std::string>{"A", "a COPY", "A copy copy"}));
    // The copy is the source file with only name and id replaced.
    Json::Value expected = load(fileOf(0));
    expected["profilename"] = "A copy copy";
    expected["profileUUID"] = MakeTimestampName(kNow);
    EXPECT_EQ(load(fileOf(2)), expected);
    EXPECT_EQ(profiles.GetSelectedIndex(), 0);
    // Copying neither moves the selection nor notifies the owner.
    EXPECT_TRUE(owner.changes.empty());
    expectConsistent();
}

TEST_F(ProfileListTest, CopyOfADamagedProfileIsRefused) {
    seed({"A"});
    // The selected profile's file no longer parses.
    writeText(fileOf(0), "{");

    const ProfileOutcome copied = profiles.CopyProfile();

    EXPECT_EQ(copied.result, ProfileResult::Refused);
    // A refusal carries a non-empty detail text, and the list keeps its one profile.
    EXPECT_FALSE(copied.detail.empty());
    EXPECT_EQ(profiles.GetProfileCount(), 1);
}

TEST_F(ProfileListTest, ImportIsNamedAfterTheFileAndGetsANewId) {
    // The base name "p" is taken, and "p(1)" is taken by "P(1)" when case is ignored, which leads
    // to "p(1)(2)".
    seed({"p", "P(1)"});
    fs::create_directories(root / "in");
    const fs::path source = root / "in" / "p.json";
    // The name and id inside the file are ignored: the name comes from the file name, and "../x"
    // must never become a file name.
    writeText(source, R"({"Device": [{"Tag": "imported"}], "Extra": 1,
                          "profilename": "X", "profileUUID": "../x"})");

    ASSERT_TRUE(profiles.ImportProfile(source.string()).ok());

    EXPECT_EQ(names(), (std::vector<std::string>{"p", "P(1)", "p(1)(2)"}));
    // Every other member, "Extra" included, is kept exactly as imported.
    Json::Value expected = load(source);
    expected["profilename"] = "p(1)(2)";
    expected["profileUUID"] = MakeTimestampName(kNow);
    EXPECT_EQ(load(fileOf(2)), expected);
    EXPECT_FALSE(fs::exists(root / "x.Json"));
    // Importing leaves the selection where it was.
    EXPECT_EQ(profiles.GetSelectedIndex(), 0);
    expectConsistent();
}

// One import source the list must refuse; the label names the case.
struct ImportRefusal {
    const char* label;
    std::string text;  // empty: no file at all
};

class ImportRefused : public ProfileListTest,
                      public ::testing::WithParamInterface<ImportRefusal> {};

TEST_P(ImportRefused, ChangesNothing) {
    seed({"a"});
    const fs::path source = root / "in.json";
    if (!GetParam().text.empty())
        writeText(source, GetParam().text);
    // Counted before the import, so a refused import that left a file behind is caught.
    const auto filesBefore = std::distance(fs::directory_iterator(user), {});

    const ProfileOutcome imported = profiles.ImportProfile(source.string());

    // Refused with a detail text, and neither the list nor the folder changed.
    EXPECT_EQ(imported.result, ProfileResult::Refused);
    EXPECT_NE(imported.detail, "");
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
    EXPECT_EQ(std::distance(fs::directory_iterator(user), {}), filesBefore);
    expectConsistent();
}

// A small profile an import would accept; the over_1_MiB case pads it with a mebibyte of spaces,
// still valid JSON, so only its size gets it refused.
const std::string kProfileText = R"({"Device": [{}], "profilename": "n", "profileUUID": "u"})";

// Each other case breaks one rule: no file, text that does not parse, a top level that is not an
// object, "Device" missing or not an array, no name, or no id.
INSTANTIATE_TEST_SUITE_P(
    ProfileList, ImportRefused,
    ::testing::Values(ImportRefusal{"missing", ""}, ImportRefusal{"not_json", "Device"},
                      ImportRefusal{"not_an_object", "[1, 2]"},
                      ImportRefusal{"no_device", R"({"profilename": "n", "profileUUID": "u"})"},
                      ImportRefusal{"device_not_array",
                                    R"({"Device": {}, "profilename": "n", "profileUUID": "u"})"},
                      ImportRefusal{"no_name", R"({"Device": [{}], "profileUUID": "u"})"},
                      ImportRefusal{"no_id", R"({"Device": [{}], "profilename": "n"})"},
                      ImportRefusal{"over_1_MiB", kProfileText + std::string(1024 * 1024, ' ')}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ProfileListTest, ImportOfAFolderIsRefused) {
    seed({"a"});
    // A folder given as the source is refused and adds nothing.
    EXPECT_EQ(profiles.ImportProfile(root.string()).result, ProfileResult::Refused);
    EXPECT_EQ(profiles.GetProfileCount(), 1);
}

// --- Export ----------------------------------------------------------------------------------

TEST_F(ProfileListTest, ExportWritesTheSelectedProfileUnchanged) {
    // The second profile is selected, so the export must follow the selection rather than take the
    // first entry.
    seed({"a", "b"}, 1);
    const fs::path target = root / "out.json";

    ASSERT_TRUE(profiles.ExportProfile(target.string()).ok());

    // The export equals the selected file, its own name and id included.
    EXPECT_EQ(load(target), load(fileOf(1)));
}

TEST_F(ProfileListTest, ExportOfAnUnreadableProfileIsRefused) {
    seed({"a"});
    const fs::path target = root / "out.json";
    // "{" does not parse and "null" parses but is no profile; both are refused and create no file,
    // checked after each since the target is reused.
    for (const char* text : {"{", "null"}) {
        writeText(fileOf(0), text);
        const ProfileOutcome exported = profiles.ExportProfile(target.string());
        EXPECT_EQ(exported.result, ProfileResult::Refused) << text;
        EXPECT_FALSE(fs::exists(target)) << text;
    }
    // A profile whose file is gone is refused in the same way.
    fs::remove(fileOf(0));
    EXPECT_EQ(profiles.ExportProfile(target.string()).result, ProfileResult::Refused);
    EXPECT_FALSE(fs::exists(target));
}

// --- Rename ----------------------------------------------------------------------------------

struct RenameCase {
    const char* label;
    std::string name;
    ProfileResult result;
    // The message key the outcome must carry; empty where the result is Done or Unchanged.
    std::string messageKey;
};

class Rename : public ProfileListTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Rename, FollowsTheNameRules) {
    // The first profile, "alpha", is selected and is the one renamed.
    seed({"alpha", "Beta"});

    const ProfileOutcome renamed = profiles.RenameProfile(GetParam().name);

    EXPECT_EQ(renamed.result, GetParam().result);
    EXPECT_EQ(renamed.messageKey, GetParam().messageKey);
    // On any result but Done the name must stay "alpha".
    const std::string expected = renamed.ok() ? GetParam().name : "alpha";
    EXPECT_EQ(names(), (std::vector<std::string>{expected, "Beta"}));
    EXPECT_EQ(json::stringAt(load(fileOf(0)), "profilename"), expected);
    // The device content keeps its original tag, so renaming touches only the name.
    EXPECT_EQ(json::member(load(fileOf(0)), "Device"), parse(R"([{"Tag": "alpha"}])"));
    expectConsistent();
}

// Traced: a new name and the profile's own name in another case are accepted; "bETA" clashes with
// "Beta" when case is ignored; names made only of spaces, ASCII or not, are blank; an empty name
// changes nothing and carries no message.
INSTANTIATE_TEST_SUITE_P(
    ProfileList, Rename,
    ::testing::Values(
        RenameCase{"new_name", "gamma", ProfileResult::Done, ""},
        RenameCase{"own_name_other_case", "ALPHA", ProfileResult::Done, ""},
        RenameCase{"non_ascii", "\xE9\x85\x8D\xE7\xBD\xAE \xC3\xBC", ProfileResult::Done, ""},
        RenameCase{"other_profile_other_case", "bETA", ProfileResult::NameTaken, "message_text_5"},
        RenameCase{"spaces", "   ", ProfileResult::BlankName, "message_text_25"},
        RenameCase{"ideographic_space", "\xE3\x80\x80", ProfileResult::BlankName,
                   "message_text_25"},
        RenameCase{"empty", "", ProfileResult::Unchanged, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Delete and select -----------------------------------------------------------------------

struct DeleteCase {
    // selected is the profile deleted, left the names that remain, and neighbour the index
    // selected afterwards.
    int selected;
    std::vector<std::string> left;
    int neighbour;
};

class Delete : public ProfileListTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Delete, RemovesTheFileAndLoadsTheNeighbourAtOnce) {
    seed({"A", "B", "C"}, GetParam().selected);
    // Taken before the delete, since afterwards the same index points at another profile's file.
    const fs::path removed = fileOf(GetParam().selected);

    ASSERT_TRUE(profiles.DeleteProfile().ok());

    EXPECT_EQ(names(), GetParam().left);
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_EQ(profiles.GetSelectedIndex(), GetParam().neighbour);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].id, profiles.GetSelectedProfileId());
    // Deleting notifies once, with kind Deleted and the newly selected profile.
    EXPECT_EQ(owner.changes[0].change, ProfileChange::Deleted);
    expectConsistent();
}

// Traced: deleting A selects B at the new index 0, deleting B selects A at 0, deleting C selects B
// at 1.
INSTANTIATE_TEST_SUITE_P(ProfileList, Delete,
                         ::testing::Values(DeleteCase{0, {"B", "C"}, 0},
                                           DeleteCase{1, {"A", "C"}, 0},
                                           DeleteCase{2, {"A", "B"}, 1}));

TEST_F(ProfileListTest, TheLastProfileIsNotDeleted) {
    seed({"A"});
    // Deleting the only profile does nothing and reports Unchanged; its file and the owner are
    // left alone.
    EXPECT_EQ(profiles.DeleteProfile().result, ProfileResult::Unchanged);
    EXPECT_TRUE(fs::exists(fileOf(0)));
    EXPECT_TRUE(owner.changes.empty());
}

TEST_F(ProfileListTest, SelectRecordsTheChoiceAndTellsTheDevice) {
    seed({"A", "B", "C"});

    // Selecting stores the choice and notifies with the path of the chosen file.
    ASSERT_TRUE(profiles.SelectProfile(2).ok());
    EXPECT_EQ(profiles.GetSelectedProfileId(), "id2");
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].change, ProfileChange::Selected);
    EXPECT_EQ(owner.changes[0].file, fileOf(2).string());

    // Indexes just below and just above the three-profile range are refused; the selection and the
    // notification count stay as they were.
    for (int index : {-1, 3}) {
        EXPECT_EQ(profiles.SelectProfile(index).result, ProfileResult::Refused);
        EXPECT_EQ(profiles.GetSelectedIndex(), 2);
    }
    EXPECT_EQ(owner.changes.size(), 1u);
    expectConsistent();
}

TEST_F(ProfileListTest, NothingHappensBeforeTheListIsLoaded) {
    // Before LoadProfileList these actions do nothing and report Unchanged.
    EXPECT_EQ(profiles.AddProfile().result, ProfileResult::Unchanged);
    EXPECT_EQ(profiles.CopyProfile().result, ProfileResult::Unchanged);
    EXPECT_EQ(profiles.RenameProfile("x").result, ProfileResult::Unchanged);
    EXPECT_EQ(profiles.ResetProfile().result, ProfileResult::Unchanged);
    EXPECT_EQ(profiles.DeleteProfile().result, ProfileResult::Unchanged);
    EXPECT_EQ(profiles.ExportProfile((root / "out.json").string()).result,
              ProfileResult::Unchanged);
    // The user folder is still absent, so nothing was written.
    EXPECT_FALSE(fs::exists(user));
}

// --- Reset -----------------------------------------------------------------------------------

TEST_F(ProfileListTest, ResetRestoresTheFactoryProfileUnderTheSameNameAndId) {
    // The second profile is selected, so the reset must act on it.
    seed({"A", "B"}, 1);

    ASSERT_TRUE(profiles.ResetProfile().ok());

    // Factory content under the profile's existing name and id, so the list itself needs no
    // change.
    EXPECT_EQ(load(fileOf(1)), factoryNamed("B", "id1"));
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].change, ProfileChange::Reset);
    EXPECT_EQ(owner.changes[0].id, "id1");
    expectConsistent();
}

TEST_F(ProfileListTest, ResetOfAHeadsetProfileKeepsItsOwnEqualiserCurves) {
    // Set before seed loads the list.
    owner.kind = DEVICE_HEADSET;
    seed({"A"});
    Json::Value profile = load(fileOf(0));
    const Json::Value eqNames = parse(R"([{"Name": "mine"}])");
    const Json::Value curves = parse(R"([[{"value": 4}]])");
    // The profile gets its own equaliser names and curves, which differ from the factory file.
    profile["Device"][0u]["CustomEQNameInfo"] = eqNames;
    profile["Device"][0u]["CustomEQHzValueInfo"] = curves;
    ASSERT_EQ(SaveJsonDocument(fileOf(0).string(), profile), 0);

    ASSERT_TRUE(profiles.ResetProfile().ok());

    // Everything else comes from the factory file; only the two equaliser members carry over.
    Json::Value expected = factoryNamed("A", "id0");
    expected["Device"][0u]["CustomEQNameInfo"] = eqNames;
    expected["Device"][0u]["CustomEQHzValueInfo"] = curves;
    EXPECT_EQ(load(fileOf(0)), expected);
}

TEST_F(ProfileListTest, ADamagedProfileIsKeptAsideBeforeAResetReplacesIt) {
    seed({"A"});
    // The file is cut short so it no longer parses.
    writeText(fileOf(0), "{\"Device\": [");

    ASSERT_TRUE(profiles.ResetProfile().ok());

    std::string kept;
    // The damaged bytes stay beside the profile as its file name plus ".bad", unchanged.
    ASSERT_TRUE(readFile(fileOf(0).string() + ".bad", kept));
    EXPECT_EQ(kept, "{\"Device\": [");
    EXPECT_EQ(load(fileOf(0)), factoryNamed("A", "id0"));
}

TEST_F(ProfileListTest, ResetWithoutAFactoryProfileIsRefused) {
    seed({"A"});
    const Json::Value before = load(fileOf(0));
    // With no factory file a reset has nothing to restore from: it is refused, and the profile and
    // owner stay untouched.
    fs::remove(owner.defaultFile);

    EXPECT_EQ(profiles.ResetProfile().result, ProfileResult::Refused);
    EXPECT_EQ(load(fileOf(0)), before);
    EXPECT_TRUE(owner.changes.empty());
}

// --- Failed writes ---------------------------------------------------------------------------

TEST_F(ProfileListTest, AFailedListWriteChangesNothing) {
    seed({"A", "B"});
    // A folder in place of the list file makes every write of the list fail.
    fs::remove(listFile());
    // From here every list write fails, while the profile files remain.
    fs::create_directory(listFile());
    // Counted so that an action leaving a new profile file behind before its list write failed
    // would be caught.
    const auto filesBefore = std::distance(fs::directory_iterator(user), {});

    EXPECT_EQ(profiles.AddProfile().result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.CopyProfile().result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.ImportProfile(fileOf(1)).result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.RenameProfile("C").result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.SelectProfile(1).result, ProfileResult::WriteFailed);
    EXPECT_EQ(profiles.DeleteProfile().result, ProfileResult::WriteFailed);

    // After six failed actions the list, the selection, the profile files and the owner are as
    // seeded.
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(profiles.GetSelectedIndex(), 0);
    // The failed rename did not reach the profile file.
    EXPECT_EQ(json::stringAt(load(fileOf(0)), "profilename"), "A");
    EXPECT_EQ(std::distance(fs::directory_iterator(user), {}), filesBefore);
    EXPECT_TRUE(owner.changes.empty());
}

// --- Naming rules ----------------------------------------------------------------------------

TEST(ProfileNames, MakeUniqueNames) {
    // Taken names in mixed case; "PROFILE2" and "a copy" block their other-case forms as well.
    const std::vector<std::string> taken = {"profile1", "PROFILE2", "A", "a copy", "p", "p(1)"};
    // Traced: profile1 and PROFILE2 are taken, so the number is 3.
    EXPECT_EQ(MakeAddedProfileName(taken), "profile3");
    EXPECT_EQ(MakeAddedProfileName({}), "profile1");
    // "A copy" clashes with "a copy", so a second suffix is added.
    EXPECT_EQ(MakeCopiedProfileName("A", taken), "A copy copy");
    EXPECT_EQ(MakeCopiedProfileName("B", taken), "B copy");
    // "P" clashes with "p" and "P(1)" with "p(1)", giving "P(1)(2)".
    EXPECT_EQ(MakeImportedProfileName("P", taken), "P(1)(2)");
    // A free name is used unchanged.
    EXPECT_EQ(MakeImportedProfileName("q", taken), "q");
}

TEST(ProfileNames, ImportBaseNameDropsFolderAndLastExtension) {
    // Only the last extension goes, whatever its case.
    EXPECT_EQ(ImportedFileBaseName("/home/u/Y.json"), "Y");
    EXPECT_EQ(ImportedFileBaseName("a.b.Json"), "a.b");
    EXPECT_EQ(ImportedFileBaseName("plain"), "plain");
}

TEST(ProfileNames, BlankNames) {
    // Whitespace of any kind, including non-ASCII space characters, counts as blank; a name
    // holding a visible character, ASCII or not, does not.
    for (const char* blank : {"", " ", " \t\r\n", "\xC2\xA0", "\xE3\x80\x80 "})
        EXPECT_TRUE(IsBlankProfileName(blank)) << blank;
    for (const char* name : {"a", " a ", "\xC3\xBC"})
        EXPECT_FALSE(IsBlankProfileName(name)) << name;
}

TEST(ProfileNames, OnlyPlainIdsNameFiles) {
    // Dots and spaces inside an id are allowed.
    for (const char* id : {"2024_03_07_09_05_01_042", "a.b", "name with space"})
        EXPECT_TRUE(IsPlainProfileId(id)) << id;
    // Refused: empty, "." and "..", a separator of either kind, an inner "..", and an absolute
    // path.
    for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b", "x..y", "/abs"})
        EXPECT_FALSE(IsPlainProfileId(id)) << id;
    // A NUL byte inside the id is refused.
    EXPECT_FALSE(IsPlainProfileId(std::string_view("a\0b", 3)));
    // An id of 251 characters is too long.
    EXPECT_FALSE(IsPlainProfileId(std::string(251, 'a')));
    // Saved in the list as JSON, bytes that are not UTF-8 would name another file.
    EXPECT_TRUE(IsPlainProfileId("\xE9\x85\x8D\xE7\xBD\xAE \xF0\x9F\x8E\xAE"));
    // Malformed or out-of-range UTF-8 sequences are refused.
    for (const char* id :
         {"2024_0\xF8\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(IsPlainProfileId(id)) << id;
}

}  // namespace
}  // namespace qm
