/*
 * Runs update checks and package downloads on background threads and reports back to a listener
 * through the UI dispatcher. A check thread queries the rows one by one, and a long-lived download
 * thread drains a queue that Download fills under m_Lock. Every report goes through post, which
 * captures a shared alive flag so that callbacks queued before Stop are dropped once Stop clears
 * it. m_Cancel is handed to each HTTP request so that Stop can interrupt one in flight.
 */
#include "update/update_workers.h"

#include <chrono>

#include "platform/local_time.h"
#include "platform/trace.h"
#include "update/update_time.h"

namespace qm::update {

UpdateWorkers::UpdateWorkers(Dispatcher& ui, UpdateListener& listener, UpdateService service,
                             std::string folder, std::string dateFile)
    : m_Ui(ui),
      m_Listener(listener),
      m_Service(std::move(service)),
      m_Folder(std::move(folder)),
      m_DateFile(std::move(dateFile)),
      m_Alive(std::make_shared<bool>(true)) {
    // The downloader starts at construction and waits on m_Wake until rows are queued or a stop is
    // requested.
    m_Downloader = std::jthread([this](std::stop_token stop) { downloadLoop(stop); });
}

UpdateWorkers::~UpdateWorkers() {
    Stop();
}

void UpdateWorkers::post(std::function<void(UpdateListener&)> call) {
    // The flag is captured as a shared_ptr, so a task that runs after this object is gone still
    // reads a live flag rather than freed memory.
    m_Ui.post([alive = m_Alive, listener = &m_Listener, call = std::move(call)] {
        if (*alive)
            call(*listener);
    });
}

void UpdateWorkers::StartCheck(std::vector<UpdateRecord> rows) {
    // Ignored while m_Check still holds a thread or after Stop has cleared the alive flag.
    if (m_Check.joinable() || !*m_Alive)
        return;
    m_Check = std::jthread(
        [this, rows = std::move(rows)](std::stop_token stop) { checkAll(stop, rows); });
}

void UpdateWorkers::checkAll(std::stop_token stop, std::vector<UpdateRecord> rows) {
    std::vector<RowCheck> checks;
    for (std::size_t i = 0; i < rows.size() && !stop.stop_requested(); ++i) {
        RowCheck check = CheckRow(rows[i], m_Service, &m_Cancel);
        // Each result is posted as soon as it arrives, so rows update one by one; the lambda's
        // copy stays valid after check is moved.
        post([i, check](UpdateListener& l) { l.OnRowChecked(static_cast<int>(i), check); });
        checks.push_back(std::move(check));
    }
    // A stopped check posts no summary.
    if (stop.stop_requested())
        return;
    const int status = SummaryStatus(checks);
    post([status](UpdateListener& l) { l.OnCheckDone(status); });
}

void UpdateWorkers::Download(const std::vector<std::pair<int, RowCheck>>& rows) {
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Queue.insert(m_Queue.end(), rows.begin(), rows.end());
    }
    m_Wake.notify_one();
}

void UpdateWorkers::downloadLoop(std::stop_token stop) {
    while (true) {
        std::pair<int, RowCheck> next;
        {
            std::unique_lock<std::mutex> hold(m_Lock);
            // Returns false when a stop is requested while the queue is empty, which ends the
            // thread.
            if (!m_Wake.wait(hold, stop, [this] { return !m_Queue.empty(); }))
                return;
            next = std::move(m_Queue.front());
            m_Queue.pop_front();
        }
        const int row = next.first;
        post([row](UpdateListener& l) { l.OnRowStatus(row, kRowDownloading); });
        int shown = -1;
        const PackageDownload download = DownloadPackage(
            next.second, m_Service, m_Folder,
            [this, row, &shown](double total, double received) {
                const int percent = ProgressPercent(total, received);
                // Posts only when the whole percent changes; while the total is unknown, every
                // callback is posted with the bytes received so far.
                if (percent == shown && total > 0)
                    return;
                shown = percent;
                post([=](UpdateListener& l) { l.OnRowProgress(row, percent, received); });
            },
            &m_Cancel);
        // After a stop, no result is posted and no date is stored.
        if (stop.stop_requested())
            return;
        if (download.ok)
            StoreLastCheckDate(m_DateFile, localTime(std::chrono::system_clock::now()));
        else
            tracef("update: %s: %s", next.second.record.listName.c_str(), download.error.c_str());
        post([row, download](UpdateListener& l) { l.OnRowDownloaded(row, download); });
        // OnDownloadsDone is posted only if the queue is empty after this row, so rows added in
        // the meantime defer it.
        bool empty;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            empty = m_Queue.empty();
        }
        if (empty)
            post([](UpdateListener& l) { l.OnDownloadsDone(); });
    }
}

void UpdateWorkers::Stop() {
    *m_Alive = false;
    m_Cancel = true;
    if (m_Check.joinable()) {
        m_Check.request_stop();
        m_Check.join();
    }
    if (m_Downloader.joinable()) {
        m_Downloader.request_stop();
        m_Downloader.join();
    }
}

}  // namespace qm::update
