// The mouse's recoil patterns: the shot's events in its file, the four files with their
// defaults, import and export, the page's cursor and the block built from the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mouse/recoil_pattern.h"
#include "mouse/recoil_store.h"
#include "platform/atomic_file.h"
#include "profile/json_file.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::mouse;

// readFile's result is not checked; a read that fails still returns whatever text then holds.
std::string slurp(const std::string& path) {
    std::string text;
    readFile(path, text);
    return text;
}

// The parse result is not checked, so text that does not parse gives whatever the document then
// holds.
Json::Value parsed(const std::string& text) {
    Json::Value document;
    parseJsonText(text, document);
    return document;
}

// A pattern file whose shot b moves b to the left and 2b up with a pause of 10b.
std::string patternText(std::size_t events = kEventsPerPattern) {
    // Writes all 30 shots, then resizes Events to the requested count. The default keeps all 180
    // events; 16 keeps shots 0 and 1 and four events of shot 2; a larger count pads with null
    // entries.
    Json::Value document(Json::objectValue);
    document["Version"] = 1;
    for (std::size_t b = 0; b < kShotsPerPattern; ++b)
        writeRecoilShot(document, b,
                        {true, static_cast<std::uint8_t>(b), true, static_cast<std::uint8_t>(2 * b),
                         static_cast<std::uint16_t>(10 * b)});
    document["Events"].resize(static_cast<Json::ArrayIndex>(events));
    return Json::StyledWriter().write(document);
}

class RecoilFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the buffer then holds the folder's name.
        char pattern[] = "/tmp/qm-recoil-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root + "/user");
        fs::create_directories(m_Root + "/default");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // A new store over the same folders each time, so tests see only what is on disk.
    RecoilStore store() const { return RecoilStore(m_Root + "/user", m_Root + "/default"); }
    std::string path(const std::string& name) const { return m_Root + "/" + name; }

    std::string m_Root;
};

TEST_F(RecoilFiles, SavingAShotRewritesItsSixEventsAndKeepsTheRest) {
    RecoilStore recoil = store();
    // An existing key that is not part of a shot must survive the save.
    write(recoil.userFile(0), R"({"Events": [], "Note": "mine"})");
    // X 3 to the right, Y 12 down, pause 80.
    ASSERT_EQ(recoil.saveShot(0, 0, {false, 3, false, 12, 80}), RecoilResult::Done);
    const Json::Value document = parsed(slurp(recoil.userFile(0)));
    EXPECT_EQ(document["Note"].asString(), "mine");
    const Json::Value& events = document["Events"];
    ASSERT_EQ(events.size(), 6u);
    // Shot encoding: a button 1 press and release, then an X move of 3 as a type 4 event and a Y
    // move of 12 as a type 5 event that carries the pause 80 as its Delay, then a zero type 4 and
    // a zero type 5 event.
    const char* expected[] = {
        R"({"Action": "down", "Button": 1, "Delay": 10, "Type": 1})",
        R"({"Action": "up", "Button": 1, "Delay": 0, "Type": 1})",
        R"({"Action": "up", "Button": 3, "Delay": 5, "Type": 4})",
        R"({"Action": "up", "Button": 12, "Delay": 80, "Type": 5})",
        R"({"Action": "up", "Button": 0, "Delay": 0, "Type": 4})",
        R"({"Action": "up", "Button": 0, "Delay": 0, "Type": 5})",
    };
    for (Json::ArrayIndex e = 0; e < 6; ++e)
        EXPECT_EQ(events[e], parsed(expected[e])) << "event " << e;
    EXPECT_TRUE(events[3]["Delay"].isIntegral());  // a number, not text

    // A later shot fills the shots before it with neutral ones.
    ASSERT_EQ(recoil.saveShot(0, 4, {true, 7, true, 9, 120}), RecoilResult::Done);
    const RecoilPattern pattern = recoil.pattern(0);
    EXPECT_EQ(pattern[0], (Shot{false, 3, false, 12, 80}));
    EXPECT_EQ(pattern[2], Shot{});
    EXPECT_EQ(pattern[4], (Shot{true, 7, true, 9, 120}));
    EXPECT_EQ(parsed(slurp(recoil.userFile(0)))["Events"].size(), 30u);

    // There are four patterns (0 to 3) of 30 shots (0 to 29), so pattern 4 and shot 30 are
    // rejected.
    EXPECT_EQ(recoil.saveShot(4, 0, {}), RecoilResult::NoSuchPattern);
    EXPECT_EQ(recoil.saveShot(0, 30, {}), RecoilResult::NoSuchShot);
}

TEST_F(RecoilFiles, MissingShotsAndUnreadableFilesAreNeutral) {
    RecoilStore recoil = store();
    // Sixteen events hold shots 0 and 1 (12 events) plus events 0 to 3 of shot 2. Event 3 is the Y
    // move that carries the pause, so shot 2 still reads X 2, Y 4, pause 20.
    write(recoil.userFile(1), patternText(16));  // shots 0 and 1, and shot 2 up to its moves
    const RecoilPattern short1 = recoil.pattern(1);
    EXPECT_EQ(short1[1], (Shot{true, 1, true, 2, 10}));
    EXPECT_EQ(short1[2], (Shot{true, 2, true, 4, 20}));  // its moves are there
    EXPECT_EQ(short1[3], Shot{});
    write(recoil.userFile(2), "not json");
    EXPECT_EQ(recoil.pattern(2), RecoilPattern{});
    EXPECT_EQ(recoil.pattern(3), RecoilPattern{});  // no file

    // The block still carries 30 shots a pattern.
    const auto block = recoilBlock(recoil.patterns());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 2920u);
}

TEST_F(RecoilFiles, ImportsOnlyAPatternOf180EventsAndChangesNothingElse) {
    RecoilStore recoil = store();
    for (std::size_t n = 0; n < 4; ++n)
        write(recoil.userFile(n), patternText());
    const std::string before = slurp(recoil.userFile(2));

    struct Case {
        const char* name;
        std::string text;
    };
    // Each case must leave pattern 2's file unchanged and report BadFile; a pattern must hold
    // exactly 180 events, and each of them must be an object.
    const Case refused[] = {
        {"not JSON", "{\"Events\": ["},
        {"an array", "[]"},
        {"no events", R"({"Guid": "x"})"},
        {"events not an array", R"({"Events": {"0": {}}})"},
        {"179 events", patternText(179)},
        {"181 events",
         [] {
             Json::Value d = parsed(patternText());
             d["Events"].append(Json::Value(Json::objectValue));
             return Json::StyledWriter().write(d);
         }()},
        {"an event that is no object",
         [] {
             Json::Value d = parsed(patternText());
             d["Events"][7] = 5;
             return Json::StyledWriter().write(d);
         }()},
        {"more events than a block can count",
         [] {
             std::string text = "{\"Events\": [";
             for (int i = 0; i < 70000; ++i)
                 text += i == 0 ? "{}" : ",{}";
             return text + "]}";
         }()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        write(path("in.shoot"), c.text);
        EXPECT_EQ(recoil.importFrom(2, path("in.shoot")), RecoilResult::BadFile);
        EXPECT_EQ(slurp(recoil.userFile(2)), before);
    }
    EXPECT_EQ(recoil.importFrom(2, path("missing.shoot")), RecoilResult::ReadFailed);
    // Importing a pattern's own user file is refused as SameFile before anything is written.
    EXPECT_EQ(recoil.importFrom(2, recoil.userFile(2)), RecoilResult::SameFile);

    // A good file replaces pattern 2 only, byte for byte.
    std::string good = R"({"Events": [)";
    for (std::size_t b = 0; b < kShotsPerPattern; ++b) {
        const ShotEvents events = encodeShot({false, 1, false, 1, 50});
        for (std::size_t e = 0; e < kEventsPerShot; ++e) {
            const MacroBlockEvent& ev = events[e];
            // Only the first event overall, where b plus e is 0, has no leading comma.
            good += (b + e == 0 ? "" : ",") + std::string("{\"Action\":\"") +
                    (ev.down ? "down" : "up") + "\",\"Button\":" + std::to_string(ev.button) +
                    ",\"Delay\":\"" + std::to_string(ev.delay) +
                    "\",\"Type\":" + std::to_string(ev.type) + "}";
        }
    }
    good += "]}";
    write(path("good.shoot"), good);
    ASSERT_EQ(recoil.importFrom(2, path("good.shoot")), RecoilResult::Done);
    EXPECT_EQ(slurp(recoil.userFile(2)), good);
    EXPECT_EQ(recoil.pattern(2)[29], (Shot{false, 1, false, 1, 50}));  // a text delay reads too
    // Pattern 1 still holds the text it was written with, so the import touched only pattern 2.
    EXPECT_EQ(slurp(recoil.userFile(1)), patternText());
    EXPECT_EQ(recoil.importFrom(4, path("good.shoot")), RecoilResult::NoSuchPattern);
}

TEST_F(RecoilFiles, RestoresMissingAndBrokenFilesFromTheDefaultsAndExportsByteForByte) {
    RecoilStore recoil = store();
    write(recoil.defaultFile(0), patternText());
    write(recoil.defaultFile(1), patternText());
    write(recoil.userFile(1), "{broken");
    write(recoil.userFile(2), R"({"Events": [], "Kept": true})");
    // Pattern 3 has neither a file nor a default.

    EXPECT_EQ(recoil.restoreMissing(), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(slurp(recoil.userFile(0)), patternText());
    EXPECT_EQ(slurp(recoil.userFile(1)), patternText());
    // The broken file is kept beside the restored one, with ".bad" added to its name.
    EXPECT_EQ(slurp(recoil.userFile(1) + ".bad"), "{broken");
    EXPECT_TRUE(parsed(slurp(recoil.userFile(2)))["Kept"].asBool());
    // Without a default, pattern 3 gets a file of 180 events that reads as a neutral pattern.
    EXPECT_EQ(parsed(slurp(recoil.userFile(3)))["Events"].size(), 180u);
    EXPECT_EQ(recoil.pattern(3), RecoilPattern{});
    // Restoring again finds nothing to do.
    EXPECT_TRUE(recoil.restoreMissing().empty());

    // On a first run the user folder does not exist yet: it is made.
    RecoilStore firstRun(m_Root + "/new/mouse", m_Root + "/default");
    EXPECT_EQ(firstRun.restoreMissing(), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(slurp(firstRun.userFile(0)), patternText());

    ASSERT_EQ(recoil.exportTo(2, path("out.shoot")), RecoilResult::Done);
    EXPECT_EQ(slurp(path("out.shoot")), slurp(recoil.userFile(2)));
    // With pattern 0's user file removed, the export gives the default text.
    fs::remove(recoil.userFile(0));
    ASSERT_EQ(recoil.exportTo(0, path("out0.shoot")), RecoilResult::Done);
    EXPECT_EQ(slurp(path("out0.shoot")), patternText());

    // Reset puts the default back over an edited pattern.
    ASSERT_EQ(recoil.saveShot(0, 0, {true, 99, true, 99, 9}), RecoilResult::Done);
    ASSERT_EQ(recoil.reset(0), RecoilResult::Done);
    EXPECT_EQ(slurp(recoil.userFile(0)), patternText());
}

TEST(RecoilCursor, ShowsNoShotUntilOneIsSelectedAndKeepsWithinTheRange) {
    RecoilCursor cursor;
    EXPECT_EQ(cursor.shot(), std::nullopt);
    // Selection is clamped: shot 30 gives 29 and next stays at 29, while pattern 7 gives 3 and
    // pattern -1 gives 0.
    EXPECT_EQ(cursor.selectShot(30), 29u);
    EXPECT_EQ(cursor.nextShot(), 29u);
    EXPECT_EQ(cursor.selectShot(0), 0u);
    EXPECT_EQ(cursor.previousShot(), 0u);
    EXPECT_EQ(cursor.selectPattern(7), 3u);
    EXPECT_EQ(cursor.selectPattern(-1), 0u);
}

TEST(RecoilPattern, TheBlockOfFourPatternsCarriesEachShot) {
    std::array<RecoilPattern, kRecoilPatternCount> patterns{};
    patterns[1][29] = {true, 5, false, 6, 300};
    const auto block = recoilBlock(patterns);
    ASSERT_TRUE(block);
    // Decoding the block gives four records of 180 events each; shot 29 is events 174 to 179, and
    // they decode back to the shot that was set.
    const auto records = decodeMacroBlock(*block);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 4u);
    ASSERT_EQ((*records)[1].size(), 180u);
    const std::span<const MacroBlockEvent> lastShot((*records)[1].data() + 174, 6);
    EXPECT_EQ(decodeShot(std::span<const MacroBlockEvent, 6>(lastShot.data(), 6)), patterns[1][29]);
}

}  // namespace

namespace {

// The shipped defaults are patterns an import would take: 30 whole shots each.
TEST(RecoilDefaults, TheShippedPatternsAreWholePatterns) {
    // Each shipped default must parse as an import would and differ from an all-neutral pattern.
    for (std::size_t n = 0; n < qm::mouse::kRecoilPatternCount; ++n) {
        SCOPED_TRACE(n);
        const std::string text =
            slurp(std::string(QM_DATA_DIR) + "/DefaultData/" + qm::mouse::recoilFileName(n));
        const auto pattern = qm::mouse::parseRecoilImport(text);
        ASSERT_TRUE(pattern);
        EXPECT_NE(*pattern, qm::mouse::RecoilPattern{}) << "a default that corrects nothing";
    }
}

}  // namespace
