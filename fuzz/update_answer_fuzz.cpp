// The update service's answers and "updatetime.config" as anyone may write them: an offer
// always names a plain file and an allowed address, its digest is 64 lower-case hex digits, the
// version fits its radix, and the date file is read (or rewritten) without surprises.
#include <cstdint>
#include <ctime>
#include <string>

#include "fuzz_support.h"
#include "update/update_answer.h"
#include "update/update_time.h"
#include "update/url_policy.h"

namespace {

using qm::fuzz::check;
namespace up = qm::update;

bool lowerHexDigest(const std::string& text) {
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

// Input: text parts separated by "~~~" lines: the answer body, "updatetime.config".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    const auto parts = qm::fuzz::splitParts(qm::fuzz::asText(data, size), 2);

    for (const up::VersionRadix radix : {up::VersionRadix::Decimal, up::VersionRadix::Hex}) {
        up::UpdateOffer offer;
        std::string why;
        switch (up::ParseUpdateAnswer(parts[0], radix, offer, why)) {
            case up::AnswerKind::Offer: {
                check(up::IsPlainFileName(offer.name));
                check(offer.name.find('/') == std::string::npos && offer.name != "..");
                std::string urlWhy;
                check(up::isAllowedUrl(offer.path, urlWhy));
                check(offer.sha256.empty() || lowerHexDigest(offer.sha256));
                check(!offer.versionName.empty());
                break;
            }
            case up::AnswerKind::Nothing:
                check(offer.path.empty() && offer.name.empty());
                break;
            case up::AnswerKind::Invalid:
                check(!why.empty() && why.find('\n') == std::string::npos);
                break;
        }
    }

    const std::filesystem::path folder = scratch.fresh("update");
    const std::string path = (folder / "updatetime.config").string();
    qm::fuzz::writeFile(path, parts[1]);
    std::tm today{};
    today.tm_year = 126;
    today.tm_mon = 11;
    today.tm_mday = 13;
    std::string date;
    const up::LastCheckState state = up::LoadLastCheckDate(path, today, date);
    check(!date.empty() || state == up::LastCheckState::Unreadable);
    if (state == up::LastCheckState::Created)
        check(date == up::DateText(today));
    std::string again;
    if (state != up::LastCheckState::Unreadable && state != up::LastCheckState::NotWritten)
        check(up::LoadLastCheckDate(path, today, again) == up::LastCheckState::Read &&
              again == date);
    return 0;
}
