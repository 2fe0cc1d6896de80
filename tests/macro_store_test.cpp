// The macro files of a device folder: the list, the event files, export and import, and the key
// references a deleted macro leaves behind in the profile files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "macros/macro_event_text.h"
#include "macros/macro_references.h"
#include "macros/macro_store.h"
#include "platform/atomic_file.h"
#include "profile/json_file.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::macros;

// The whole file as a string, for byte-for-byte comparisons between files.
std::string slurp(const std::string& path) {
    std::string text;
    readFile(path, text);
    return text;
}

// Each test gets its own temporary root with a keyboard/ folder for the store, and everything
// under the root is removed afterwards, including the files written beside the folder.
class MacroFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/qm-macros-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        // The trailing slash matters, because the store's paths are this folder followed by a file
        // name, as eventFile(2) == m_Folder + "ok.mac" shows below.
        m_Folder = m_Root + "/keyboard/";
        fs::create_directories(m_Folder);
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void write(const std::string& path, const std::string& text) {
        // Binary mode writes the text byte for byte, and the temporary stream is closed, and so
        // flushed, at the end of the statement.
        std::ofstream(path, std::ios::binary) << text;
    }

    // A fixed clock: every macro made in the same millisecond.
    MacroStore store() {
        return MacroStore(m_Folder, [] { return std::chrono::system_clock::time_point{}; });
    }

    std::string m_Root;
    std::string m_Folder;
};

TEST_F(MacroFiles, AddNamesAndIdentifiesEachMacroOnceUpToFifty) {
    MacroStore macros = store();
    // 99 is a marker that add must overwrite with the new macro's index.
    std::size_t index = 99;
    ASSERT_EQ(macros.add("", &index), MacroResult::Done);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(macros.add("Burst"), MacroResult::Done);
    // Names are compared without regard to case, so BURST clashes with Burst, and a name of spaces
    // alone is blank.
    EXPECT_EQ(macros.add("BURST"), MacroResult::NameTaken);
    EXPECT_EQ(macros.add("  "), MacroResult::BlankName);
    // The default number counts only default-named macros, so this third macro is macro_2, not
    // macro_3.
    ASSERT_EQ(macros.add(""), MacroResult::Done);
    const std::vector<MacroEntry> entries = macros.list();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "macro_1");
    EXPECT_EQ(entries[2].name, "macro_2");
    // Made in one millisecond: each a millisecond after the one before.
    EXPECT_NE(entries[0].guid, entries[1].guid);
    EXPECT_NE(entries[1].guid, entries[2].guid);
    // All but the last three characters match, so the identifiers differ only in their tail.
    EXPECT_EQ(entries[1].guid.substr(0, entries[1].guid.size() - 3),
              entries[0].guid.substr(0, entries[0].guid.size() - 3));

    // Macro 1 is itself Burst, yet a case variant of its own name is refused: the clash check
    // includes the macro being renamed.
    EXPECT_EQ(macros.rename(1, "burst"), MacroResult::NameTaken);
    EXPECT_EQ(macros.rename(1, "Reload"), MacroResult::Done);
    EXPECT_EQ(macros.find("RELOAD"), 1);

    // Fill the list to kMaxMacros, after which one more add is refused as Full.
    while (macros.list().size() < kMaxMacros)
        ASSERT_EQ(macros.add(""), MacroResult::Done);
    EXPECT_EQ(macros.add(""), MacroResult::Full);
}

TEST_F(MacroFiles, EventsAreSavedAsTheFileFormatAndReadBack) {
    MacroStore macros = store();
    ASSERT_EQ(macros.add("m"), MacroResult::Done);
    std::vector<MacroEvent> events;
    std::string error;
    // A number word is the delay of the event before it, so 30 belongs to down:C and 1000 to
    // down:mouse:right.
    ASSERT_TRUE(parseMacroEventWords(
        std::vector<std::string>{"down:LCtrl", "down:C", "30", "up:C", "up:LCtrl", "click:back",
                                 "move:left:5", "move:down:7", "down:mouse:right", "1000"},
        events, error))
        << error;
    ASSERT_EQ(macros.setEvents(0, events), MacroResult::Done);
    EXPECT_EQ(macros.events(0), events);
    Json::Value file = LoadJsonDocument(macros.eventFile(0));
    EXPECT_EQ(file["Version"].asInt(), 64);
    EXPECT_EQ(file["MacroName"].asString(), "m");
    EXPECT_EQ(file["Guid"].asString(), macros.list()[0].guid);
    // Event 1 is down:C: Type 10 with the key's usage 6 and the delay 30, stored as a string.
    // Event 0, down:LCtrl, has Type 9.
    EXPECT_EQ(file["Events"][1]["Delay"], Json::Value("30"));
    EXPECT_EQ(file["Events"][1]["Type"].asInt(), 10);
    EXPECT_EQ(file["Events"][1]["Button"].asInt(), 6);
    EXPECT_EQ(file["Events"][0]["Type"].asInt(), 9);
    // The words written for the events read back as the same events.
    std::vector<MacroEvent> back;
    std::vector<std::string> words;
    // macroEventWords gives space-separated text, which split on whitespace must parse back to the
    // same events.
    std::istringstream in(macroEventWords(events));
    for (std::string word; in >> word;)
        words.push_back(word);
    ASSERT_TRUE(parseMacroEventWords(words, back, error)) << error;
    EXPECT_EQ(back, events);

    // Each is refused: a delay with no event before it, a key combination, a media key, a move of
    // 256, a delay of 70000, a wheel click and an unknown action.
    for (const char* bad : {"30", "down:ctrl+c", "down:media:play", "move:left:256", "down:C 70000",
                            "click:wheel", "hold:C"}) {
        std::vector<std::string> list;
        std::istringstream split(bad);
        for (std::string word; split >> word;)
            list.push_back(word);
        EXPECT_FALSE(parseMacroEventWords(list, back, error)) << bad;
    }
}

TEST_F(MacroFiles, AnIdentifierThatNamesAPathIsIgnored) {
    // The file that the Guid ../outside would reach from the folder. It must be neither read nor
    // deleted.
    write(m_Root + "/outside.mac", R"({"Events":[{"Type":10,"Button":4,"Action":"down"}]})");
    write(m_Folder + "macro.config", R"({"MacroInfo":[
        {"MacroName":"a","Guid":"../outside"},
        {"MacroName":"b","Guid":"/tmp/x"},
        {"MacroName":"c","Guid":"ok"}]})");
    MacroStore macros = store();
    ASSERT_EQ(macros.list().size(), 3u);  // indexes stay as the keys know them
    // Entry 0's path-like Guid gives no event file: an empty path, no events, and NoEventFile from
    // setEvents. The plain Guid "ok" maps to the folder plus ok.mac.
    EXPECT_EQ(macros.eventFile(0), "");
    EXPECT_TRUE(macros.events(0).empty());
    EXPECT_EQ(macros.setEvents(0, {}), MacroResult::NoEventFile);
    EXPECT_EQ(macros.eventFile(2), m_Folder + "ok.mac");
    ASSERT_EQ(macros.remove(0), MacroResult::Done);
    // Removing the entry leaves alone the file its Guid would have reached.
    EXPECT_TRUE(fs::exists(m_Root + "/outside.mac"));
    // The others keep their identifiers as written.
    EXPECT_EQ(LoadJsonDocument(macros.configFile())["MacroInfo"][0]["Guid"].asString(), "/tmp/x");
}

TEST_F(MacroFiles, ExportSavesANewMacroFirstAndNeverCopiesOntoItself) {
    MacroStore macros = store();
    ASSERT_EQ(macros.add("m"), MacroResult::Done);
    const std::string out = m_Root + "/out.mac";
    // The new macro has no events yet. Exporting it saves its event file first, so the export
    // matches that file and holds an Events array.
    ASSERT_EQ(macros.exportTo(0, out), MacroResult::Done);
    EXPECT_EQ(slurp(out), slurp(macros.eventFile(0)));
    EXPECT_TRUE(LoadJsonDocument(out)["Events"].isArray());
    const std::string before = slurp(macros.eventFile(0));
    // Exporting onto the macro's own event file is refused as SameFile and leaves that file
    // unchanged.
    EXPECT_EQ(macros.exportTo(0, macros.eventFile(0)), MacroResult::SameFile);
    EXPECT_EQ(slurp(macros.eventFile(0)), before);
    // Index 3 is past the single macro.
    EXPECT_EQ(macros.exportTo(3, out), MacroResult::NotFound);
}

TEST_F(MacroFiles, ImportTakesOnlyAMacroFileAndChangesNothingOtherwise) {
    MacroStore macros = store();
    const std::string good = R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"5"}],
                                 "Guid":"elsewhere","MacroName":"theirs","Version":64})";
    // kMaxImportEvents + 1 empty objects, one event over the import limit.
    std::string many = R"({"Events":[)";
    for (std::size_t i = 0; i <= kMaxImportEvents; ++i)
        many += std::string(i == 0 ? "" : ",") + "{}";
    many += "]}";
    struct Case {
        const char* what;
        std::string text;
        MacroResult result;
    };
    // Each bad file is refused with nothing added. The oversized case is valid JSON after its
    // padding, so only its size refuses it.
    const Case cases[] = {
        {"not JSON", "{", MacroResult::BadFile},
        {"an array", "[1]", MacroResult::BadFile},
        {"no events", R"({"Guid":"x"})", MacroResult::BadFile},
        {"events not a list", R"({"Events":{}})", MacroResult::BadFile},
        {"4097 events", many, MacroResult::BadFile},
        {"over 1 MiB", std::string(kMaxEventFileSize + 1, ' ') + good, MacroResult::BadFile},
    };
    for (const Case& c : cases) {
        write(m_Root + "/in.mac", c.text);
        EXPECT_EQ(macros.importFrom(m_Root + "/in.mac"), c.result) << c.what;
        EXPECT_TRUE(macros.list().empty()) << c.what;
    }
    // A missing file is a read failure, not a bad file.
    EXPECT_EQ(macros.importFrom(m_Root + "/missing.mac"), MacroResult::ReadFailed);

    write(m_Root + "/in.mac", good);
    std::size_t index = 9;
    // The import takes a default name, not the file's MacroName "theirs", and the new event file
    // is a byte-for-byte copy of the input.
    ASSERT_EQ(macros.importFrom(m_Root + "/in.mac", &index), MacroResult::Done);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(macros.list()[0].name, "macro_1");
    EXPECT_EQ(slurp(macros.eventFile(0)), good);  // copied as it is
    EXPECT_EQ(macros.events(0), (std::vector<MacroEvent>{{10, 4, true, 5}}));

    while (macros.list().size() < kMaxMacros)
        ASSERT_EQ(macros.add(""), MacroResult::Done);
    const std::string lastFile = macros.eventFile(kMaxMacros - 1);
    EXPECT_EQ(macros.importFrom(m_Root + "/in.mac"), MacroResult::Full);
    EXPECT_EQ(macros.list().size(), kMaxMacros);
    // After the refused import, the last macro's event file does not exist, so nothing was written
    // for it.
    EXPECT_FALSE(fs::exists(lastFile));
}

TEST_F(MacroFiles, ADeletedMacroTakesItsKeysAlongInEveryProfile) {
    const std::int64_t play = 0x70;
    // Key codes pack type, b1 and b2 into one integer, so code(0x71, 2, 5) is 0x710205. For the
    // types 0x70 and 0x71, b1 holds the macro index.
    auto code = [](std::int64_t type, std::int64_t b1, std::int64_t b2) {
        return type << 16 | b1 << 8 | b2;
    };
    // Macro 1 of 3 goes.
    struct Key {
        std::int64_t assigned;
        std::int64_t after;
    };
    const std::int64_t def = code(0x20, 0, 4);
    // Type 0x20 is not shifted although its b1 of 1 equals the deleted index, while 0x710205
    // becomes 0x710105.
    const Key keys[] = {
        {code(play, 0, 0), code(play, 0, 0)},  // before it: stays
        {code(play, 1, 2), def},               // on it: the default back
        {code(0x71, 2, 5), code(0x71, 1, 5)},  // after it: one less
        {code(0x20, 1, 6), code(0x20, 1, 6)},  // no macro
    };
    Json::Value profile;
    // Both devices get the same four keys, so every device's list must be shifted.
    for (int device = 0; device < 2; ++device)
        for (const Key& key : keys) {
            Json::Value element;
            element["Assignment"] = Json::Int64(key.assigned);
            element["DefaultAssignment"] = Json::Int64(def);
            profile["Device"][device]["KeyList"].append(element);
        }
    profile["Other"] = "kept";
    const std::string a = m_Folder + "a.Json";
    const std::string b = m_Folder + "b.Json";
    ASSERT_EQ(SaveJsonDocument(a, profile), 0);
    ASSERT_EQ(SaveJsonDocument(b, profile), 0);
    write(m_Folder + "bad.Json", "{");
    // The unreadable bad.Json and the missing file do not stop the others, the result is still 0,
    // and bad.Json is left as it was.
    EXPECT_EQ(shiftMacroReferencesInFiles({a, b, m_Folder + "bad.Json", m_Folder + "none"}, 1), 0);
    for (const std::string& file : {a, b}) {
        const Json::Value saved = LoadJsonDocument(file);
        // Fields outside the key lists survive the rewrite.
        EXPECT_EQ(saved["Other"].asString(), "kept");
        for (int device = 0; device < 2; ++device)
            for (Json::ArrayIndex k = 0; k < std::size(keys); ++k)
                EXPECT_EQ(saved["Device"][device]["KeyList"][k]["Assignment"].asInt64(),
                          keys[k].after)
                    << file << " key " << k;
    }
    EXPECT_EQ(slurp(m_Folder + "bad.Json"), "{");

    std::vector<KeyAssignmentRecord> list;
    for (const Key& key : keys)
        list.push_back({unpackKeyCode(key.assigned, 0), unpackKeyCode(def, 0)});
    EXPECT_TRUE(shiftMacroReferences(list, 1));
    for (std::size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ(packKeyCode(list[k].current), keys[k].after) << k;
    // False here, where no key refers to macro 5 or later.
    EXPECT_FALSE(shiftMacroReferences(list, 5));
}

}  // namespace
