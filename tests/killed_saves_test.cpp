// The data files survive a program killed while it saves them: a child process saves a keyboard
// profile, "ProfileList.ini" and settings.json through their own writers over and over, two
// versions in turn, and is killed outright at random points. Every file is then one version or
// the other, whole, and what a killed save left behind is removed by the next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/languages.h"
#include "platform/atomic_file.h"
#include "profile/json_file.h"
#include "profile/keyboard_profile_data.h"
#include "profile/profile_list.h"
#include "protocol/usb_interface_record.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 200;

class ListOwner : public ProfileListOwner {
public:
    ListOwner(std::string userFolder, std::string factoryFile)
        : m_UserFolder(std::move(userFolder)), m_FactoryFile(std::move(factoryFile)) {}
    int DeviceKind() const override { return DEVICE_KEYBOARD; }
    std::string UserDataFolder() const override { return m_UserFolder; }
    std::string DefaultProfileFile() const override { return m_FactoryFile; }
    void ActiveProfileChanged(const std::string&, const std::string&, ProfileChange) override {}

private:
    std::string m_UserFolder;
    std::string m_FactoryFile;
};

// Files in folder whose names hold ".tmp": the temporary files of unfinished saves.
int temporaries(const fs::path& folder) {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".tmp") != std::string::npos;
    return count;
}

int keptAside(const fs::path& folder) {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".bad") != std::string::npos;
    return count;
}

class KilledSaves : public ::testing::Test {
protected:
    void SetUp() override {
        // In memory where the system has it: a kill loses nothing the kernel holds, so the
        // test means the same there, and the writers' flushes to disk cost nothing.
        std::error_code error;
        const fs::path base = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string pattern = (base / "qm-killed-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        m_UserFolder = m_Root / "keyboard";
        m_ConfigFolder = m_Root / "config";
        fs::create_directories(m_ConfigFolder);
    }
    void TearDown() override { fs::remove_all(m_Root); }

    fs::path m_Root;
    fs::path m_UserFolder;
    fs::path m_ConfigFolder;
};

TEST_F(KilledSaves, EveryFileIsTheOldOrTheNewVersionWholeAfterAKill) {
    const std::string factory = std::string(QM_DATA_DIR) + "/DefaultData/keyboard.Json";
    ListOwner owner((m_UserFolder / "").string(), factory);
    ProfileList list(owner);
    ASSERT_TRUE(list.LoadProfileList().ok());
    ASSERT_TRUE(list.AddProfile().ok());
    CKeyboardProfiledata profile;
    profile.SetDefaultPath(factory);
    profile.SetProfilePath(list.GetProfileFilePath(0));
    ASSERT_TRUE(profile.LoadActiveEntry(list.GetProfileFilePath(0)).isObject());
    ASSERT_EQ(profile.ReadKeyList().size(), 170u);
    app::Languages languages(std::string(QM_DATA_DIR) + "/DefaultData/Language.config",
                             std::string(QM_DATA_DIR) + "/lang/",
                             (m_ConfigFolder / "settings.json").string());

    // Version v: Esc gives B or C, profile v is selected, language 1033 or 2052 is chosen.
    std::array<std::vector<KeyAssignmentRecord>, 2> keys{profile.KeyList(), profile.KeyList()};
    keys[0][0].current = unpackKeyCode(0x200005, 0);
    keys[1][0].current = unpackKeyCode(0x200006, 0);
    const std::array<int, 2> languageIds{1033, 2052};
    const auto save = [&](int v) {
        profile.WriteKeyList(keys[static_cast<std::size_t>(v)]);
        return profile.SaveActiveEntry() && list.SelectProfile(v).ok() &&
               languages.WriteLanguageId(languageIds[static_cast<std::size_t>(v)]) == 0;
    };
    const std::array<fs::path, 3> files{list.GetProfileFilePath(0), list.ListFilePath(),
                                        m_ConfigFolder / "settings.json"};
    std::array<std::array<std::string, 2>, 3> versions;
    for (int v : {1, 0}) {
        ASSERT_TRUE(save(v));
        for (std::size_t f = 0; f < files.size(); ++f) {
            ASSERT_TRUE(readFile(files[f], versions[f][static_cast<std::size_t>(v)]));
            JsonFileState state = JsonFileState::Missing;
            LoadJsonDocument(files[f], &state);
            ASSERT_EQ(state, JsonFileState::Ok) << files[f];
        }
    }
    for (const auto& version : versions)
        ASSERT_NE(version[0], version[1]);

    std::mt19937 random(20240307);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int killedMidWrite = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // One whole round first, so that every kill falls among saves of a running writer.
            const bool saved = save(1) && save(0);
            const char byte = saved ? 1 : 0;
            if (::write(ready[1], &byte, 1) != 1 || !saved)
                ::_exit(1);
            for (int v = 1;; v ^= 1)
                save(v);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
        // The delay only picks the kill point; nothing below depends on it.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(started) << "kill " << kill << ": the child could not save";

        for (std::size_t f = 0; f < files.size(); ++f) {
            std::string now;
            ASSERT_TRUE(readFile(files[f], now)) << files[f];
            ASSERT_TRUE(now == versions[f][0] || now == versions[f][1])
                << "kill " << kill << ": " << files[f] << " holds " << now.size() << " bytes";
        }
        // At most the one unfinished save of each file; the next save removes it.
        const int left = temporaries(m_UserFolder) + temporaries(m_ConfigFolder);
        ASSERT_LE(temporaries(m_UserFolder), 2) << "kill " << kill;
        ASSERT_LE(temporaries(m_ConfigFolder), 1) << "kill " << kill;
        killedMidWrite += left > 0;
        ASSERT_EQ(keptAside(m_UserFolder) + keptAside(m_ConfigFolder), 0) << "kill " << kill;
    }
    ASSERT_TRUE(save(0));
    EXPECT_EQ(temporaries(m_UserFolder) + temporaries(m_ConfigFolder), 0);
    // Each file is read back as the version last saved.
    ProfileList reloaded(owner);
    ASSERT_TRUE(reloaded.LoadProfileList().ok());
    EXPECT_EQ(reloaded.GetSelectedIndex(), 0);
    EXPECT_EQ(languages.ReadLanguageIndex("zh_CN"), 1);
    std::printf("%d kills, %d of them during a write\n", kKills, killedMidWrite);
}

}  // namespace
}  // namespace qm
