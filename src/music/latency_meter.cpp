/*
 * Onsets queue without an update number; bandsDue stamps every unstamped one with the coming
 * update, and frameLeaving takes from the front each onset whose update the rendered frame already
 * includes, recording its latency in milliseconds for figures.
 */
#include "music/latency_meter.h"

#include <algorithm>

namespace qm::music {

void LatencyMeter::onset(Clock::time_point entered) {
    std::lock_guard lock(m_Lock);
    ++m_Onsets;
    m_Pending.push_back({entered, std::nullopt});
}

void LatencyMeter::bandsDue(std::uint64_t update) {
    std::lock_guard lock(m_Lock);
    for (Pending& p : m_Pending)
        if (!p.update)
            p.update = update;
}

void LatencyMeter::frameLeaving(std::uint64_t taken, Clock::time_point now) {
    std::lock_guard lock(m_Lock);
    // Onsets are stamped in arrival order with rising numbers, so the first unstamped or later one
    // ends the run.
    while (!m_Pending.empty() && m_Pending.front().update && *m_Pending.front().update <= taken) {
        m_Latencies.push_back(
            std::chrono::duration<double, std::milli>(now - m_Pending.front().entered).count());
        m_Pending.pop_front();
    }
}

LatencyMeter::Figures LatencyMeter::figures() const {
    std::lock_guard lock(m_Lock);
    Figures f;
    f.onsets = m_Onsets;
    f.measured = m_Latencies.size();
    if (m_Latencies.empty())
        return f;
    std::vector<double> sorted = m_Latencies;
    std::sort(sorted.begin(), sorted.end());
    // Four latencies 2, 4, 7 and 9 give a median of (4 + 7) / 2 = 5.5.
    f.medianMs = sorted.size() % 2 == 1
                     ? sorted[sorted.size() / 2]
                     : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    f.worstMs = sorted.back();
    return f;
}

}  // namespace qm::music
