// quillmark-cli update check | update download [ROW...]: asks the update service about the program
// and the peripherals' firmware, and saves what it offers under UpdateData/ with its checksum
// verified. Nothing downloaded is ever run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "commands.h"
#include "platform/local_time.h"
#include "update/update_check.h"
#include "update/update_time.h"

namespace qm::cli {
namespace {

namespace up = qm::update;

struct UpdateOptions {
    std::vector<std::string> rows;
};

// NoLink and Refused get fixed words; every other answer uses the words for the row's status.
std::string stateText(const up::RowCheck& row) {
    switch (row.answer) {
        case up::RowAnswer::NoLink:
            return "no connection";
        case up::RowAnswer::Refused:
            return "no valid answer";
        default:
            return up::RowStatusWords(row.status);
    }
}

// package appears only for an Offer, sha256 only when the offer carries one, and error only when
// it is non-empty.
Json::Value rowJson(const up::RowCheck& row) {
    Json::Value out;
    out["row"] = up::RowName(row.record);
    out["name"] = row.record.name;
    out["appKey"] = row.record.appKey;
    out["installed"] = row.installedText();
    out["offered"] = row.offeredText();
    out["state"] = stateText(row);
    out["status"] = row.status;
    out["answered"] = row.answered();
    if (!row.error.empty())
        out["error"] = row.error;
    if (row.answer == up::RowAnswer::Offer) {
        out["package"]["name"] = row.offer.name;
        out["package"]["path"] = row.offer.path;
        if (!row.offer.sha256.empty())
            out["package"]["sha256"] = row.offer.sha256;
    }
    return out;
}

// There is one check per record, in UpdateTable() order, so runDownload's indices from
// FindUpdateRow select the matching check.
std::vector<up::RowCheck> checkAll(const up::UpdateService& service) {
    std::vector<up::RowCheck> checks;
    for (const up::UpdateRecord& record : up::UpdateTable())
        checks.push_back(up::CheckRow(record, service));
    return checks;
}

// One line on stderr per distinct failure of the given rows (all rows when none is given);
// true when there was any.
bool reportFailures(const std::vector<up::RowCheck>& checks, const up::UpdateService& service,
                    const std::set<std::size_t>& only) {
    bool anyAnswered = false;
    bool anyFailed = false;
    std::set<std::string> printed;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        anyAnswered = anyAnswered || checks[i].answered();
        if (!only.empty() && only.count(i) == 0)
            continue;
        if (checks[i].answer == up::RowAnswer::NoLink) {
            anyFailed = true;
        } else if (checks[i].answer == up::RowAnswer::Refused) {
            anyFailed = true;
            if (printed.insert(checks[i].error).second)
                printError(checks[i].error);
        }
    }
    const bool noLink = std::any_of(checks.begin(), checks.end(), [&](const up::RowCheck& row) {
        return row.answer == up::RowAnswer::NoLink;
    });
    if (noLink && !anyAnswered && printed.empty())
        printError("the update service at " + up::UpdatesUrl(service) + " could not be reached");
    else if (noLink && anyFailed) {
        for (const up::RowCheck& row : checks) {
            if (row.answer == up::RowAnswer::NoLink && printed.insert(row.error).second)
                printError(row.error);
        }
    }
    return anyFailed;
}

// The table or JSON is printed even when rows failed; failure shows only in the exit code 1.
int runCheck(Context& context) {
    const up::UpdateService service = up::ServiceFromEnvironment();
    const std::vector<up::RowCheck> checks = checkAll(service);
    const bool failed = reportFailures(checks, service, {});
    if (context.json) {
        Json::Value out;
        out["service"] = up::UpdatesUrl(service);
        out["status"] = up::WindowStatusKey(up::SummaryStatus(checks));
        out["rows"] = Json::Value(Json::arrayValue);
        for (const up::RowCheck& row : checks)
            out["rows"].append(rowJson(row));
        printJson(out);
    } else {
        // The header uses the same widths as the rows, so the columns line up.
        printOut("%-9s %-10s %-10s %s\n", "row", "installed", "offered", "state");
        for (const up::RowCheck& row : checks) {
            const std::string offered = row.offeredText();
            printOut("%-9s %-10s %-10s %s\n", up::RowName(row.record).c_str(),
                     row.installedText().c_str(), offered.empty() ? "-" : offered.c_str(),
                     stateText(row).c_str());
        }
    }
    return failed ? 1 : 0;
}

// Progress on a terminal: one line rewritten in place.
class ProgressLine {
public:
    // When shown is false, every call does nothing and nothing is drawn.
    ProgressLine(std::string row, bool shown) : m_Row(std::move(row)), m_Shown(shown) {}
    // A newline is written only if something was drawn, so later output starts on a fresh line.
    ~ProgressLine() {
        if (m_Drawn)
            std::fprintf(stderr, "\n");
    }
    void operator()(double total, double received) {
        if (!m_Shown)
            return;
        const int percent = up::ProgressPercent(total, received);
        const auto now = std::chrono::steady_clock::now();
        // The first call always draws. After that, the line is redrawn when the percentage changes
        // or 200 ms have passed since the last draw.
        if (m_Drawn && percent == m_Percent && now - m_Last < std::chrono::milliseconds(200))
            return;
        m_Percent = percent;
        m_Last = now;
        m_Drawn = true;
        // When the total size is unknown (0 or less), only the received byte count is shown.
        if (total > 0)
            std::fprintf(stderr, "\r%s: %3d%% (%.0f of %.0f bytes)", m_Row.c_str(), percent,
                         received, total);
        else
            std::fprintf(stderr, "\r%s: %.0f bytes", m_Row.c_str(), received);
        std::fflush(stderr);
    }

private:
    std::string m_Row;
    bool m_Shown;
    bool m_Drawn = false;
    int m_Percent = -1;
    std::chrono::steady_clock::time_point m_Last;
};

// Named rows are resolved before any network request, and an unknown name ends the command at
// once. Each selected updatable row is downloaded in turn, and one failure does not stop the
// others.
int runDownload(Context& context, const UpdateOptions& options) {
    const up::UpdateService service = up::ServiceFromEnvironment();
    const std::vector<up::UpdateRecord> table = up::UpdateTable();
    std::set<std::size_t> chosen;
    for (const std::string& name : options.rows) {
        const int row = up::FindUpdateRow(table, name);
        if (row < 0) {
            printError("no update row \"" + name + "\" (rows: app, keyboard, mouse, mousepad)");
            return 1;
        }
        chosen.insert(static_cast<std::size_t>(row));
    }
    const std::vector<up::RowCheck> checks = checkAll(service);
    bool failed = reportFailures(checks, service, chosen);

    Json::Value saved(Json::arrayValue);
    // Progress is shown only in text mode, when stderr is a terminal, and outside the app.
    const bool showProgress =
        !context.json && isatty(STDERR_FILENO) == 1 && context.host == nullptr;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const up::RowCheck& row = checks[i];
        const std::string name = up::RowName(row.record);
        // When no rows were named, every row is considered.
        if (!chosen.empty() && chosen.count(i) == 0)
            continue;
        // A named row that answered but has nothing newer counts as a failure. A named row that
        // did not answer was already reported by reportFailures, and rows that were not named are
        // skipped silently.
        if (row.status != up::kRowUpdatable) {
            if (chosen.count(i) != 0 && row.answered()) {
                printError(name + ": nothing newer on offer");
                failed = true;
            }
            continue;
        }
        up::PackageDownload download;
        {
            // The inner scope ends ProgressLine, and its closing newline, before the result or
            // error line is printed.
            ProgressLine progress(name, showProgress);
            download = up::DownloadPackage(
                row, service, up::UpdateDataFolder(),
                [&progress](double total, double received) { progress(total, received); });
        }
        if (!download.ok) {
            printError(name + ": " + download.error);
            failed = true;
            continue;
        }
        // The last check date is stored only after a successful download.
        up::StoreLastCheckDate(up::UpdateTimePath(), localTime(std::chrono::system_clock::now()));
        Json::Value entry;
        entry["row"] = name;
        entry["path"] = download.path;
        entry["bytes"] = static_cast<Json::UInt64>(download.bytes);
        entry["sha256"] = download.sha256;
        // The field is set from whether the service offered a checksum.
        entry["checksumVerified"] = download.checksumOffered;
        saved.append(entry);
        if (!context.json) {
            printOut("%s: saved %s (%llu bytes)\n", name.c_str(), download.path.c_str(),
                     static_cast<unsigned long long>(download.bytes));
            printOut("%s: sha256 %s %s\n", name.c_str(), download.sha256.c_str(),
                     download.checksumOffered ? "(verified)"
                                              : "(not verified: the service gave no checksum)");
        }
    }
    if (context.json) {
        Json::Value out;
        out["saved"] = saved;
        printJson(out);
    } else if (saved.empty() && !failed) {
        printOut("nothing to download: no newer version on offer\n");
    }
    return failed ? 1 : 0;
}

}  // namespace

// check stores runCheck in chosen directly, since it needs no options.
void addUpdateCommand(CLI::App& app, Command& chosen) {
    CLI::App* update = app.add_subcommand(
        "update", "Ask the update service for newer software and firmware; save what it offers");
    update->require_subcommand(1);
    update->add_subcommand("check", "One line per row: installed and offered version, state")
        ->callback([&chosen] { chosen = runCheck; });
    // The options are shared between the ROW binding and the chosen closure, so they outlive this
    // function.
    auto options = std::make_shared<UpdateOptions>();
    CLI::App* download = update->add_subcommand(
        "download",
        "Ask again, then save the offered packages in $XDG_DATA_HOME/Quillmark/UpdateData/ "
        "(never run)");
    download->add_option("ROW", options->rows,
                         "Rows to download (app, keyboard, mouse, mousepad); default: every "
                         "row with a newer version");
    download->callback([&chosen, options] {
        chosen = [options](Context& c) { return runDownload(c, *options); };
    });
}

}  // namespace qm::cli
