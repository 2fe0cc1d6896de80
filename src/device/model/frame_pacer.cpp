/*
 * Carries out the pacing rules: due advances a fixed schedule and counts skips during a failure
 * pause, sent records each outcome and starts that pause, and FrameStats turns the totals into a
 * rate.
 */
#include "device/model/frame_pacer.h"

#include <algorithm>

namespace qm {

double FrameStats::boundPerSecond() const {
    if (sent == 0)
        return 0;
    // The slower of the period and the mean send time bounds the rate; e.g. a 10 ms period with 30
    // ms spent on 2 frames gives 15 ms, so about 66.7 frames a second.
    const Clock::duration perFrame = std::max(period, sendTime / static_cast<std::int64_t>(sent));
    if (perFrame <= Clock::duration::zero())
        return 0;
    return 1.0 / std::chrono::duration<double>(perFrame).count();
}

void FramePacer::restart(Clock::time_point now) {
    m_Next = now;
    m_PauseUntil = {};
}

FramePacer::Action FramePacer::due(Clock::time_point now, Clock::duration period) {
    if (now < m_Next)
        return Action::Wait;
    m_Stats.period = period;
    m_Next += period;
    // Frames a stall missed are not made up.
    if (m_Next < now)
        m_Next = now + period;
    if (now < m_PauseUntil) {
        ++m_Stats.dropped;
        return Action::Skip;
    }
    return Action::Send;
}

void FramePacer::hurry(Clock::time_point now) {
    if (now >= m_PauseUntil && now < m_Next)
        m_Next = now;
}

void FramePacer::sent(int result, Clock::time_point start, Clock::time_point end) {
    if (result == 1) {
        ++m_Stats.sent;
        m_Stats.sendTime += end - start;
    } else if (result != kFrameNothingToSend) {
        ++m_Stats.failed;
        m_PauseUntil = end + kFailedFramePause;
    }
}

}  // namespace qm
