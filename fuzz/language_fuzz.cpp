// "Language.config" and the language files as anyone may have edited them, with any locale: the
// list keeps only entries that name a plain file, every index the program picks lies within the
// list, switching never leaves a language without texts, and a text shown with a count is the
// text with its first "%d" replaced, whatever else it holds.
#include <cstdint>
#include <string>

#include "app/languages.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using qm::fuzz::check;

bool plainFileName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos;
}

}  // namespace

// Input: text parts separated by "~~~" lines: "Language.config", the language files "lan_cn.json"
// and "lan_en.json", and a locale.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    const auto parts = qm::fuzz::splitParts(qm::fuzz::asText(data, size), 4);
    const fs::path folder = scratch.fresh("lang");
    const std::string config = (folder / "Language.config").string();
    qm::fuzz::writeFile(config, parts[0]);
    qm::fuzz::writeFile(folder / "lan_cn.json", parts[1]);
    qm::fuzz::writeFile(folder / "lan_en.json", parts[2]);
    const std::string locale(parts[3]);

    const auto list = qm::app::LoadLanguageList(config);
    for (const qm::app::LanguageEntry& entry : list)
        check(plainFileName(entry.file));
    const int count = static_cast<int>(list.size());
    const int byLocale = qm::app::LanguageForLocale(list, locale);
    check(byLocale >= -1 && byLocale < count);
    const int fallback = qm::app::DefaultLanguageIndex(list, locale);
    check(fallback >= 0 && (count == 0 || fallback < count));

    // No settings file: the locale alone picks.
    qm::app::Languages languages(config, folder.string() + "/", std::string());
    const int started = languages.Start(locale);
    check(started >= -1 && started < count);
    const auto texts = qm::app::LoadLanguageTexts((folder / "lan_en.json").string());
    for (int i = -1; i <= count && i < 8; ++i) {
        const int before = languages.current();
        const bool switched = languages.SetLanguage(i);
        check(switched ? languages.current() == i : languages.current() == before);
        for (const auto& [key, text] : texts) {
            const std::string shown = languages.TranslateKey(key);
            const std::string counted = qm::app::FormatCount(shown, -1234567890123LL);
            const std::size_t at = shown.find("%d");
            check(at == std::string::npos
                      ? counted == shown
                      : counted == shown.substr(0, at) + "-1234567890123" + shown.substr(at + 2));
        }
    }
    return 0;
}
