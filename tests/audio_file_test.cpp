// "AudioFile.json": the four named capture styles read, written and reset, a broken file kept
// aside, and the colour the capture program is sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/audio_file.h"
#include "platform/data_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace qm::app;

// Each test gets its own temporary folder, and m_User is the settings file inside it; m_Default
// points at the copy in the default data folder, which these tests only read.
class AudioFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm-audiofile-XXXXXX";
        // mkdtemp rewrites the XXXXXX inside pattern, so pattern then holds the created folder's
        // path; a null result means no folder exists, and the ASSERT stops SetUp.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_User = m_Root + "/" + kAudioFile;
        m_Default = qm::defaultDataFolder() + kAudioFile;
    }
    void TearDown() override { fs::remove_all(m_Root); }
    void write(const std::string& text) { std::ofstream(m_User) << text; }

    std::string m_Root;
    std::string m_User;
    std::string m_Default;
};

// With no user file, the result comes from the default copy and is also written to the user's
// path. Each of the three texts fails in its own way: it does not parse, its root is an array, or
// Device is not an object. Each one loads exactly like the shipped copy and leaves a .bad file,
// which is removed so the next case proves its own.
TEST_F(AudioFile, AMissingOrBrokenFileTakesTheDefaultCopyAndABrokenOneIsKeptAside) {
    const AudioStyleSettings shipped = loadAudioStyles(m_User, m_Default);
    EXPECT_EQ(shipped.names[1], "第二组");
    EXPECT_TRUE(fs::exists(m_User));  // written to the user's folder
    for (const char* broken : {"{ broken", "[1, 2]", "{\"Device\": []}"}) {
        write(broken);
        EXPECT_EQ(loadAudioStyles(m_User, m_Default), shipped) << broken;
        EXPECT_TRUE(fs::exists(m_User + ".bad")) << broken;
        fs::remove(m_User + ".bad");
    }
    // Without a default copy: the built-in names.
    fs::remove(m_User);
    // The default path names nothing in the temporary folder, so the built-in names are used.
    EXPECT_EQ(loadAudioStyles(m_User, m_Root + "/none").names[3], "第四组");
}

TEST_F(AudioFile, ValuesAreKeptInRangeAndSavedSettingsReadBack) {
    // Out-of-range values: a selection of 7 reads as 0, a channel of 300 becomes 255 and one of -5
    // becomes 0, and a name given as a number reads as "".
    write(R"({"Device": {"nAudioStyle": 7, "nStyleR2": 300, "nStyleG2": -5, "nStyleB2": 17,
              "nStyleName4": "loud", "nStyleName1": 3}})");
    AudioStyleSettings s = loadAudioStyles(m_User, m_Default);
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(s.colours[2], (AudioStyleColour{255, 0, 17}));
    EXPECT_EQ(s.names[3], "loud");
    EXPECT_EQ(s.names[0], "");
    s.selected = 2;
    s.names[0] = "mine";
    ASSERT_TRUE(saveAudioStyles(m_User, s));
    EXPECT_EQ(loadAudioStyles(m_User, m_Default), s);
    // The factory settings replace the user's.
    EXPECT_EQ(resetAudioStyles(m_User, m_Default), loadAudioStyles(m_Root + "/x", m_Default));
    EXPECT_EQ(loadAudioStyles(m_User, m_Default).names[0], "第一组");
}

TEST(AudioStyles, TheCaptureProgramGetsTheSelectedColourWithGreenNeverZero) {
    AudioStyleSettings s;
    s.selected = 1;
    s.colours[1] = {10, 0, 30};
    EXPECT_EQ(captureColourValues(s), (std::array<std::int32_t, 10>{10, 1, 30}));
    s.colours[1].green = 2;
    EXPECT_EQ(captureColourValues(s)[1], 2);
    EXPECT_EQ(defaultStyleName(0), "");
    EXPECT_EQ(defaultStyleName(2), "第三组");
}

}  // namespace
