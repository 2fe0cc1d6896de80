// The desktop's settings program: the session's desktop first, the program on PATH, the kind a
// single-purpose program serves, and nothing (the button hidden) when none is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/desktop_settings.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory, which the tests pass as the search path and TearDown
// removes.
class DesktopSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the trailing XXXXXX in place, so pattern names the created directory
        // afterwards.
        char pattern[] = "/tmp/qm-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_Dir); }
    // A non-executable install (mode 0644) leaves a file that exists but cannot run.
    void install(const char* program, bool executable = true) {
        const std::string path = m_Dir + "/" + program;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    }
    std::string m_Dir;
};

TEST_F(DesktopSettings, TheSessionsDesktopComesFirstAndItsMouseArgumentFollows) {
    install("gnome-control-center");
    install("systemsettings");
    install("xfce4-keyboard-settings");
    struct Case {
        const char* desktops;
        bool mouse;
        const char* program;
        const char* argument;  // null: none
    };
    // The cases expect a colon-separated desktop list to match on any entry, "kde" to match like
    // "KDE", and an empty list to fall back to the GNOME program.
    const Case cases[] = {
        {"ubuntu:GNOME", true, "gnome-control-center", "mouse"},
        {"KDE", true, "systemsettings", "kcm_mouse"},
        {"kde", false, "systemsettings", "kcm_keyboard"},
        {"XFCE", false, "xfce4-keyboard-settings", nullptr},
        // Xfce's keyboard program has nothing for the mouse: another desktop's does.
        {"XFCE", true, "gnome-control-center", "mouse"},
        {"", true, "gnome-control-center", "mouse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktops);
        // The leading "/nonexistent" entry checks that a missing search-path directory is passed
        // over.
        const auto found = qm::findDesktopSettings(c.mouse, c.desktops, "/nonexistent:" + m_Dir);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->path, m_Dir + "/" + c.program);
        if (c.argument != nullptr)
            EXPECT_EQ(found->arguments, std::vector<std::string>{c.argument});
        else
            EXPECT_TRUE(found->arguments.empty());
    }
}

TEST_F(DesktopSettings, NothingWhenNoProgramIsInstalledOrRunnable) {
    // The only GNOME program cannot run, and Xfce's keyboard program serves no mouse request, so
    // nothing is found.
    install("gnome-control-center", false);
    install("xfce4-keyboard-settings");
    EXPECT_FALSE(qm::findDesktopSettings(true, "GNOME", m_Dir));
    // An empty search path finds nothing for either kind.
    EXPECT_FALSE(qm::findDesktopSettings(true, "GNOME", ""));
    EXPECT_FALSE(qm::findDesktopSettings(false, "GNOME", ""));
}

}  // namespace
