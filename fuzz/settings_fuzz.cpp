// The user's settings files as anyone may have edited them: settings.json (the stored interface
// language, read at every start and rewritten by a language choice) and "main.ini" (the skin
// picker's record, rewritten in place). A language choice keeps every other member of
// settings.json as it was and reads back as chosen; setting an INI value twice gives the text of
// setting it once, and the entry is there.
#include <array>
#include <cstdint>
#include <string>

#include "app/languages.h"
#include "app/skin_settings.h"
#include "fuzz_support.h"
#include "profile/json_file.h"

namespace {

namespace fs = std::filesystem;
using qm::fuzz::check;

constexpr std::string_view kLanguageConfig = R"({"Language": [
    {"Language_ID": 2052, "Language_file": "cn.json", "Language_name": "zh_CN"},
    {"Language_ID": 1033, "Language_file": "en.json", "Language_name": "en_US"}]})";

// The members of settings.json other than the language.
Json::Value othersOf(Json::Value settings) {
    if (!settings.isObject())
        return Json::Value(Json::objectValue);
    settings.removeMember("Language_ID");
    return settings;
}

void settingsJson(const fs::path& languageFolder, const fs::path& user, std::string_view text,
                  std::uint8_t choice) {
    const fs::path file = user / "settings.json";
    qm::fuzz::writeFile(file, text);
    qm::JsonFileState state = qm::JsonFileState::Missing;
    const Json::Value before = qm::LoadJsonDocument(file.string(), &state);

    qm::app::Languages languages((languageFolder / "Language.config").string(),
                                 languageFolder.string() + "/", file.string());
    const int stored = languages.ReadLanguageIndex("de_DE.UTF-8");
    check(stored >= 0 && stored < 2);
    const int started = languages.Start("C");
    check(started >= 0 && started < 2);

    const int index = choice % 2;
    if (!languages.ChooseLanguage(index))
        return;
    // jsoncpp's styled writer ends a member name at its first NUL: "Language_ID\u0000x" is
    // written as a second "Language_ID". Such names are never the program's own.
    if (before.isObject())
        for (const std::string& name : before.getMemberNames())
            if (name.find('\0') != std::string::npos)
                return;
    const Json::Value after = qm::LoadJsonDocument(file.string());
    check(after.isObject() && after["Language_ID"].isInt());
    check(after["Language_ID"].asInt() == languages.list()[index].id);
    check(languages.ReadLanguageIndex("C") == index);
    // A file that did not parse was kept aside; one that did keeps all else it held.
    if (state == qm::JsonFileState::Ok)
        check(othersOf(after) == qm::fuzz::asWritten(othersOf(before), true));
}

// Names as the program uses them; the value is the user's image path, anything but a line break.
void mainIni(const fs::path& user, std::string_view text, std::uint8_t names,
             std::string_view value) {
    static constexpr std::array<std::string_view, 4> kSections = {"SKINIMAGE", "skinimage", "Other",
                                                                  "SKIN IMAGE"};
    static constexpr std::array<std::string_view, 4> kKeys = {"IMAGE", "FLAGS", "image", "X Y"};
    const std::string_view section = kSections[names % 4];
    const std::string_view key = kKeys[names / 4 % 4];
    if (value.find_first_of("\r\n") != std::string_view::npos)
        value = value.substr(0, value.find_first_of("\r\n"));

    const std::string once = qm::app::SetIniValue(text, section, key, value);
    check(qm::app::SetIniValue(once, section, key, value) == once);
    check(once.find(std::string(key) + "=" + std::string(value)) != std::string::npos);

    const fs::path file = user / "main.ini";
    qm::fuzz::writeFile(file, text);
    check(qm::app::WriteSkinImage(file.string(), names % 2, value));
    check(qm::fuzz::readFile(file).find("=" + std::string(value)) != std::string::npos);
}

}  // namespace

// Input: text parts separated by "~~~" lines: settings.json, main.ini, a one-byte choice of
// language and INI names, and an INI value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    static const fs::path languages = [] {
        const fs::path folder = scratch.fresh("lang");
        qm::fuzz::writeFile(folder / "Language.config", kLanguageConfig);
        qm::fuzz::writeFile(folder / "cn.json", R"({"title": "\u6807\u9898"})");
        qm::fuzz::writeFile(folder / "en.json", R"({"title": "Title"})");
        return folder;
    }();
    const auto parts = qm::fuzz::splitParts(qm::fuzz::asText(data, size), 4);
    const std::uint8_t choice = parts[2].empty() ? 0 : static_cast<std::uint8_t>(parts[2][0]);
    const fs::path user = scratch.fresh("user");
    settingsJson(languages, user, parts[0], choice);
    mainIni(user, parts[1], choice, parts[3]);
    return 0;
}
