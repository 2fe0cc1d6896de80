/*
 * Loads the language list and each language's texts, picks a language from the stored setting or
 * the system locale, and stores the user's choice. Languages keeps the list, the current index and
 * one merged text map. SetLanguage and ChooseLanguage both go through loadTexts, which puts index
 * 0's texts under the chosen language's. ChooseLanguage stores the id with WriteLanguageId before
 * it switches. Until Start or SetLanguage succeeds, current() is -1, although the texts of index 0
 * are already loaded by the constructor.
 */
#include "app/languages.h"

#include "platform/ascii_text.h"

#include <cstdlib>
#include <filesystem>

#include "platform/data_paths.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "profile/json_file.h"

namespace qm::app {
namespace {

constexpr const char* kLanguageIdKey = "Language_ID";

// Language files are named by an untrusted file: a plain name only, never a path.
bool isPlainFileName(const std::string& name) {
    // A leading '.' rules out "..", "." and hidden files, and with no '/' or NUL the folder plus
    // name stays inside the language folder.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

struct LocaleParts {
    std::string_view language;
    std::string_view territory;
};

// "zh_CN.UTF-8@mod" -> {"zh", "CN"}; "en-US" is read the same way.
LocaleParts splitLocale(std::string_view locale) {
    // Encoding and modifier are cut first: "de_DE.UTF-8@euro" becomes "de_DE".
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t cut = locale.find_first_of("_-");
    if (cut == std::string_view::npos)
        return {locale, {}};
    return {locale.substr(0, cut), locale.substr(cut + 1)};
}

}  // namespace

std::vector<LanguageEntry> LoadLanguageList(const std::string& path) {
    std::vector<LanguageEntry> languages;
    const Json::Value document = LoadJsonDocument(path);
    if (!document.isObject() || !document["Language"].isArray())
        return languages;
    for (const Json::Value& element : document["Language"]) {
        if (!element.isObject())
            continue;
        const Json::Value& name = element["Language_name"];
        const Json::Value& file = element["Language_file"];
        const Json::Value& id = element[kLanguageIdKey];
        // Elements with members of the wrong type are skipped silently; only bad file names are
        // traced.
        if (!name.isString() || !file.isString() || !id.isInt())
            continue;
        LanguageEntry entry{name.asString(), file.asString(), id.asInt()};
        if (!isPlainFileName(entry.file)) {
            tracef("languages: \"%s\" is not a language file name, language left out",
                   entry.file.c_str());
            continue;
        }
        languages.push_back(std::move(entry));
    }
    return languages;
}

std::map<std::string, std::string, std::less<>> LoadLanguageTexts(const std::string& path) {
    std::map<std::string, std::string, std::less<>> texts;
    const Json::Value document = LoadJsonDocument(path);
    if (!document.isObject())
        return texts;
    for (auto it = document.begin(); it != document.end(); ++it)
        if (it->isString())
            texts.emplace(it.name(), it->asString());
    return texts;
}

std::string_view PickMessagesLocale(std::string_view lcAll, std::string_view lcMessages,
                                    std::string_view lang) {
    if (!lcAll.empty())
        return lcAll;
    if (!lcMessages.empty())
        return lcMessages;
    return lang;
}

std::string SystemMessagesLocale() {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset variable becomes an empty view, which PickMessagesLocale passes over; the pick
        // is copied into a string before returning.
        return std::string_view(value != nullptr ? value : "");
    };
    return std::string(
        PickMessagesLocale(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")));
}

int LanguageForLocale(const std::vector<LanguageEntry>& languages, std::string_view locale) {
    const LocaleParts wanted = splitLocale(locale);
    // "C" and "POSIX" name no language, so they match no entry.
    if (wanted.language.empty() || wanted.language == "C" || wanted.language == "POSIX")
        return -1;
    int sameLanguage = -1;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const LocaleParts offered = splitLocale(languages[i].name);
        if (!equalsIgnoringAsciiCase(offered.language, wanted.language))
            continue;
        // An exact territory wins at once; otherwise the first entry of the same language is kept.
        // For the list en_US, en_GB, locale "en_GB.UTF-8" gives 1 and "en_AU" gives 0; the
        // comparison ignores case.
        if (equalsIgnoringAsciiCase(offered.territory, wanted.territory))
            return static_cast<int>(i);
        if (sameLanguage < 0)
            sameLanguage = static_cast<int>(i);
    }
    return sameLanguage;
}

int DefaultLanguageIndex(const std::vector<LanguageEntry>& languages, std::string_view locale) {
    if (const int byLocale = LanguageForLocale(languages, locale); byLocale >= 0)
        return byLocale;
    const int english = LanguageForLocale(languages, "en_US");
    // Index 0 is the last resort, also for an empty list, where SetLanguage then rejects it.
    return english >= 0 ? english : 0;
}

std::string FormatCount(std::string_view text, long long n) {
    std::string result(text);
    if (const std::size_t at = result.find("%d"); at != std::string::npos)
        result.replace(at, 2, std::to_string(n));
    return result;
}

Languages::Languages(std::string configFile, std::string languageFolder, std::string settingsFile)
    : m_ConfigFile(std::move(configFile)),
      m_LanguageFolder(std::move(languageFolder)),
      m_SettingsFile(std::move(settingsFile)),
      m_Languages(LoadLanguageList(m_ConfigFile)) {
    if (m_Languages.empty())
        tracef("languages: no language in %s", m_ConfigFile.c_str());
    else
        m_Texts = LoadLanguageTexts(m_LanguageFolder + m_Languages.front().file);
}

Languages Languages::Installed() {
    const std::string config = configHome();
    // Without a config home the settings path is empty: nothing is read back and WriteLanguageId
    // returns -1.
    return Languages(defaultDataFolder() + "Language.config", shippedDataFolder() + "lang/",
                     config.empty() ? std::string() : config + "/Quillmark/settings.json");
}

int Languages::ReadLanguageIndex(std::string_view locale) const {
    if (!m_SettingsFile.empty()) {
        const Json::Value settings = LoadJsonDocumentKeepingBad(m_SettingsFile);
        if (settings.isObject() && settings[kLanguageIdKey].isInt()) {
            const int id = settings[kLanguageIdKey].asInt();
            // The setting stores an id, mapped back here to its index; an id no entry has falls
            // through to the locale.
            for (std::size_t i = 0; i < m_Languages.size(); ++i)
                if (m_Languages[i].id == id)
                    return static_cast<int>(i);
            tracef("languages: stored language id %d is not offered", id);
        }
    }
    return DefaultLanguageIndex(m_Languages, locale);
}

bool Languages::loadTexts(int index, Texts& texts) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_Languages.size())
        return false;
    const LanguageEntry& entry = m_Languages[static_cast<std::size_t>(index)];
    texts = LoadLanguageTexts(m_LanguageFolder + entry.file);
    // An empty map stands for a missing or unreadable file, and a file without string texts is
    // refused the same way.
    if (texts.empty()) {
        tracef("languages: %s has no texts, language %d not switched", entry.file.c_str(), index);
        return false;
    }
    if (index != 0)
        texts.merge(LoadLanguageTexts(m_LanguageFolder + m_Languages.front().file));
    return true;
}

bool Languages::SetLanguage(int index) {
    Texts texts;
    // Refusing the current index is what lets Start fall back to index 0 only when nothing is
    // current yet.
    if (index == m_Current || !loadTexts(index, texts))
        return false;
    m_Texts = std::move(texts);
    m_Current = index;
    return true;
}

int Languages::Start(std::string_view locale) {
    // When the picked language cannot be loaded and none is current, index 0 is tried; if that
    // fails too, current stays -1.
    if (!SetLanguage(ReadLanguageIndex(locale)) && m_Current < 0)
        SetLanguage(0);
    return m_Current;
}

bool Languages::ChooseLanguage(int index) {
    Texts texts;
    // For the current index nothing is loaded, but its id is still stored again below.
    if (index != m_Current && !loadTexts(index, texts))
        return false;
    // With no language current, index -1 equals m_Current and skips loadTexts, so the range is
    // checked here as well.
    if (index < 0 || static_cast<std::size_t>(index) >= m_Languages.size())
        return false;
    // Stored first: a choice that cannot be kept is not taken, so what shows is what the next
    // start shows.
    if (WriteLanguageId(m_Languages[static_cast<std::size_t>(index)].id) != 0) {
        tracef("languages: the choice of language %d could not be stored", index);
        return false;
    }
    if (index != m_Current) {
        m_Texts = std::move(texts);
        m_Current = index;
    }
    return true;
}

int Languages::WriteLanguageId(int id) const {
    if (m_SettingsFile.empty())
        return -1;
    JsonFileState state = JsonFileState::Missing;
    Json::Value settings = LoadJsonDocumentKeepingBad(m_SettingsFile, &state);
    // A file that is there but cannot be read holds more than the language: never replace it.
    std::error_code statError;
    // A file that exists, or whose existence cannot be checked, while the load reports Missing
    // could not be read.
    if (state == JsonFileState::Missing &&
        (std::filesystem::exists(m_SettingsFile, statError) || statError)) {
        tracef("languages: cannot read %s; the choice is not stored", m_SettingsFile.c_str());
        return -1;
    }
    // A missing file or a non-object document starts a fresh object holding only Language_ID.
    if (!settings.isObject())
        settings = Json::Value(Json::objectValue);
    settings[kLanguageIdKey] = id;
    const std::size_t cut = m_SettingsFile.rfind('/');
    // The parent folder is created first; cut > 0 skips a file directly under "/".
    if (cut != std::string::npos && cut > 0)
        makeDirs(m_SettingsFile.substr(0, cut));
    return SaveJsonDocument(m_SettingsFile, settings);
}

std::string Languages::TranslateKey(std::string_view key) const {
    const auto it = m_Texts.find(key);
    // A key that no loaded language has is shown as the key text itself.
    return it != m_Texts.end() ? it->second : std::string(key);
}

}  // namespace qm::app
