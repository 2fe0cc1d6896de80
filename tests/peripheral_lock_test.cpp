// The per-peripheral lock: names, waiting on the clock, and who holds it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/peripheral_lock.h"

namespace {

namespace fs = std::filesystem;
using qm::LockHolder;
using qm::PeripheralLock;

// Each test gets a fresh folder from mkdtemp, with the lock folder as its "locks" subfolder;
// TearDown removes the whole tree.
class Lock : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Dir = m_Folder + "/locks";
    }
    void TearDown() override { fs::remove_all(m_Folder); }
    std::string m_Folder;
    std::string m_Dir;
    qm::FakeClock m_Clock;
};

TEST(LockName, KeysBecomeSafeFileNames) {
    struct Case {
        const char* key;
        const char* name;
    };
    // Slashes and colons become underscores and ".lock" is appended; a key of ".." gets a leading
    // underscore, so no name can point at a parent folder.
    const Case cases[] = {
        {"hidraw-hidraw3", "hidraw-hidraw3.lock"},
        {"bus-/run/user/1000/quillmark/virtual-bus-virtual:keyboard",
         "bus-_run_user_1000_quillmark_virtual-bus-virtual_keyboard.lock"},
        {"..", "_..lock"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::peripheralLockName(c.key), c.name) << c.key;
    const std::string longA = "bus-/" + std::string(300, 'a') + "-virtual:keyboard";
    const std::string longB = "bus-/" + std::string(300, 'b') + "-virtual:keyboard";
    // A 300-character key still yields a name under the usual 255-byte limit, and two such keys
    // differing only in their long part still give different names.
    EXPECT_LT(qm::peripheralLockName(longA).size(), 255u);
    EXPECT_NE(qm::peripheralLockName(longA), qm::peripheralLockName(longB));
}

TEST_F(Lock, ASecondTakerWaitsItsTimeThenNamesTheHolder) {
    PeripheralLock first;
    ASSERT_EQ(first.acquire(m_Dir, "kb.lock", m_Clock, std::chrono::seconds(0)), 0);
    EXPECT_TRUE(first.held());

    PeripheralLock second;
    LockHolder holder;
    const auto start = m_Clock.now();
    // A 3-second wait on a held lock returns EBUSY, fills the holder with this process's details
    // and leaves the fake clock at least 3 seconds on.
    EXPECT_EQ(second.acquire(m_Dir, "kb.lock", m_Clock, std::chrono::seconds(3), &holder), EBUSY);
    EXPECT_FALSE(second.held());
    EXPECT_GE(m_Clock.now() - start, std::chrono::seconds(3));
    EXPECT_EQ(holder.pid, ::getpid());
    EXPECT_EQ(holder.program, "peripheral_lock");  // the kernel keeps 15 bytes of the name
    EXPECT_EQ(holder.describe(), "peripheral_lock (pid " + std::to_string(::getpid()) + ")");

    // Another peripheral is free; the same one once released, and once its holder is gone.
    EXPECT_EQ(second.acquire(m_Dir, "mouse.lock", m_Clock, std::chrono::seconds(0)), 0);
    first.release();
    EXPECT_EQ(second.acquire(m_Dir, "kb.lock", m_Clock, std::chrono::seconds(0)), 0);
    {
        // Moving hands the hold to the new object and leaves the old one not holding; leaving the
        // scope frees kb.lock, so first can take it again.
        PeripheralLock moved = std::move(second);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(moved.held());
    }
    EXPECT_EQ(first.acquire(m_Dir, "kb.lock", m_Clock, std::chrono::seconds(0)), 0);
}

}  // namespace
