/*
 * push appends under the lock and wakes waiters; pop loops under the same lock, checking abort,
 * then failure, then whether the front report is ready, and waits in a way chosen by the clock
 * kind. abort and fail set their flags under the lock and wake every waiter, so a blocked pop sees
 * them on its next pass.
 */
#include "emulator/report_queue.h"

#include <algorithm>
#include <chrono>

namespace qm::emu {

ReportQueue::ReportQueue(Clock& clock) : m_Clock(clock), m_VirtualTime(clock.simulated()) {}

void ReportQueue::push(std::vector<std::uint8_t> report, Clock::time_point readyAt) {
    {
        std::lock_guard lock(m_Lock);
        // A full queue drops its oldest report and counts it, never the new one.
        if (m_Reports.size() == kCapacity) {
            m_Reports.pop_front();
            ++m_Dropped;
        }
        m_Reports.push_back({std::move(report), readyAt});
    }
    m_Wake.notify_all();
}

hid::IoStatus ReportQueue::pop(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got) {
    got = 0;
    std::unique_lock lock(m_Lock);
    const bool timed = timeoutMs >= 0;
    // The deadline is computed even for a negative timeout, but then it is never consulted because
    // timed is false.
    const Clock::time_point deadline = m_Clock.now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_Aborted)
            return hid::IoStatus::Aborted;
        if (m_Failed)
            return hid::IoStatus::Failed;
        const Clock::time_point now = m_Clock.now();
        if (!m_Reports.empty()) {
            Pending& front = m_Reports.front();
            // Only the front is checked, so reports keep push order even when a later one is ready
            // first.
            if (front.readyAt <= now) {
                // got is capped at the buffer size; bytes beyond it are discarded.
                got = std::min(buffer.size(), front.bytes.size());
                std::copy_n(front.bytes.begin(), got, buffer.begin());
                m_Reports.pop_front();
                return hid::IoStatus::Ok;
            }
            // The answer is still on its way back.
            const bool late = timed && front.readyAt > deadline;
            // Sleeps until the front is ready or the deadline, whichever is first, with the lock
            // released so pushes and aborts proceed. Example: a 10 ms timeout with the front ready
            // in 25 ms sleeps 10 ms and returns Timeout.
            const Clock::duration wait = (late ? deadline : front.readyAt) - now;
            lock.unlock();
            m_Clock.sleepFor(wait);
            lock.lock();
            // An abort or failure during the sleep suppresses the timeout, so the next pass
            // returns that status instead.
            if (late && m_Clock.now() >= deadline && !m_Aborted && !m_Failed)
                return hid::IoStatus::Timeout;
            continue;
        }
        if (timed && now >= deadline)
            return hid::IoStatus::Timeout;
        if (!timed) {
            m_Wake.wait(lock);
        } else if (m_VirtualTime) {
            lock.unlock();
            m_Clock.sleepFor(deadline - now);
            lock.lock();
        } else {
            m_Wake.wait_for(lock, deadline - now);
        }
    }
}

void ReportQueue::abort() {
    {
        std::lock_guard lock(m_Lock);
        m_Aborted = true;
    }
    m_Wake.notify_all();
}

bool ReportQueue::aborted() const {
    std::lock_guard lock(m_Lock);
    return m_Aborted;
}

void ReportQueue::fail() {
    {
        std::lock_guard lock(m_Lock);
        m_Failed = true;
    }
    m_Wake.notify_all();
}

std::uint64_t ReportQueue::dropped() const {
    std::lock_guard lock(m_Lock);
    return m_Dropped;
}

}  // namespace qm::emu
