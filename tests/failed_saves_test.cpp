// Every writer of a data file says so when its write fails (a full disk, injected), and leaves
// every file as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/languages.h"
#include "app/skin_settings.h"
#include "platform/atomic_file.h"
#include "profile/keyboard_profile_data.h"
#include "profile/profile_list.h"
#include "protocol/usb_interface_record.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Gives the profile list a keyboard kind, a user folder under the test's temporary root, and the
// shipped keyboard default as its factory profile; changes of the active profile are ignored.
class ListOwner : public ProfileListOwner {
public:
    int DeviceKind() const override { return DEVICE_KEYBOARD; }
    std::string UserDataFolder() const override { return folder; }
    std::string DefaultProfileFile() const override { return factory; }
    void ActiveProfileChanged(const std::string&, const std::string&, ProfileChange) override {}

    std::string folder;
    std::string factory;
};

// Every regular file under root with its content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::string text;
        // A failed read is recorded, but the path still enters the map with whatever text holds.
        EXPECT_TRUE(readFile(entry.path(), text)) << entry.path();
        files[entry.path().string()] = text;
    }
    return files;
}

class FailedSaves : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qm-failed-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place with a unique name and creates that directory, so
        // pattern then holds its path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        owner.folder = (root / "keyboard").string() + "/";
        owner.factory = std::string(QM_DATA_DIR) + "/DefaultData/keyboard.Json";
        // Loading and then adding a profile leaves the list with the two profiles the cases count
        // on: select picks index 1, import reads profile 1's file, and each count check expects 2.
        ASSERT_TRUE(list.LoadProfileList().ok());
        ASSERT_TRUE(list.AddProfile().ok());
        profile.SetDefaultPath(owner.factory);
        // The keyboard profile loads profile 0's file and reads its key list, which the profile
        // save case changes.
        profile.SetProfilePath(list.GetProfileFilePath(0));
        ASSERT_TRUE(profile.LoadActiveEntry(list.GetProfileFilePath(0)).isObject());
        profile.ReadKeyList();
        languages.emplace(std::string(QM_DATA_DIR) + "/DefaultData/Language.config",
                          std::string(QM_DATA_DIR) + "/lang/",
                          (root / "config" / "settings.json").string());
        // These writes still succeed, so settings.json, main.ini and the export file exist before
        // the cases run, and each case can check that its failing write leaves them as they were.
        ASSERT_EQ(languages->WriteLanguageId(2052), 0);
        ASSERT_EQ(languages->Start("zh_CN"), 0);
        ASSERT_TRUE(app::WriteSkinImage(mainIni(), 1, "blue.png"));
        std::ofstream(exported()) << "an earlier export";
    }
    void TearDown() override { fs::remove_all(root); }

    std::string mainIni() const { return (root / "main.ini").string(); }
    std::string exported() const { return (root / "exported.Json").string(); }
    std::string profileFile(int i) const { return list.GetProfileFilePath(i); }

    fs::path root;
    ListOwner owner;
    ProfileList list{owner};
    CKeyboardProfiledata profile;
    std::optional<app::Languages> languages;
};

TEST_F(FailedSaves, EveryWriterReportsTheFailureAndLeavesTheFiles) {
    // isFile makes a predicate that fails writes to one path only; the path is fetched on each
    // call because profile paths come from the list.
    const auto isFile = [](std::function<std::string()> path) {
        return [path](const std::string& p) { return p == path(); };
    };
    // isNew fails only writes that would create a file, while rewrites of existing files go
    // through; this separates the new profile file of add from its list file.
    const auto isNew = [](const std::string& p) { return !fs::exists(p); };
    // A failure counts as reported only when it carries the WriteFailed result together with a
    // message key to show.
    const auto failed = [](const ProfileOutcome& outcome) {
        return outcome.result == ProfileResult::WriteFailed && !outcome.messageKey.empty();
    };
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> fails;
        // True when the writer reported the failure.
        std::function<bool()> reported;
    };
    // The cases run in order on the same state, so each one expects the earlier failures to have
    // left the list at two profiles with profile 0 selected.
    const Case cases[] = {
        {"profile save", isFile([&] { return profileFile(0); }),
         [&] {
             std::vector<KeyAssignmentRecord> keys = profile.KeyList();
             // Changing the first key's code gives SaveActiveEntry something to write; a false
             // return is its report of the failure.
             keys[0].current = unpackKeyCode(0x200005, 0);
             profile.WriteKeyList(keys);
             return !profile.SaveActiveEntry();
         }},
        {"select", isFile([&] { return list.ListFilePath(); }),
         [&] { return failed(list.SelectProfile(1)) && list.GetSelectedIndex() == 0; }},
        {"add: the list", isFile([&] { return list.ListFilePath(); }),
         [&] { return failed(list.AddProfile()) && list.GetProfileCount() == 2; }},
        {"add: the new profile", isNew,
         [&] { return failed(list.AddProfile()) && list.GetProfileCount() == 2; }},
        {"copy", isNew, [&] { return failed(list.CopyProfile()) && list.GetProfileCount() == 2; }},
        {"import", isNew,
         [&] { return failed(list.ImportProfile(profileFile(1))) && list.GetProfileCount() == 2; }},
        {"export", isFile([&] { return exported(); }),
         [&] { return failed(list.ExportProfile(exported())); }},
        {"rename: the profile", isFile([&] { return profileFile(0); }),
         [&] { return failed(list.RenameProfile("renamed")); }},
        {"rename: the list", isFile([&] { return list.ListFilePath(); }),
         [&] {
             // A failed rename must also leave the in-memory name unchanged, not only the files.
             return failed(list.RenameProfile("renamed")) && list.Profiles()[0].name != "renamed";
         }},
        {"delete", isFile([&] { return list.ListFilePath(); }),
         [&] { return failed(list.DeleteProfile()) && list.GetProfileCount() == 2; }},
        {"reset", isFile([&] { return profileFile(0); }),
         [&] { return failed(list.ResetProfile()); }},
        {"language: the stored id",
         [](const std::string& p) { return p.ends_with("settings.json"); },
         [&] { return languages->WriteLanguageId(1033) != 0; }},
        {"language: the choice", [](const std::string& p) { return p.ends_with("settings.json"); },
         [&] { return !languages->ChooseLanguage(1) && languages->current() == 0; }},
        {"skin image", isFile([&] { return mainIni(); }),
         [&] { return !app::WriteSkinImage(mainIni(), 0, "red.png"); }},
    };
    // Each case takes a snapshot of every file under the root, runs its operation while writes
    // that match its predicate fail, and compares afterwards; the failure scope ends with the
    // inner block, so the second snapshot reads normally.
    for (const Case& c : cases) {
        const auto before = snapshot(root);
        {
            const ScopedWriteFailure full(c.fails);
            EXPECT_TRUE(c.reported()) << c.name << ": reported as done";
        }
        EXPECT_EQ(snapshot(root), before) << c.name << ": a file changed";
    }
    // The same operations go through once the disk has room again.
    EXPECT_TRUE(profile.SaveActiveEntry());
    EXPECT_TRUE(list.RenameProfile("renamed").ok());
    // Choice 1 now holds, where the failed case above left current at 0.
    EXPECT_TRUE(languages->ChooseLanguage(1));
    EXPECT_EQ(languages->current(), 1);
}

}  // namespace
}  // namespace qm
