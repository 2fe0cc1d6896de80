/*
 * Counts fixed ticks of the injected clock, catching up on missed ones up to kMaxBurst per call.
 */
#include "lighting/tick_pacer.h"

namespace qm::light {

TickPacer::TickPacer(Clock& clock, Clock::duration tick)
    : m_Clock(clock), m_Tick(tick), m_Next(clock.now() + tick) {}

int TickPacer::due() {
    const Clock::time_point now = m_Clock.now();
    if (now < m_Next)
        return 0;
    // For example, now 40 ms past m_Next with a 15.625 ms tick gives 2 + 1 = 3 ticks, and m_Next
    // moves on 46.875 ms, past now.
    const auto ticks = (now - m_Next) / m_Tick + 1;
    m_Next += ticks * m_Tick;
    return ticks > kMaxBurst ? kMaxBurst : static_cast<int>(ticks);
}

}  // namespace qm::light
