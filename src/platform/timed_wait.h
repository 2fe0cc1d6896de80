// A thread's wait for a deadline on the clock, a change its owner signals, or its stop. On the
// real clock the wait times out at the deadline. On a simulated clock it lasts until the clock
// reaches the deadline, moved by the test: a waiting thread never moves the clock itself, and
// the test's settle() returns once every waiter has seen the new time and waits again.
//
// Made on the waiting thread while it runs (it joins the clock then), with the owner's lock and
// condition variable: the owner notifies the variable under that lock when something changed.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "platform/clock.h"

namespace qm {

class TimedWait final : public ClockWaiter {
public:
    TimedWait(Clock& clock, std::mutex& lock, std::condition_variable_any& changed)
        : m_Clock(clock), m_Lock(lock), m_Changed(changed) {
        m_Clock.join(*this);
    }
    ~TimedWait() override { m_Clock.leave(*this); }
    TimedWait(const TimedWait&) = delete;
    TimedWait& operator=(const TimedWait&) = delete;

    // With held locking the owner's lock: until done() holds, the stop, or the deadline.
    template <typename Done>
    void until(std::unique_lock<std::mutex>& held, const std::stop_token& stop,
               Clock::time_point deadline, Done done) {
        if (!m_Clock.simulated()) {
            m_Changed.wait_until(held, stop, deadline, done);
            return;
        }
        park(held, stop, [&](Clock::time_point now) { return done() || now >= deadline; });
    }
    // Until done() holds or the stop, however long.
    template <typename Done>
    void until(std::unique_lock<std::mutex>& held, const std::stop_token& stop, Done done) {
        if (!m_Clock.simulated()) {
            m_Changed.wait(held, stop, done);
            return;
        }
        park(held, stop, [&](Clock::time_point) { return done(); });
    }

    void clockMoved() override {
        { std::lock_guard lock(m_Lock); }
        m_Changed.notify_all();
    }

private:
    template <typename Go>
    void park(std::unique_lock<std::mutex>& held, const std::stop_token& stop, Go go) {
        m_Changed.wait(held, stop, [&] {
            const Clock::time_point now = m_Clock.now();
            const bool going = go(now);
            m_Clock.waiting(*this, going ? std::nullopt : std::optional<Clock::time_point>(now));
            return going;
        });
        m_Clock.waiting(*this, std::nullopt);
    }

    Clock& m_Clock;
    std::mutex& m_Lock;
    std::condition_variable_any& m_Changed;
};

}  // namespace qm
