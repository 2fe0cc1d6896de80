// The settings window's update workers: the check thread asks the service about every row, the
// download thread saves the packages the user confirmed. What they find reaches the UI thread
// through the dispatcher; stopping cancels a transfer in progress and joins both threads.
// Nothing downloaded is ever run: the window offers the saved package to the user.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/dispatcher.h"
#include "update/update_check.h"

namespace qm::update {

// Called on the UI thread.
class UpdateListener {
public:
    virtual ~UpdateListener() = default;
    virtual void OnRowChecked(int row, const RowCheck& check) = 0;
    // Every row was asked; windowStatus as SummaryStatus.
    virtual void OnCheckDone(int windowStatus) = 0;
    virtual void OnRowStatus(int row, int status) = 0;
    // A download's progress in percent (0 while its length is unknown) and bytes received.
    virtual void OnRowProgress(int row, int percent, double received) = 0;
    // A download ended: saved (status 5) or refused (status 8, with why in download.error).
    virtual void OnRowDownloaded(int row, const PackageDownload& download) = 0;
    // The queue is empty again.
    virtual void OnDownloadsDone() = 0;
};

class UpdateWorkers {
public:
    // ui and listener must outlive the workers (Stop, or the destructor, ends every call).
    UpdateWorkers(Dispatcher& ui, UpdateListener& listener, UpdateService service,
                  std::string folder, std::string dateFile);
    ~UpdateWorkers();
    UpdateWorkers(const UpdateWorkers&) = delete;
    UpdateWorkers& operator=(const UpdateWorkers&) = delete;

    // Starts the check of rows (one at a time). Call once.
    void StartCheck(std::vector<UpdateRecord> rows);
    // Queues downloads of checked rows (their index and check) for the download thread.
    void Download(const std::vector<std::pair<int, RowCheck>>& rows);
    // UI thread: cancels the transfer in progress, joins both threads; no listener call follows.
    void Stop();

private:
    void post(std::function<void(UpdateListener&)> call);
    void checkAll(std::stop_token stop, std::vector<UpdateRecord> rows);
    void downloadLoop(std::stop_token stop);

    Dispatcher& m_Ui;
    UpdateListener& m_Listener;
    const UpdateService m_Service;
    const std::string m_Folder;
    const std::string m_DateFile;
    // Read and cleared on the UI thread only: posted calls that arrive after Stop are dropped.
    std::shared_ptr<bool> m_Alive;
    std::atomic<bool> m_Cancel{false};

    std::mutex m_Lock;
    std::condition_variable_any m_Wake;
    std::deque<std::pair<int, RowCheck>> m_Queue;

    std::jthread m_Check;
    std::jthread m_Downloader;
};

}  // namespace qm::update
