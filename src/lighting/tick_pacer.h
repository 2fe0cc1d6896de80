// The lighting thread's pace. Its step thresholds count passes of a thread that moves once per
// system timer tick; we pace with one fixed tick of 15.625 ms (64 a second) on the injected
// clock, so a threshold of 7 is about 0.11 s and 28 about 0.44 s on every machine.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace qm::light {

inline constexpr Clock::duration kLightTick = std::chrono::microseconds(15625);

class TickPacer {
public:
    // Ticks after a stall beyond this many are dropped, so a thread that was held up does not
    // race through the effect.
    static constexpr int kMaxBurst = 4;

    explicit TickPacer(Clock& clock, Clock::duration tick = kLightTick);
    // The number of ticks that fell due since the last call (0..kMaxBurst).
    int due();
    // When the next tick falls due.
    Clock::time_point nextTick() const { return m_Next; }

private:
    Clock& m_Clock;
    Clock::duration m_Tick;
    Clock::time_point m_Next;
};

}  // namespace qm::light
