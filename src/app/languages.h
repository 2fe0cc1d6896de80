// The interface languages: the list in "Language.config", the language files (one JSON object of
// language key -> text per language), the chosen language ("Language_ID" in the user's
// settings.json) and the first choice from the system locale.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// One element of "Language.config"'s "Language" array.
struct LanguageEntry {
    std::string name;  // "Language_name": the locale name, e.g. "zh_CN", "en_US"
    std::string file;  // "Language_file": a file name in the language folder
    int id = 0;        // "Language_ID": what settings.json stores
};

// The languages of a "Language.config" file, in its order (a language is its index). Empty when
// the file is missing or unreadable; elements without a string name, a plain file name (no
// folder, not hidden) or an integer id are left out.
std::vector<LanguageEntry> LoadLanguageList(const std::string& path);

// The texts of a language file: the string members of its top-level object. Empty when the file
// is missing or unreadable.
std::map<std::string, std::string, std::less<>> LoadLanguageTexts(const std::string& path);

// The locale that names the messages' language: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG (as POSIX orders them).
std::string_view PickMessagesLocale(std::string_view lcAll, std::string_view lcMessages,
                                    std::string_view lang);
std::string SystemMessagesLocale();

// The index of the language for a locale such as "zh_CN.UTF-8": the entry with the same language
// and territory, else the first with the same language; -1 when none (and for "C", "POSIX").
int LanguageForLocale(const std::vector<LanguageEntry>& languages, std::string_view locale);

// The language to show for a locale when the user has chosen none: the locale's language, else
// English (an unset, "C" or "POSIX" locale, or one of a language not offered), else index 0.
int DefaultLanguageIndex(const std::vector<LanguageEntry>& languages, std::string_view locale);

// Replaces the first "%d" of a translated text by n. Texts come from files, so they never go
// through printf.
std::string FormatCount(std::string_view text, long long n);

// The languages of the program and the current one. Not thread-safe: UI thread only.
class Languages {
public:
    // configFile: "Language.config"; languageFolder: where the language files are (ending with
    // '/'); settingsFile: the user's settings.json. The texts of index 0 are loaded at once, so
    // that no key is ever shown as it is while another language has none for it.
    Languages(std::string configFile, std::string languageFolder, std::string settingsFile);
    // The shipped files and $XDG_CONFIG_HOME/Quillmark/settings.json.
    static Languages Installed();

    const std::vector<LanguageEntry>& list() const { return m_Languages; }
    // The current index; -1 until SetLanguage first succeeds.
    int current() const { return m_Current; }

    // The index whose "Language_ID" settings.json stores (the user's choice); without a usable
    // stored id, DefaultLanguageIndex of the locale. An unparsable settings file is kept aside as
    // "settings.json.bad".
    int ReadLanguageIndex(std::string_view locale) const;
    // Switches to the language at index: loads its texts over those of index 0 (so a key missing
    // from a language shows the first language's text). Stores nothing: only ChooseLanguage
    // records a choice. Returns true when the language changed; false for the current index, an
    // index out of range or an unreadable file (the current texts then stay).
    bool SetLanguage(int index);
    // Shows the language ReadLanguageIndex gives for locale, else (its file missing or broken)
    // index 0. Returns the current index.
    int Start(std::string_view locale);
    // The user's explicit choice: stores its id, then switches to index (when it is not already
    // current). False for an index out of range, an unreadable language file or a choice that
    // could not be stored; nothing is stored and the current language stays then.
    bool ChooseLanguage(int index);
    // Stores id as "Language_ID" in settings.json, keeping its other members. 0 on success, -1
    // when the file could not be written or exists but could not be read (it is then left as it
    // is; one that does not parse is kept aside as "settings.json.bad" and replaced).
    int WriteLanguageId(int id) const;

    // The text of a language key; the key itself when no loaded language has it.
    std::string TranslateKey(std::string_view key) const;

private:
    using Texts = std::map<std::string, std::string, std::less<>>;
    // The texts of index over those of index 0; false (texts unusable) for an index out of range
    // or a file without texts.
    bool loadTexts(int index, Texts& texts) const;

    std::string m_ConfigFile;
    std::string m_LanguageFolder;
    std::string m_SettingsFile;
    std::vector<LanguageEntry> m_Languages;
    int m_Current = -1;
    Texts m_Texts;
};

}  // namespace qm::app
