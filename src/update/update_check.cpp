/*
 * Runs the query for each row, maps each outcome to row and window states, and downloads an
 * offered package. CheckRow posts the row's query and turns the HTTP outcome and the
 * ParseUpdateAnswer result into a RowAnswer and a status. SummaryStatus folds a list of such
 * checks into one window state. DownloadPackage takes a row whose answer is Offer and saves its
 * package into a folder. The key and word tables are indexed by the RowStatus and WindowStatus
 * numbers, so their order must match those enums.
 */
#include "update/update_check.h"

#include <algorithm>

#include "platform/paths.h"
#include "platform/trace.h"

namespace qm::update {
namespace {

// Packages are capped far above any firmware or installer of ours.
constexpr std::uint64_t kMaxPackageBytes = 1ULL << 30;

// Both row tables need nine entries in RowStatus order; indexes 1 and 2 share the same text.
constexpr const char* kRowKeys[] = {"LessUpdateText",   "NeedUpdateText",  "NeedUpdateText",
                                    "DownloadWaitText", "DownloadIngText", "DownloadOkText",
                                    "UpdateIngText",    "UpdateOkText",    "UpdateFailText"};
constexpr const char* kRowWords[] = {"no update",  "updatable",   "updatable",
                                     "waiting",    "downloading", "downloaded",
                                     "installing", "up to date",  "failed"};
constexpr const char* kWindowKeys[] = {"GetUpdateInfoText", "HaveUpdateInfoText",
                                       "NoUpdateInfoText", "ISUpdateINGText", "UpdateIsLastText"};

}  // namespace

const char* RowStatusKey(int status) {
    // A status out of range gives an empty string instead of reading past the table.
    return status >= 0 && status <= 8 ? kRowKeys[status] : "";
}

const char* RowStatusWords(int status) {
    return status >= 0 && status <= 8 ? kRowWords[status] : "";
}

const char* WindowStatusKey(int status) {
    return status >= 0 && status <= 4 ? kWindowKeys[status] : "";
}

std::string RowCheck::offeredText() const {
    // For example, versionName "1.2.0" gives "V1.2.0".
    return answer == RowAnswer::Offer ? "V" + offer.versionName : std::string();
}

RowCheck CheckRow(const UpdateRecord& record, const UpdateService& service,
                  const std::atomic<bool>* cancel) {
    RowCheck check;
    check.record = record;
    HttpOptions options;
    options.caFile = service.caFile;
    options.cancel = cancel;
    const HttpResult answer =
        HttpRequest("POST", UpdatesUrl(service), UpdateQueryBody(record), options);
    // On a transport failure the answer is NoLink when the service could not be reached and
    // Refused otherwise; the client's error is kept and traced.
    if (answer.outcome != HttpOutcome::Ok) {
        check.answer =
            answer.outcome == HttpOutcome::NoLink ? RowAnswer::NoLink : RowAnswer::Refused;
        check.error = answer.error;
        tracef("update: %s: %s", record.listName.c_str(), answer.error.c_str());
        return check;
    }
    std::string why;
    switch (ParseUpdateAnswer(answer.body, record.radix(), check.offer, why)) {
        case AnswerKind::Nothing:
            check.answer = RowAnswer::Nothing;
            break;
        case AnswerKind::Offer:
            check.answer = RowAnswer::Offer;
            // The status stays at its default kRowUpToDate unless the offer is strictly newer, so
            // an equal or older version counts as up to date. For example, installed 10203 and
            // offered 10300 give kRowUpdatable.
            if (check.offer.version > record.installed)
                check.status = kRowUpdatable;
            break;
        case AnswerKind::Invalid:
            check.answer = RowAnswer::Refused;
            // The error names the query address before the parser's reason.
            check.error = "no valid answer from " + UpdatesUrl(service) + ": " + why;
            break;
    }
    return check;
}

int SummaryStatus(const std::vector<RowCheck>& rows) {
    bool answered = false;
    for (const RowCheck& row : rows) {
        // Any row in another state, such as updatable, downloading or failed, makes the window
        // show updates at once.
        if (row.status != kRowNoUpdate && row.status != kRowUpToDate)
            return kWindowUpdates;
        answered = answered || row.answered();
    }
    // Latest only when at least one row was answered; rows that all failed, or an empty list, give
    // NoAnswer.
    return answered ? kWindowLatest : kWindowNoAnswer;
}

PackageDownload DownloadPackage(const RowCheck& row, const UpdateService& service,
                                const std::string& folder, const DownloadProgress& progress,
                                const std::atomic<bool>* cancel) {
    PackageDownload result;
    if (row.answer != RowAnswer::Offer) {
        result.error = row.record.listName + ": no package on offer";
        return result;
    }
    // Checked again here: whatever holds the offer, nothing leaves the folder.
    if (!IsPlainFileName(row.offer.name)) {
        result.error = "the package name is not a plain file name";
        return result;
    }
    if (!makeDirs(folder)) {
        result.error = "cannot create " + folder;
        return result;
    }
    std::string base = folder;
    // Adds a separator so the offer's name is joined as a file inside folder.
    if (base.back() != '/')
        base += '/';
    result.path = base + row.offer.name;
    HttpOptions options;
    options.caFile = service.caFile;
    options.cancel = cancel;
    // Passes the 1 GiB cap (1 << 30 bytes) to the download.
    options.maxBody = kMaxPackageBytes;
    const DownloadResult download =
        DownloadToFile(row.offer.path, result.path, row.offer.sha256, progress, options);
    // The byte count and the cancellation flag are copied even on failure, so a caller can report
    // a partial download.
    result.bytes = download.received;
    result.cancelled = download.cancelled;
    if (download.outcome != HttpOutcome::Ok) {
        result.error = download.error;
        return result;
    }
    result.ok = true;
    result.sha256 = download.sha256;
    // Set only on success; sha256 is then the digest that DownloadToFile reported.
    result.checksumOffered = !row.offer.sha256.empty();
    return result;
}

int ProgressPercent(double total, double done) {
    // Written as negations so that a NaN total or done also yields 0. For example, total 200 and
    // done 50 give 25, and done 300 is capped at 100.
    if (!(total > 0) || !(done >= 0))
        return 0;
    return static_cast<int>(std::min(100.0, done * 100.0 / total));
}

}  // namespace qm::update
