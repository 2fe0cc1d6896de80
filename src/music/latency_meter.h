// The music figures of a run: from a burst's first sample entering the pipeline to the first
// frame leaving for the keyboard that was rendered from band values including it.
//
// Threads: onset and bandsDue on the watchdog's thread, frameLeaving on the lighting thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace qm::music {

class LatencyMeter {
public:
    // A burst's first sample entered at entered; the next band update includes it.
    void onset(Clock::time_point entered);
    // The band update about to be stored as update number update (1, 2, ...) of the keyboard's
    // audio input: the onsets waiting for one take it.
    void bandsDue(std::uint64_t update);
    // A frame leaves at now, rendered after the renderer took update number taken.
    void frameLeaving(std::uint64_t taken, Clock::time_point now);

    struct Figures {
        std::size_t onsets = 0;    // heard
        std::size_t measured = 0;  // whose frame left
        std::optional<double> medianMs;
        std::optional<double> worstMs;
    };
    Figures figures() const;

private:
    struct Pending {
        Clock::time_point entered;
        std::optional<std::uint64_t> update;
    };
    mutable std::mutex m_Lock;
    std::deque<Pending> m_Pending;
    std::size_t m_Onsets = 0;
    std::vector<double> m_Latencies;
};

}  // namespace qm::music
