/*
 * Tests for the language layer: matching a locale to an offered language, reading and storing the
 * chosen language in a settings file, and looking up texts with fallbacks. The fixture writes a
 * language config, two language files and a settings path into a fresh temporary folder. Each call
 * to languages() builds a new object, so a test can compare what one object holds in memory with
 * what a later object reads back from disk. The last two tests check the shipped config, language
 * files and skin layouts.
 */
#include "app/languages.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "platform/atomic_file.h"
#include "platform/data_paths.h"
#include "profile/json_file.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// Shaped like the shipped list plus a British entry, so a territory match can be told apart from a
// language-only match.
const std::vector<LanguageEntry> kShippedLike = {
    {"zh_CN", "lan_cn.json", 2052},
    {"en_US", "lan_en.json", 1033},
    {"en_GB", "lan_gb.json", 2057},
};

struct LocaleCase {
    const char* locale;
    // Expected position in kShippedLike, or -1 when no entry fits.
    int index;
};

class LanguageForLocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LanguageForLocaleTest, PicksTerritoryThenLanguage) {
    EXPECT_EQ(LanguageForLocale(kShippedLike, GetParam().locale), GetParam().index)
        << GetParam().locale;
}

// Encoding and modifier suffixes are ignored and case does not matter ("EN_gb" gives 2). "zh_TW"
// and "en_AU" fall back to an entry of the same language, here 0 and 1. "C", "POSIX" and the empty
// string match nothing.
INSTANTIATE_TEST_SUITE_P(Locales, LanguageForLocaleTest,
                         testing::Values(LocaleCase{"zh_CN.UTF-8", 0}, LocaleCase{"zh_TW", 0},
                                         LocaleCase{"en_US.UTF-8", 1},
                                         LocaleCase{"en_GB.UTF-8@euro", 2}, LocaleCase{"EN_gb", 2},
                                         LocaleCase{"en_AU", 1}, LocaleCase{"en", 1},
                                         LocaleCase{"de_DE.UTF-8", -1}, LocaleCase{"C", -1},
                                         LocaleCase{"C.UTF-8", -1}, LocaleCase{"POSIX", -1},
                                         LocaleCase{"", -1}));

TEST(PickMessagesLocale, FirstNonEmptyOfLcAllLcMessagesLang) {
    // The first non-empty argument wins; when all three are empty the result is empty.
    EXPECT_EQ(PickMessagesLocale("de_DE", "fr_FR", "en_US"), "de_DE");
    EXPECT_EQ(PickMessagesLocale("", "fr_FR", "en_US"), "fr_FR");
    EXPECT_EQ(PickMessagesLocale("", "", "en_US"), "en_US");
    EXPECT_EQ(PickMessagesLocale("", "", ""), "");
}

TEST(FormatCount, ReplacesTheFirstPercentDOnly) {
    EXPECT_EQ(FormatCount("remove %d steps", 3), "remove 3 steps");
    // Only the first "%d" takes the number; later placeholders stay as literal text.
    EXPECT_EQ(FormatCount("%d %d %s", 1), "1 %d %s");
    EXPECT_EQ(FormatCount("no number", 1), "no number");
}

class LanguagesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qm-lang-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "lang");
        // Of five entries, fr_FR names a path outside the lang folder, de_DE has a non-numeric ID,
        // and ja_JP names a file that is never written.
        write("Language.config", R"({"Language": [
            {"Language_name": "zh_CN", "Language_file": "lan_cn.json", "Language_ID": 2052},
            {"Language_name": "en_US", "Language_file": "lan_en.json", "Language_ID": 1033},
            {"Language_name": "fr_FR", "Language_file": "../escape.json", "Language_ID": 1036},
            {"Language_name": "de_DE", "Language_file": "lan_de.json", "Language_ID": "x"},
            {"Language_name": "ja_JP", "Language_file": "lan_missing.json", "Language_ID": 1041}]})");
        // "only_cn" exists only in Chinese and "n" is not a string; later tests use both to check
        // the fallbacks.
        write("lang/lan_cn.json", R"({"close_text": "禁用", "only_cn": "仅中文", "n": 5})");
        write("lang/lan_en.json", R"({"close_text": "Disabled"})");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(m_Root / name, std::ios::binary) << text;
    }
    // The config/Quillmark folders do not exist at setup, so whether the file exists shows whether
    // anything was stored.
    std::string settings() const { return (m_Root / "config/Quillmark/settings.json").string(); }
    Languages languages() const {
        return Languages((m_Root / "Language.config").string(), (m_Root / "lang/").string(),
                         settings());
    }

    fs::path m_Root;
};

TEST_F(LanguagesTest, ListLeavesOutUnsafeAndMalformedEntries) {
    const Languages langs = languages();
    // The escaping path and the string ID are dropped. The entry with a missing file is kept, at
    // index 2 with ID 1041.
    ASSERT_EQ(langs.list().size(), 3u);
    EXPECT_EQ(langs.list()[1].file, "lan_en.json");
    EXPECT_EQ(langs.list()[2].id, 1041);
}

// Without a stored choice Chinese comes only from a Chinese locale; anything else is English.
TEST_F(LanguagesTest, FreshConfigFollowsTheLocaleElseEnglish) {
    const Languages langs = languages();
    struct Case {
        const char* locale;
        int index;
    };
    // "de_DE" gets 1 here, while LanguageForLocale gives -1 for it: with no stored choice, an
    // unmatched locale becomes English.
    for (const Case& c :
         {Case{"en_US.UTF-8", 1}, Case{"zh_CN.UTF-8", 0}, Case{"zh_TW", 0}, Case{"de_DE.UTF-8", 1},
          Case{"", 1}, Case{"C", 1}, Case{"C.UTF-8", 1}, Case{"POSIX", 1}})
        EXPECT_EQ(langs.ReadLanguageIndex(c.locale), c.index) << '"' << c.locale << '"';
}

TEST(DefaultLanguageIndex, IndexZeroWhenNoEnglishIsOffered) {
    const std::vector<LanguageEntry> noEnglish = {{"zh_CN", "lan_cn.json", 2052},
                                                  {"de_DE", "lan_de.json", 1031}};
    // With no English entry, "C" falls to index 0, and "de_AT" still reaches de_DE by its
    // language.
    EXPECT_EQ(DefaultLanguageIndex(noEnglish, "C"), 0);
    EXPECT_EQ(DefaultLanguageIndex(noEnglish, "de_AT"), 1);
}

// Showing a language is not choosing it: only ChooseLanguage stores, and the locale decides on
// every start until then.
TEST_F(LanguagesTest, OnlyAnExplicitChoiceIsStoredAndThenWinsOverTheLocale) {
    Languages langs = languages();
    // The empty locale gives English, index 1, and showing it writes nothing.
    ASSERT_TRUE(langs.SetLanguage(langs.ReadLanguageIndex("")));
    EXPECT_EQ(langs.current(), 1);
    ASSERT_TRUE(langs.SetLanguage(0));
    EXPECT_FALSE(fs::exists(settings()));
    // A fresh object with an English locale still reads 1, decided by the locale because nothing
    // was stored.
    EXPECT_EQ(languages().ReadLanguageIndex("en_US.UTF-8"), 1);

    ASSERT_TRUE(langs.ChooseLanguage(1));
    EXPECT_EQ(LoadJsonDocument(settings())["Language_ID"].asInt(), 1033);
    // A Chinese locale now reads 1, because the stored 1033 wins.
    EXPECT_EQ(languages().ReadLanguageIndex("zh_CN.UTF-8"), 1);
    // Choosing the language already shown is still a choice.
    ASSERT_TRUE(langs.ChooseLanguage(1));
    fs::remove(settings());
    // Unlike SetLanguage, which refuses the current index, a choice is written even when it is
    // already shown, so the deleted file comes back.
    ASSERT_TRUE(langs.ChooseLanguage(1));
    EXPECT_EQ(LoadJsonDocument(settings())["Language_ID"].asInt(), 1033);
    // Index 2 is ja_JP, whose file is missing; the stored 1033 is left alone.
    EXPECT_FALSE(langs.ChooseLanguage(2));  // its file is missing
    EXPECT_EQ(LoadJsonDocument(settings())["Language_ID"].asInt(), 1033);
}

TEST_F(LanguagesTest, SettingsKeepTheirOtherMembers) {
    fs::create_directories(fs::path(settings()).parent_path());
    std::ofstream(settings()) << R"({"skin": "dark", "Language_ID": 1033})";
    // 0 means written; the "skin" member survives the rewrite.
    ASSERT_EQ(languages().WriteLanguageId(2052), 0);
    const Json::Value stored = LoadJsonDocument(settings());
    EXPECT_EQ(stored["skin"].asString(), "dark");
    EXPECT_EQ(stored["Language_ID"].asInt(), 2052);
}

// A settings file that is there but cannot be read is left as it is: a choice is then not stored.
TEST_F(LanguagesTest, SettingsThatCannotBeReadAreNeverReplaced) {
    fs::create_directories(fs::path(settings()).parent_path());
    const std::string before = R"({"skin": "dark", "Language_ID": 1033})";
    std::ofstream(settings()) << before;
    Languages langs = languages();
    {
        // Reads of the settings path fail while this guard is in scope.
        const ScopedReadFailure unreadable(
            [file = settings()](const std::string& path) { return path == file; });
        // With the stored choice unreadable, the locale decides: zh_CN gives 0.
        EXPECT_EQ(langs.ReadLanguageIndex("zh_CN"), 0);
        // -1: the file cannot be read, so a rewrite would lose its other members.
        EXPECT_EQ(langs.WriteLanguageId(2052), -1);
        EXPECT_FALSE(langs.ChooseLanguage(0));  // a choice that cannot be kept is not taken
        // -1 means no language has been shown by this object yet.
        EXPECT_EQ(langs.current(), -1);
    }
    std::ifstream kept(settings());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), before);
    // An unreadable file is neither rewritten nor renamed, unlike a damaged one.
    EXPECT_FALSE(fs::exists(settings() + ".bad"));
}

TEST_F(LanguagesTest, DamagedSettingsAreKeptAsideAndTheLocaleDecides) {
    fs::create_directories(fs::path(settings()).parent_path());
    // Truncated JSON: reading moves it, bytes unchanged, to settings.json.bad, and the locale
    // picks 0 for zh_CN.
    std::ofstream(settings()) << "{\"Language_ID\": 10";
    EXPECT_EQ(languages().ReadLanguageIndex("zh_CN"), 0);
    std::ifstream bad(settings() + ".bad");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), "{\"Language_ID\": 10");

    std::ofstream(settings()) << "{\"Language_ID\": 9999}";  // a language no longer offered
    // A stored ID that matches no entry also leaves the choice to the locale.
    EXPECT_EQ(languages().ReadLanguageIndex("zh_CN"), 0);
}

TEST_F(LanguagesTest, TranslationFallsBackToTheFirstLanguageThenTheKey) {
    Languages langs = languages();
    EXPECT_EQ(langs.TranslateKey("close_text"), "禁用");  // index 0 before any switch
    ASSERT_TRUE(langs.SetLanguage(1));
    EXPECT_EQ(langs.TranslateKey("close_text"), "Disabled");
    // The key is missing in English, so the text comes from index 0.
    EXPECT_EQ(langs.TranslateKey("only_cn"), "仅中文");
    // A non-string value is not used; the key itself is returned.
    EXPECT_EQ(langs.TranslateKey("n"), "n");  // not a string in the file
    EXPECT_EQ(langs.TranslateKey("message_text_99"), "message_text_99");
    ASSERT_TRUE(langs.SetLanguage(0));
    EXPECT_EQ(langs.TranslateKey("close_text"), "禁用");
}

TEST_F(LanguagesTest, SwitchRefusesTheCurrentAnUnknownAndAnUnreadableLanguage) {
    Languages langs = languages();
    ASSERT_TRUE(langs.SetLanguage(1));
    // The list has 3 entries, so 3 and -1 are out of range, and 2 fails on its missing file. After
    // these refusals the current language and its texts are unchanged.
    EXPECT_FALSE(langs.SetLanguage(1));
    EXPECT_FALSE(langs.SetLanguage(3));
    EXPECT_FALSE(langs.SetLanguage(-1));
    EXPECT_FALSE(langs.SetLanguage(2));  // its file is missing
    EXPECT_EQ(langs.current(), 1);
    EXPECT_EQ(langs.TranslateKey("close_text"), "Disabled");
}

// A language file that is missing or does not parse never leaves keys on screen: the start falls
// back to index 0, and a later switch to it keeps what is shown.
TEST_F(LanguagesTest, ABrokenLanguageFileNeverShowsBareKeys) {
    // The empty string stands for the file being removed; the other value is truncated JSON.
    for (const char* broken : {"{\"close_text\": ", ""}) {
        if (*broken != '\0')
            write("lang/lan_en.json", broken);
        else
            fs::remove(m_Root / "lang/lan_en.json");
        Languages langs = languages();
        // The English locale would pick 1, but its file cannot be loaded, so the start falls back
        // to 0.
        EXPECT_EQ(langs.Start("en_US.UTF-8"), 0) << broken;
        EXPECT_EQ(langs.TranslateKey("close_text"), "禁用") << broken;
        // The failed choice keeps the Chinese texts on screen.
        EXPECT_FALSE(langs.ChooseLanguage(1)) << broken;
        EXPECT_EQ(langs.TranslateKey("only_cn"), "仅中文") << broken;
    }
}

TEST_F(LanguagesTest, MissingConfigOffersNothingAndStartsAtZero) {
    fs::remove(m_Root / "Language.config");
    Languages langs = languages();
    EXPECT_TRUE(langs.list().empty());
    // Even with nothing offered, the index read is 0; showing that index then fails.
    EXPECT_EQ(langs.ReadLanguageIndex("en_US"), 0);
    EXPECT_FALSE(langs.SetLanguage(0));
}

// The shipped files: both parse, Chinese comes first, and they have the same keys.
TEST(ShippedLanguages, ChineseFirstAndBothFilesHaveTheSameKeys) {
    const auto list = LoadLanguageList(defaultDataFolder() + "Language.config");
    // The config is read from defaultDataFolder and the texts from shippedDataFolder.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].file, "lan_cn.json");
    EXPECT_EQ(LanguageForLocale(list, "zh_CN.UTF-8"), 0);
    EXPECT_EQ(LanguageForLocale(list, "en_US.UTF-8"), 1);

    const auto chinese = LoadLanguageTexts(shippedDataFolder() + "lang/" + list[0].file);
    const auto english = LoadLanguageTexts(shippedDataFolder() + "lang/" + list[1].file);
    ASSERT_FALSE(chinese.empty());
    // The two checks run in both directions: every key is in both files, with a non-empty text.
    for (const auto& [key, text] : english) {
        EXPECT_TRUE(chinese.contains(key)) << key;
        EXPECT_FALSE(text.empty()) << key;
    }
    for (const auto& [key, text] : chinese) {
        EXPECT_TRUE(english.contains(key)) << key;
        EXPECT_FALSE(text.empty()) << key;
    }
    for (const char* key : {"message_text_5", "message_text_16", "message_text_22",
                            "message_text_25", "close_text", "kb_device_name_text"})
        EXPECT_TRUE(english.contains(key)) << key;
    // Both translations keep the "%d" that FormatCount fills in.
    EXPECT_NE(english.at("message_text_16").find("%d"), std::string::npos);
    EXPECT_NE(chinese.at("message_text_16").find("%d"), std::string::npos);
}

// Every text key a skin layout names (its "textkey" properties) has a text in every shipped
// language, so no control ever shows a bare key.
TEST(ShippedLanguages, EveryLayoutTextKeyIsTranslated) {
    const auto list = LoadLanguageList(defaultDataFolder() + "Language.config");
    ASSERT_FALSE(list.empty());
    // Captures the string value that follows a property named textkey, up to the next '<'.
    const std::regex textKey(R"(name="textkey">\s*<string>([^<]*)<)");
    int keys = 0;
    // Only .ui files anywhere under the skin folder are scanned.
    for (const auto& entry : fs::recursive_directory_iterator(shippedDataFolder() + "skin")) {
        if (entry.path().extension() != ".ui")
            continue;
        std::ifstream file(entry.path());
        const std::string layout{std::istreambuf_iterator<char>(file), {}};
        for (auto match = std::sregex_iterator(layout.begin(), layout.end(), textKey);
             match != std::sregex_iterator(); ++match) {
            const std::string key = (*match)[1];
            ++keys;
            for (const LanguageEntry& language : list) {
                EXPECT_TRUE(
                    LoadLanguageTexts(shippedDataFolder() + "lang/" + language.file).contains(key))
                    << entry.path().filename() << ": " << key << " missing in " << language.file;
            }
        }
    }
    // At least one key must be found, so the test cannot pass on an empty or moved skin folder.
    EXPECT_GT(keys, 0);
}

}  // namespace
}  // namespace qm::app
