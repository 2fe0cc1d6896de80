// The one monotonic clock behind every time-based behaviour. Tests inject a FakeClock so that
// time-outs, pauses and effects run without waiting on real time.
#pragma once

#include <chrono>
#include <mutex>

namespace qm {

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
};

class SteadyClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(duration d) override;
};

// Time moves only when a test advances it or something sleeps on it.
class FakeClock final : public Clock {
public:
    time_point now() const override;
    void sleepFor(duration d) override { advance(d); }
    bool simulated() const override { return true; }
    void advance(duration d);

private:
    mutable std::mutex m_Lock;
    time_point m_Now{};
};

// The process-wide real clock.
Clock& systemClock();

}  // namespace qm
