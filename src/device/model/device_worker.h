// One thread per device object that runs every exchange with its peripheral, in the order queued,
// so that a peripheral that stops answering stalls its own worker and never the UI thread.
// The UI thread queues a job (the exchange) with a finish step; the finish step runs back on the
// UI thread with the exchange's result and gives the ticket its result.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/model/work_ticket.h"
#include "platform/dispatcher.h"

namespace qm {

// Thread: jobs run on the worker thread (the program). Inline: a job runs at once on the thread
// that queues it and only its finish step is posted, for tests that drive every step from one
// thread.
enum class DeviceWorkMode { Thread, Inline };

class DeviceWorker {
public:
    using Exchange = std::function<int()>;
    using Finish = std::function<int(int exchangeResult)>;

    DeviceWorker(Dispatcher& dispatcher, std::string name, DeviceWorkMode mode);
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    // Queues exchange; finish (may be empty) runs on the UI thread with its result. A job queued
    // with a non-empty key replaces a job of that key still waiting: the waiting one never runs
    // and its ticket completes with the newer job's result.
    WorkTicket queue(std::string key, Exchange exchange, Finish finish = {});
    // Drops every waiting job: it never runs and its ticket completes with 0 on the UI thread.
    void cancelWaiting();
    // cancelWaiting, then waits for the running job to leave and joins the thread. The next
    // queue starts it again.
    void stop();
    // For the owner's destruction: cancels what is waiting and joins the thread; tickets still
    // open complete with 0 and no finish step or callback of this worker runs any more.
    void close();

    const std::string& name() const { return m_Name; }

private:
    struct Job {
        std::string key;
        Exchange exchange;
        Finish finish;
        std::vector<WorkTicket> tickets;
    };
    void run(std::stop_token stop);
    void finishJob(Job job, int result, bool cancelled);

    Dispatcher& m_Dispatcher;
    std::string m_Name;
    DeviceWorkMode m_Mode;
    std::mutex m_Lock;
    std::condition_variable_any m_Wake;
    std::deque<Job> m_Jobs;
    std::jthread m_Thread;
    // False once the worker is destroyed: finish steps posted before then are dropped.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm
