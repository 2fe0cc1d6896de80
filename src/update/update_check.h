// The update check: one query per row of the update table, the rows' and the window's states,
// and the download of what a row offers. Blocking; run on a worker thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "update/http_client.h"
#include "update/update_answer.h"
#include "update/update_service.h"
#include "update/update_table.h"

namespace qm::update {

// A row's state, as the settings window numbers it.
enum RowStatus : int {
    kRowNoUpdate = 0,     // "LessUpdateText"
    kRowUpdatable = 1,    // "NeedUpdateText"
    kRowUpdatable2 = 2,   // "NeedUpdateText"
    kRowWaiting = 3,      // "DownloadWaitText"
    kRowDownloading = 4,  // "DownloadIngText"
    kRowDownloaded = 5,   // "DownloadOkText"
    kRowInstalling = 6,   // "UpdateIngText"
    kRowUpToDate = 7,     // "UpdateOkText"
    kRowFailed = 8,       // "UpdateFailText"
};

// The window's state.
enum WindowStatus : int {
    kWindowAsking = 0,    // "GetUpdateInfoText"
    kWindowUpdates = 1,   // "HaveUpdateInfoText"
    kWindowNoAnswer = 2,  // "NoUpdateInfoText"
    kWindowBusy = 3,      // "ISUpdateINGText"
    kWindowLatest = 4,    // "UpdateIsLastText" + the last check date
};

const char* RowStatusKey(int status);
const char* WindowStatusKey(int status);
// Plain English words for the command line ("updatable", "up to date", ...).
const char* RowStatusWords(int status);

// How a row's query went.
enum class RowAnswer {
    NoLink,   // the service could not be reached
    Refused,  // a non-2xx status, a refused certificate or address, an answer too big or invalid
    Nothing,  // answered: nothing on offer
    Offer,    // answered with a package
};

struct RowCheck {
    UpdateRecord record;
    RowAnswer answer = RowAnswer::NoLink;
    std::string error;  // for NoLink and Refused: one line
    UpdateOffer offer;
    int status = kRowUpToDate;

    bool answered() const { return answer == RowAnswer::Nothing || answer == RowAnswer::Offer; }
    std::string installedText() const { return InstalledVersionText(record); }
    // "V" + the offered version name, empty without an offer.
    std::string offeredText() const;
};

// Asks the service about one row (POST app_key and version to UpdatesUrl) and sets the row's
// status: 1 when the offered version is greater than the installed one, else 7.
RowCheck CheckRow(const UpdateRecord& record, const UpdateService& service,
                  const std::atomic<bool>* cancel = nullptr);

// The window's state after a check: 1 when a row can be updated, else 2 when no row was
// answered, else 4.
int SummaryStatus(const std::vector<RowCheck>& rows);

struct PackageDownload {
    bool ok = false;
    std::string path;  // where the package was saved
    std::string sha256;
    bool checksumOffered = false;  // the service gave a digest and the package matched it
    std::uint64_t bytes = 0;
    std::string error;
    bool cancelled = false;
};

// Downloads a row's offered package into folder (created when missing) under the offer's name.
// progress as DownloadToFile's.
PackageDownload DownloadPackage(const RowCheck& row, const UpdateService& service,
                                const std::string& folder, const DownloadProgress& progress,
                                const std::atomic<bool>* cancel = nullptr);

// done × 100 ÷ total, within 0..100; 0 while the total is unknown.
int ProgressPercent(double total, double done);

}  // namespace qm::update
