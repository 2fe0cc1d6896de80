/*
 * Runs a device's exchanges one at a time, on a thread started at the first queued job, or at once
 * in Inline mode. Each result is posted to the dispatcher, where the job's finish callback runs
 * and its tickets complete with the finish value. Queuing a job whose non-empty key matches a
 * waiting job replaces that job, and the new job inherits its tickets. The flag behind m_Alive
 * reaches posted callbacks only through weak pointers. Once close clears it, results still waiting
 * in the dispatcher abandon their tickets instead of running finish.
 */
#include "device/model/device_worker.h"

#include <algorithm>

#include "platform/trace.h"

namespace qm {

DeviceWorker::DeviceWorker(Dispatcher& dispatcher, std::string name, DeviceWorkMode mode)
    : m_Dispatcher(dispatcher), m_Name(std::move(name)), m_Mode(mode) {}

DeviceWorker::~DeviceWorker() {
    close();
}

void DeviceWorker::close() {
    *m_Alive = false;
    std::deque<Job> dropped;
    {
        std::lock_guard guard(m_Lock);
        dropped.swap(m_Jobs);
    }
    if (m_Thread.joinable()) {
        // The stop request wakes the waiting thread. The join still waits for an exchange in
        // flight.
        m_Thread.request_stop();
        m_Thread.join();
        m_Thread = std::jthread();
    }
    for (Job& job : dropped)
        for (WorkTicket& ticket : job.tickets)
            ticket.abandon();
}

WorkTicket DeviceWorker::queue(std::string key, Exchange exchange, Finish finish) {
    WorkTicket ticket = WorkTicket::pending();
    Job job{std::move(key), std::move(exchange), std::move(finish), {ticket}};
    // The exchange runs on the caller's thread, but finish still arrives later through the
    // dispatcher.
    if (m_Mode == DeviceWorkMode::Inline) {
        const int result = job.exchange ? job.exchange() : 0;
        finishJob(std::move(job), result, false);
        return ticket;
    }
    {
        std::lock_guard guard(m_Lock);
        // A waiting job A with key "x" and ticket t1, then a new job B with key "x" and ticket t2,
        // leaves one job B at the back of the queue holding t1 and t2.
        if (!job.key.empty()) {
            auto waiting = std::find_if(m_Jobs.begin(), m_Jobs.end(),
                                        [&](const Job& other) { return other.key == job.key; });
            if (waiting != m_Jobs.end()) {
                job.tickets.insert(job.tickets.begin(), waiting->tickets.begin(),
                                   waiting->tickets.end());
                m_Jobs.erase(waiting);
            }
        }
        m_Jobs.push_back(std::move(job));
        if (!m_Thread.joinable())
            m_Thread = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    m_Wake.notify_one();
    return ticket;
}

// Waiting jobs finish as cancelled: their finish callbacks are skipped and their tickets complete
// with 0.
void DeviceWorker::cancelWaiting() {
    std::deque<Job> dropped;
    {
        std::lock_guard guard(m_Lock);
        dropped.swap(m_Jobs);
    }
    for (Job& job : dropped)
        finishJob(std::move(job), 0, true);
}

void DeviceWorker::stop() {
    cancelWaiting();
    if (m_Thread.joinable()) {
        m_Thread.request_stop();
        m_Thread.join();
        m_Thread = std::jthread();
    }
}

void DeviceWorker::run(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(m_Lock);
            // Returns false only when a stop is requested while the queue is empty, so jobs
            // already queued are run before the thread ends.
            if (!m_Wake.wait(guard, stop, [this] { return !m_Jobs.empty(); }))
                break;
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
        }
        // The exchange runs outside the lock, so new jobs can be queued while it runs.
        const int result = job.exchange ? job.exchange() : 0;
        finishJob(std::move(job), result, false);
    }
    tracef("%s: worker stopped", m_Name.c_str());
}

void DeviceWorker::finishJob(Job job, int result, bool cancelled) {
    std::weak_ptr<bool> alive = m_Alive;
    auto shared = std::make_shared<Job>(std::move(job));
    m_Dispatcher.post([alive, shared, result, cancelled] {
        const auto a = alive.lock();
        if (!a || !*a) {
            for (WorkTicket& ticket : shared->tickets)
                ticket.abandon();
            return;
        }
        // A cancelled job, or one without finish, completes its tickets with the raw result.
        const int final = !cancelled && shared->finish ? shared->finish(result) : result;
        for (WorkTicket& ticket : shared->tickets)
            ticket.complete(final);
    });
}

}  // namespace qm
