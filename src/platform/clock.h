// The one monotonic clock behind every time-based behaviour. Tests inject a FakeClock so that
// time-outs, pauses and effects run without waiting on real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace qm {

// A thread that waits for times on a clock (a TimedWait): a simulated clock tells it whenever
// its time moved, so that it looks at its deadline again.
class ClockWaiter {
public:
    virtual ~ClockWaiter() = default;
    virtual void clockMoved() = 0;
};

class Clock {
public:
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;
    // Blocks the caller for d (a fake clock advances its time instead).
    virtual void sleepFor(duration d) = 0;
    // True when time moves only through sleepFor and the test: a wait for a deadline on this
    // clock must sleep on it, since no real time brings the deadline closer.
    virtual bool simulated() const { return false; }

    // The waiting threads of a simulated clock: a waiter joins while its thread runs and tells
    // whether it waits now, having seen the time seen, or runs (none). The real clock needs none
    // of it.
    virtual void join(ClockWaiter& waiter) { (void)waiter; }
    virtual void leave(ClockWaiter& waiter) { (void)waiter; }
    virtual void waiting(ClockWaiter& waiter, std::optional<time_point> seen) {
        (void)waiter;
        (void)seen;
    }
    // On a simulated clock: returns once every waiter waits again, having seen the current time
    // (or after some seconds of real time, should one never wait again). Nothing on the real one.
    virtual void settle() {}
};

class SteadyClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(duration d) override;
};

// Time moves only when a test advances it or something sleeps on it. Threads that wait for a
// time on it (TimedWait) never move it: the test does, and settle() lets them catch up.
class FakeClock final : public Clock {
public:
    time_point now() const override;
    void sleepFor(duration d) override { advance(d); }
    bool simulated() const override { return true; }
    void advance(duration d);

    void join(ClockWaiter& waiter) override;
    void leave(ClockWaiter& waiter) override;
    void waiting(ClockWaiter& waiter, std::optional<time_point> seen) override;
    void settle() override;

private:
    mutable std::mutex m_Lock;  // m_Now
    time_point m_Now{};

    // Lock order: m_WaitersLock, then a waiter's own lock, then m_ParkLock, then m_Lock.
    std::mutex m_WaitersLock;  // held while waiters are told, so that none leaves meanwhile
    std::mutex m_ParkLock;     // m_ParkedAt
    std::condition_variable m_Parked;
    // Each waiter, and the time it saw when it last started to wait (none while it runs).
    std::map<ClockWaiter*, std::optional<time_point>> m_ParkedAt;
};

// The process-wide real clock.
Clock& systemClock();

}  // namespace qm
