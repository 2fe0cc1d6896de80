// A device object and its profiles: the selected profile is always the one the device uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "device/model/peripheral_devices.h"
#include "emulator/virtual_bus.h"
#include "platform/atomic_file.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/supported_interfaces.h"

namespace {

namespace fs = std::filesystem;

// Tests a keyboard device object's profile handling in a fresh temporary folder. Each test gets
// its own fake clock, loop dispatcher, virtual bus and device context whose user folder is that
// directory. keyboard() builds a configured keyboard, and InitPage leaves it with a profile list
// and an active profile file. The tests check that adding, selecting and deleting keep the
// device's profile data on the selected file. They also check that an unreadable profile gets a
// ".bad" file beside it and factory content is read, and that ReloadProfile reports a refused
// write without changing the file.
class DeviceProfiles : public ::testing::Test {
protected:
    static std::string makeRoot() {
        char pattern[] = "/tmp/qm-device-profile-XXXXXX";
        // mkdtemp replaces the X's in the buffer with the created directory's name, so the buffer
        // is copied out; on failure the root is empty.
        return mkdtemp(pattern) != nullptr ? pattern : "";
    }
    // Stops a test when no directory was made, since the paths would otherwise start at a bare
    // "/".
    void SetUp() override { ASSERT_FALSE(m_Root.empty()); }
    void TearDown() override { fs::remove_all(m_Root); }

    std::unique_ptr<qm::CTessarinUSBDevice> keyboard() {
        auto device = qm::createDevice(qm::DEVICE_KEYBOARD, m_Context);
        device->SetKeyCount(170);
        device->SetLedCount(170);
        device->SetDeviceName("keyboard");
        device->BindSlot(qm::g_SupportedInterfaces[0]);
        device->SetLightConfigName("velto_light");
        // After this the first test expects one profile and a ProfileList.ini under m_Root.
        device->InitPage();
        return device;
    }

    std::string m_Root = makeRoot();
    qm::FakeClock m_Clock;
    qm::LoopDispatcher m_Loop{m_Clock};
    qm::emu::VirtualBus m_Bus{qm::emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};
    qm::DeviceContext m_Context{m_Bus, m_Loop, m_Clock, qm::defaultDataFolder(), m_Root + "/"};
};

TEST_F(DeviceProfiles, TheSelectedProfileIsTheOneLoaded) {
    auto device = keyboard();
    qm::ProfileList& profiles = device->Profiles();
    ASSERT_EQ(profiles.GetProfileCount(), 1);
    EXPECT_EQ(device->GetProfileName(), "profile1");
    EXPECT_EQ(device->ProfileData().GetProfilePath(), profiles.GetProfileFilePath(0));
    EXPECT_TRUE(fs::exists(m_Root + "/keyboard/ProfileList.ini"));
    // The factory profile's content came along.
    EXPECT_FALSE(device->ProfileData().ReadKeyList().empty());

    ASSERT_TRUE(profiles.AddProfile().ok());
    EXPECT_EQ(device->GetProfileName(), "profile1");  // adding keeps the active profile
    ASSERT_TRUE(profiles.SelectProfile(1).ok());
    EXPECT_EQ(device->ProfileData().GetProfilePath(), profiles.GetProfileFilePath(1));

    // Deleting the active profile makes its neighbour active at once, and a save afterwards
    // does not bring the deleted file back.
    const std::string deleted = profiles.GetProfileFilePath(1);
    ASSERT_TRUE(profiles.DeleteProfile().ok());
    EXPECT_EQ(device->ProfileData().GetProfilePath(), profiles.GetProfileFilePath(0));
    EXPECT_TRUE(device->ProfileData().SaveActiveEntry());
    EXPECT_FALSE(fs::exists(deleted));
}

TEST_F(DeviceProfiles, AGarbageProfileIsKeptAsideAndReadsItsFactoryContent) {
    std::string file;
    {
        auto device = keyboard();
        // The first device goes out of scope here, before the file is overwritten, so the next
        // keyboard() reads the garbage.
        file = device->Profiles().GetProfileFilePath(0);
    }
    {
        std::ofstream out(file, std::ios::trunc);
        out << "\x01 not json {";
    }
    auto device = keyboard();
    EXPECT_TRUE(fs::exists(file + ".bad"));
    EXPECT_FALSE(device->ProfileData().ReadKeyList().empty());
}

TEST_F(DeviceProfiles, RestoringTheFactorySettingsSaysWhetherTheFileTookThem) {
    auto device = keyboard();
    const std::string file = device->ProfileData().GetProfilePath();
    std::ifstream in(file);
    const std::string before{std::istreambuf_iterator<char>(in), {}};
    {
        // The write failure lasts only for this block, so the second reload below can write.
        const qm::ScopedWriteFailure full([&](const std::string& path) { return path == file; });
        EXPECT_FALSE(device->ReloadProfile());
    }
    std::ifstream after(file);
    // The failed restore left the file exactly as it was.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
    EXPECT_TRUE(device->ReloadProfile());
}

}  // namespace
