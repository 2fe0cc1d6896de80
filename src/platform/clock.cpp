#include "platform/clock.h"

#include <thread>
#include <vector>

namespace qm {

void SteadyClock::sleepFor(duration d) {
    if (d.count() > 0)
        std::this_thread::sleep_for(d);
}

Clock::time_point FakeClock::now() const {
    std::lock_guard lock(m_Lock);
    return m_Now;
}

void FakeClock::advance(duration d) {
    {
        std::lock_guard lock(m_Lock);
        m_Now += d;
    }
    std::lock_guard waiters(m_WaitersLock);
    std::vector<ClockWaiter*> told;
    {
        std::lock_guard lock(m_ParkLock);
        for (const auto& [waiter, parkedAt] : m_ParkedAt)
            told.push_back(waiter);
    }
    for (ClockWaiter* waiter : told)
        waiter->clockMoved();
}

void FakeClock::join(ClockWaiter& waiter) {
    std::lock_guard waiters(m_WaitersLock);
    std::lock_guard lock(m_ParkLock);
    m_ParkedAt[&waiter] = std::nullopt;
}

void FakeClock::leave(ClockWaiter& waiter) {
    std::lock_guard waiters(m_WaitersLock);
    {
        std::lock_guard lock(m_ParkLock);
        m_ParkedAt.erase(&waiter);
    }
    m_Parked.notify_all();
}

void FakeClock::waiting(ClockWaiter& waiter, std::optional<time_point> seen) {
    {
        std::lock_guard lock(m_ParkLock);
        const auto it = m_ParkedAt.find(&waiter);
        if (it == m_ParkedAt.end())
            return;
        it->second = seen;
    }
    m_Parked.notify_all();
}

void FakeClock::settle() {
    // A bound in real time, so that a thread stuck elsewhere fails its test instead of hanging it.
    constexpr std::chrono::seconds kLimit{30};
    std::unique_lock lock(m_ParkLock);
    m_Parked.wait_for(lock, kLimit, [this] {
        const time_point current = now();
        for (const auto& [waiter, parkedAt] : m_ParkedAt)
            if (parkedAt != current)
                return false;
        return true;
    });
}

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace qm
