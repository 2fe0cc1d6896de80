// quillmark-cli keys and settings as a user runs them: each change reaches the keyboard's memory
// and shows in the next process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "device/hid/bus_protocol.h"
#include "emulator/bus_server.h"
#include "emulator/firmware_memory.h"
#include "emulator/peripheral.h"
#include "protocol/macro_block.h"

namespace {

namespace fs = std::filesystem;
using qm::emu::Area;
using qm::testing::cliPath;
using qm::testing::parse;
using qm::testing::ProgramRun;

// The 3-byte codes of a key code table, as six lower-case hex digits each.
std::vector<std::string> codesOf(const std::vector<std::uint8_t>& table) {
    // toHex gives two digits per byte, so each 3-byte code is six digits. The `at + 6 <= size`
    // bound drops a trailing partial code: 7 bytes give 14 digits and two codes.
    const std::string hex = qm::bus::toHex(table);
    std::vector<std::string> codes;
    for (std::size_t at = 0; at + 6 <= hex.size(); at += 6)
        codes.push_back(hex.substr(at, 6));
    return codes;
}

// The program prints codes in upper case (e.g. "20003A") while codesOf yields lower case, so
// comparisons pass through this. The cast to unsigned char keeps tolower defined for bytes above
// 127.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Uses the fixture's run, with English captions and QUILLMARK_VIRTUAL unset. Each test picks the
// backend with a flag in its arguments.
class CliKeys : public qm::testing::CliTest {
protected:
    // "keys keyboard show --json" by position, from a process of its own.
    std::map<int, Json::Value> shownKeys(const std::string& backend = "--virtual") {
        // Keyed by position. A position the output lacks reads back through operator[] as a null
        // value, so its checks fail instead of crashing.
        const ProgramRun r = run(backend + " keys keyboard show --json");
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<int, Json::Value> keys;
        for (const Json::Value& row : parse(r.out))
            keys[row["position"].asInt()] = row;
        return keys;
    }
    std::map<std::string, int> shownSettings() {
        const ProgramRun r = run("--virtual settings keyboard show --json");
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, int> settings;
        for (const Json::Value& row : parse(r.out))
            settings[row["name"].asString()] = row["value"].asInt();
        return settings;
    }

    // A memory area of the virtual keyboard as the last run left it (factory memory before any
    // change was saved).
    std::vector<std::uint8_t> deviceArea(Area area) {
        // The virtual keyboard saves its memory in this file. If no run has saved one yet, the
        // factory image stands for the keyboard's memory.
        std::ifstream in(m_Home + "/Quillmark/virtual/keyboard.json");
        if (!in)
            return qm::emu::keyboardFirmware().factory[area];
        Json::Value root;
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(qm::bus::fromHex(
            parse(text.str())[std::string(qm::emu::areaName(area))].asString(), 1 << 20, bytes));
        return bytes;
    }
    // What the keyboard's key that produces defaultCode by default now produces.
    std::string deviceCode(const std::string& defaultCode) {
        // Finds the first slot whose factory code is defaultCode and returns that slot's current
        // code. Because the lookup is by default code, a remapped key is still found: after "set
        // F1 C", deviceCode("20003A") gives "200006". "no such key" makes an unknown code fail
        // visibly.
        const std::vector<std::string> factory =
            codesOf(qm::emu::keyboardFirmware().factory[Area::KeyCodes]);
        const std::vector<std::string> now = codesOf(deviceArea(Area::KeyCodes));
        for (std::size_t k = 0; k < factory.size() && k < now.size(); ++k)
            if (factory[k] == lower(defaultCode))
                return now[k];
        return "no such key";
    }
};

TEST_F(CliKeys, SetByHexAndByNameReachesTheKeyboardAndShowsInANewProcess) {
    // A macro.config naming "Combo" lets "macro:Combo" resolve, and that assignment reaches the
    // keyboard as 700000.
    const std::string folder = m_Home + "/Quillmark/keyboard";
    fs::create_directories(folder);
    std::ofstream(folder + "/macro.config") << R"({"MacroInfo": [{"MacroName": "Combo"}]})";
    struct Case {
        const char* args;
        int position;
        const char* code;
        const char* name;
        const char* caption;
    };
    const Case cases[] = {
        {"set 1 200005", 1, "200005", "B", "B"},
        {"set F2 ctrl+c", 2, "200106", "Ctrl+C", "Left Ctrl+C"},
        {"set CapsLock media:play", 63, "30CD00", "media:play", "Play/Pause"},
        {"set 105 mouse:left", 105, "100100", "mouse:left", nullptr},
        {"set Esc macro:Combo", 0, "700000", "macro:Combo", "Combo"},
        {"set Pause off", 15, "000000", "off", nullptr},
    };
    // Each case checks three things: the run succeeds, a fresh process shows the new code, name
    // and caption, and the keyboard's memory holds the code in the slot of that key's default.
    for (const Case& c : cases) {
        const ProgramRun r = run(std::string("--virtual keys keyboard ") + c.args);
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        const Json::Value key = shownKeys()[c.position];
        EXPECT_EQ(key["code"].asString(), c.code) << c.args;
        EXPECT_EQ(key["name"].asString(), c.name) << c.args;
        if (c.caption != nullptr) {
            EXPECT_EQ(key["caption"].asString(), c.caption) << c.args;
        }
        EXPECT_TRUE(key["remapped"].asBool()) << c.args;
        // The remapped position must still report a key, not an empty slot.
        EXPECT_TRUE(key["mapped"].asBool()) << c.args << ": the position lost its key";
        EXPECT_EQ(deviceCode(key["default"].asString()), lower(c.code)) << c.args;
    }
    // Setting a remapped position again still finds its key.
    ASSERT_EQ(run("--virtual keys keyboard set F1 C").status, 0);
    EXPECT_EQ(deviceCode("20003A"), "200006");
    EXPECT_EQ(deviceCode("200005"), "200005") << "the B key was written in F1's place";
}

// "set" only stores the macro. Assigning it to position 64 makes the program write it to the
// keyboard as device macro 0. The assignment must print nothing on standard error.
TEST_F(CliKeys, AMacroSetAndAssignedReachesTheKeyboardAsDeviceMacroZero) {
    ASSERT_EQ(
        run("--virtual=keyboard macro keyboard set m1 down:LCtrl down:C 30 up:C up:LCtrl").status,
        0);
    const ProgramRun assigned = run("--virtual=keyboard keys keyboard set 64 macro:m1");
    ASSERT_EQ(assigned.status, 0) << assigned.err;
    EXPECT_EQ(assigned.err, "");
    const Json::Value key = shownKeys("--virtual=keyboard")[64];
    EXPECT_EQ(deviceCode(key["default"].asString()), "700000");  // device macro 0
    // The macro area must decode to exactly one macro with these four events.
    const auto block = qm::decodeMacroBlock(deviceArea(Area::Macro));
    ASSERT_TRUE(block);
    const std::vector<qm::MacroBlockMacro> expected = {
        {{0, 9, true, 0x01}, {30, 10, true, 0x06}, {0, 10, false, 0x06}, {0, 9, false, 0x01}}};
    EXPECT_EQ(*block, expected);

    // A macro larger than the keyboard's 4096 bytes: refused with the events to remove.
    std::string events;
    // 510 pairs make 1020 events. This exceeds the keyboard's macro space by two events, as the
    // refusal message states.
    for (int i = 0; i < 510; ++i)
        events += " down:A up:A";
    // Storing the oversized macro succeeds. Only the explicit write to the keyboard is refused,
    // and that leaves the macro area byte for byte as before.
    ASSERT_EQ(run("--virtual=keyboard macro keyboard set m1" + events).status, 0);
    const std::vector<std::uint8_t> before = deviceArea(Area::Macro);
    const ProgramRun refused = run("--virtual=keyboard macro keyboard write");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("remove 2 events"), std::string::npos) << refused.err;
    EXPECT_EQ(deviceArea(Area::Macro), before);

    // Deleting it gives the key its default back on the keyboard.
    const ProgramRun deleted = run("--virtual=keyboard macro keyboard delete m1");
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    // `key` still holds the earlier show, so its default code finds position 64's slot. That slot
    // must again hold its own default.
    EXPECT_EQ(deviceCode(key["default"].asString()), lower(key["default"].asString()));
    EXPECT_FALSE(shownKeys("--virtual=keyboard")[64]["remapped"].asBool());
}

// Three keys are remapped; resetting F1 must leave F2 remapped. "reset all" must then restore the
// whole key code table to the factory image.
TEST_F(CliKeys, ResetRestoresOneOrAllDefaultsOnTheKeyboard) {
    for (const char* args : {"set F1 B", "set F2 C", "set Esc media:mute"})
        ASSERT_EQ(run(std::string("--virtual keys keyboard ") + args).status, 0) << args;

    ASSERT_EQ(run("--virtual keys keyboard reset F1").status, 0);
    std::map<int, Json::Value> keys = shownKeys();
    EXPECT_FALSE(keys[1]["remapped"].asBool());
    EXPECT_TRUE(keys[2]["remapped"].asBool());
    // deviceCode returns lower case, hence "20003a" for F1's restored default.
    EXPECT_EQ(deviceCode("20003A"), "20003a");
    EXPECT_EQ(deviceCode("20003B"), "200006");

    ASSERT_EQ(run("--virtual keys keyboard reset all").status, 0);
    for (const auto& [position, key] : shownKeys())
        EXPECT_FALSE(key["remapped"].asBool()) << position;
    EXPECT_EQ(deviceArea(Area::KeyCodes), qm::emu::keyboardFirmware().factory[Area::KeyCodes]);
}

// A profile whose key entries cannot be read must not turn into a keyboard without keys: one
// set changes that one key on the keyboard and no other.
TEST_F(CliKeys, ADamagedProfileKeepsTheOtherKeysOnASet) {
    using Damage = void (*)(Json::Value & keyList);
    // Each case damages the KeyList of the profile that the program itself created, in a different
    // way. Then "set 64" must change exactly one code on the keyboard.
    struct Case {
        const char* name;
        Damage damage;
    };
    const Case cases[] = {
        {"codes as strings",
         [](Json::Value& keyList) {
             for (Json::Value& key : keyList)
                 for (const char* field : {"Assignment", "DefaultAssignment"})
                     key[field] = std::to_string(key[field].asInt());
         }},
        {"current codes as strings",
         [](Json::Value& keyList) {
             for (Json::Value& key : keyList)
                 key["Assignment"] = std::to_string(key["Assignment"].asInt());
         }},
        {"entries not objects",
         [](Json::Value& keyList) {
             for (Json::Value& key : keyList)
                 key = "key";
         }},
        {"codes out of range",
         [](Json::Value& keyList) {
             for (Json::Value& key : keyList)
                 key["Assignment"] = -1;
         }},
        {"no list", [](Json::Value& keyList) { keyList = "keys"; }},
    };
    const std::vector<std::string> factory =
        codesOf(qm::emu::keyboardFirmware().factory[Area::KeyCodes]);
    for (const Case& c : cases) {
        // Clears all stored state so each case starts from a fresh profile and factory memory.
        fs::remove_all(m_Home + "/Quillmark");
        // A first show makes the program create the profile. The next lines require exactly one
        // ".Json" file in the keyboard folder.
        ASSERT_EQ(run("--virtual=keyboard keys keyboard show").status, 0) << c.name;
        const fs::path folder = m_Home + "/Quillmark/keyboard";
        std::vector<fs::path> profiles;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".Json")
                profiles.push_back(entry.path());
        ASSERT_EQ(profiles.size(), 1u) << c.name;
        std::stringstream text;
        text << std::ifstream(profiles[0]).rdbuf();
        Json::Value profile = parse(text.str());
        c.damage(profile["Device"][0]["KeyList"]);
        // Writes the damaged profile back over the original for the next run to read.
        std::ofstream(profiles[0]) << profile.toStyledString();

        const ProgramRun r = run("--virtual=keyboard keys keyboard set 64 200005");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const std::vector<std::string> now = codesOf(deviceArea(Area::KeyCodes));
        ASSERT_EQ(now.size(), factory.size()) << c.name;
        std::size_t changed = 0;
        // Each differing slot adds 1. Any other key lost or altered by the damaged profile raises
        // the count above 1.
        for (std::size_t k = 0; k < now.size(); ++k)
            changed += now[k] != factory[k];
        EXPECT_EQ(changed, 1u) << c.name;
        EXPECT_EQ(deviceCode("200004"), "200005") << c.name << ": position 64 is the A key";
    }
}

// The names are given in mixed case (winflag, KEY6FLAG) and must land on the fields shown in their
// own spelling. deviceByte indexes the Params area. Settings marked -1 are checked only through
// show.
TEST_F(CliKeys, SettingsAreWrittenToTheKeyboardAndShowInANewProcess) {
    struct Case {
        const char* name;
        int value;
        const char* field;
        int deviceByte;  // in the settings block of slot 0; -1: kept in the profile only
    };
    const Case cases[] = {
        {"winflag", 1, "WinFlag", 21},   {"WFlag", 1, "WFlag", 19},
        {"KEY6FLAG", 1, "Key6Flag", 20}, {"PollingRate", 1, "PollingRate", 22},
        {"Repeat", 20, "Repeat", -1},    {"RepeatDelay", 3, "RepeatDelay", -1},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(std::string("--virtual settings keyboard set ") + c.name + " " +
                                 std::to_string(c.value));
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(shownSettings()[c.field], c.value) << c.name;
        if (c.deviceByte >= 0) {
            EXPECT_EQ(deviceArea(Area::Params)[static_cast<std::size_t>(c.deviceByte)], c.value)
                << c.name;
        }
    }
}

// Each bad command must fail and name the problem. Its error output must be a single line: the
// first newline must be the last character.
TEST_F(CliKeys, BadInputAndAMissingKeyboardAreOneLineAndChangeNothing) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--virtual keys keyboard set 170 B", "position 170 is out of range (0-169)"},
        {"--virtual keys keyboard set 99999999999 B", "out of range"},
        {"--virtual keys keyboard set F1 bogus", "bogus"},
        {"--virtual keys keyboard set F1 12345", "12345"},
        {"--virtual keys keyboard set nokey B", "no key position 'nokey'"},
        {"--virtual keys keyboard set 18 B", "no key at position 18"},
        {"--virtual keys keyboard set F1 macro:Nope", "Nope"},
        {"--virtual settings keyboard set PollingRate 4", "PollingRate takes 0 to 3"},
        {"--virtual settings keyboard set RepeatDelay -1", "RepeatDelay takes 0 to 3"},
        {"--virtual=mouse keys keyboard show", "no keyboard found"},
        {"--virtual=mouse keys keyboard set F1 B", "no keyboard found"},
        {"--virtual=mouse settings keyboard set WinFlag 1", "no keyboard found"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << ": not one line: " << r.err;
    }
    // After all the refusals no key is remapped, PollingRate still shows its unchanged 3, and the
    // key table equals the factory image.
    for (const auto& [position, key] : shownKeys())
        EXPECT_FALSE(key["remapped"].asBool()) << position;
    EXPECT_EQ(shownSettings()["PollingRate"], 3);
    EXPECT_EQ(deviceArea(Area::KeyCodes), qm::emu::keyboardFirmware().factory[Area::KeyCodes]);
}

// Leading zeros do not make a value octal.
TEST_F(CliKeys, SettingValuesAreDecimal) {
    // "010" must give 10, not octal 8. "09", which is no valid octal number, must give 9, and "-0"
    // must give 0.
    for (const auto& [text, value] :
         {std::pair{"010", 10}, std::pair{"-0", 0}, std::pair{"09", 9}}) {
        const ProgramRun r = run(std::string("--virtual settings keyboard set Repeat ") + text);
        ASSERT_EQ(r.status, 0) << text << ": " << r.err;
        EXPECT_EQ(shownSettings()["Repeat"], value) << text;
    }
}

// Through a bus in another process (here a thread of the test), on the cable and the receiver.
TEST_F(CliKeys, OnABusSocketTheKeyboardIsReachedOrSaysWhyNot) {
    // Zero timing removes bus delays. The receiver is plugged in before the program connects.
    // run() serves in its own thread until stop().
    const std::string path = m_Home + "/virtual-bus";
    qm::emu::BusServer::Options options;
    options.socketPath = path;
    options.bus.timing = {std::chrono::microseconds(0), std::chrono::microseconds(0)};
    qm::emu::BusServer server(std::move(options));
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ASSERT_TRUE(server.bus().plug("keyboard-receiver"));
    std::thread serving([&server] { EXPECT_TRUE(server.run()); });
    const std::string socket = "--virtual=socket:" + path;
    qm::emu::Peripheral& keyboard = *server.bus().firmware("keyboard");
    // Reads the peripheral's memory live in this process, without any saved file. codesOf is lower
    // case, so callers pass lower-case defaults.
    auto keyAt = [&](const std::string& defaultCode) {
        const auto factory = codesOf(keyboard.factoryMemory()[Area::KeyCodes]);
        const auto now = codesOf(keyboard.area(Area::KeyCodes));
        for (std::size_t k = 0; k < factory.size(); ++k)
            if (factory[k] == defaultCode)
                return now[k];
        return std::string("no such key");
    };

    ProgramRun r = run(socket + " keys keyboard set F1 B");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(keyAt("20003a"), "200005");
    r = run(socket + " settings keyboard set WinFlag 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(keyboard.setting(0, 21), 1);

    // With the receiver powered off, a show must fail and say the keyboard is switched off.
    ASSERT_TRUE(server.bus().setPower("keyboard-receiver", false));
    r = run(socket + " settings keyboard show");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("switched off"), std::string::npos) << r.err;

    // On the cable, the layout read fails at its first key table chunk (begin, information
    // block, key table).
    ASSERT_TRUE(server.bus().plug("keyboard"));
    // The injected StatusFF fault makes that run's layout read fail. F2 must stay at its default,
    // and the next identical set must succeed.
    ASSERT_TRUE(server.bus().injectFault("keyboard", qm::emu::FaultKind::StatusFF, 3));
    r = run(socket + " keys keyboard set F2 C");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("key layout could not be read"), std::string::npos) << r.err;
    EXPECT_EQ(keyAt("20003b"), "20003b");
    r = run(socket + " keys keyboard set F2 C");
    EXPECT_EQ(r.status, 0) << "a keyboard that answers again is written: " << r.err;
    EXPECT_EQ(keyAt("20003b"), "200006");

    // stop() makes run() return so the serving thread can be joined.
    server.stop();
    serving.join();
}

// Showing keys chooses no language: nothing is stored, and each run answers in its own locale.
TEST_F(CliKeys, ShowStoresNoLanguageAndFollowsTheLocaleOfEachRun) {
    // An empty locale leaves LANG, LC_ALL and LC_MESSAGES unset. C and POSIX must also give
    // English captions, and zh_CN must not. No run may create settings.json.
    struct Case {
        const char* locale;
        bool english;
    };
    const std::string printScreen = "Print Screen";  // position 13's caption in English
    for (const Case& c : {Case{"", true}, Case{"LANG=C", true}, Case{"LANG=POSIX", true},
                          Case{"LANG=zh_CN.UTF-8", false}, Case{"LANG=en_US.UTF-8", true}}) {
        const ProgramRun r = runInLocale(c.locale, "--virtual keys keyboard show --json");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists(m_Home + "/Quillmark/settings.json")) << c.locale;
        const Json::Value shown = parse(r.out);
        const std::string caption = shown[13u]["key"].asString();
        EXPECT_EQ(caption == printScreen, c.english) << c.locale << ": " << caption;
        // The lighting key at position 17 is named as the app names it, never by its code.
        EXPECT_EQ(shown[17u]["position"].asInt(), 17);
        // The machine-readable name stays "Lighting" in every locale; only the "key" caption
        // follows the locale.
        EXPECT_EQ(shown[17u]["name"].asString(), "Lighting");
        if (c.english)
            EXPECT_EQ(shown[17u]["key"].asString(), "Lighting");
        else
            EXPECT_NE(shown[17u]["key"].asString(), "A02400");
    }
    // Once the program stores zh_CN with "language", an en_US locale no longer yields the English
    // caption.
    ASSERT_EQ(runInLocale("", "language zh_CN").status, 0);
    EXPECT_NE(
        parse(
            runInLocale("LANG=en_US.UTF-8", "--virtual keys keyboard show --json").out)[13u]["key"]
            .asString(),
        printScreen);
}

}  // namespace

// keys mouse: buttons by number and by name reach the mouse's key table; a button the mouse
// lacks, a number out of range and an unknown name are refused with nothing written.
TEST_F(CliKeys, MouseButtonsAreSetByNumberAndNameAndRefusedWhereTheMouseHasNone) {
    const std::vector<std::string> factory =
        codesOf(qm::emu::mouseFirmware().factory[Area::KeyCodes]);
    // Reads mouse.json with no fallback to the factory image. It is first called after a
    // successful set, so the file exists by then.
    auto mouseCodes = [this] {
        std::ifstream in(m_Home + "/Quillmark/virtual/mouse.json");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(qm::bus::fromHex(
            parse(text.str())[std::string(qm::emu::areaName(Area::KeyCodes))].asString(), 1 << 20,
            bytes));
        return codesOf(bytes);
    };
    struct Case {
        const char* args;
        int position;
        std::size_t key;  // the virtual mouse's key of the button
        const char* code;
    };
    // The position in show differs from the mouse's key index: "forward" is position 3 but key 4.
    const Case cases[] = {
        {"set 0 mouse:right", 0, 0, "100200"},
        {"set forward B", 3, 4, "200005"},
        {"set FIRE media:play", 10, 8, "30cd00"},
        {"set dpi-loop off", 7, 5, "000000"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(std::string("--virtual=mouse keys mouse ") + c.args);
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(mouseCodes()[c.key], c.code) << c.args;
        const ProgramRun shown = run("--virtual=mouse keys mouse show --json");
        ASSERT_EQ(shown.status, 0) << shown.err;
        const Json::Value row = parse(shown.out)[c.position];
        EXPECT_EQ(lower(row["code"].asString()), c.code) << c.args;
        EXPECT_TRUE(row["remapped"].asBool()) << c.args;
        EXPECT_TRUE(row["mapped"].asBool()) << c.args;
    }
    // The refusals below must leave the mouse's key table exactly as it is here.
    const std::vector<std::string> before = mouseCodes();
    const std::pair<const char*, const char*> refused[] = {
        {"set m8 B", "the mouse has no m8 button"},
        {"set 11 B", "button 11 is out of range (0-10)"},
        {"set thumb B", "no button 'thumb'"},
        {"set left bogus", "bogus"},
    };
    for (const auto& [args, message] : refused) {
        const ProgramRun r = run(std::string("--virtual=mouse keys mouse ") + args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": not one line: " << r.err;
    }
    EXPECT_EQ(mouseCodes(), before);

    // "reset all" must restore the mouse's whole key table to its factory codes.
    ASSERT_EQ(run("--virtual=mouse keys mouse reset all").status, 0);
    EXPECT_EQ(mouseCodes(), factory);
}
