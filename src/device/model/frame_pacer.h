// When a device's host lighting frames go out, and what became of them. Pure: the lighting
// thread asks it at each pass and tells it each result; tests drive it on a FakeClock.
//
// Frames keep a fixed rate (the period of the connection) as long as the link carries them; a
// frame that took longer than the period is followed at once by the next, and a stall does not
// make up the frames it missed. After a failed frame the next ones are skipped (counted as
// dropped) until a pause has passed, so a peripheral that does not answer is not flooded and
// nothing sleeps.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace qm {

// The frame period of each connection.
inline constexpr std::chrono::milliseconds kCableFramePeriod{10};
inline constexpr std::chrono::milliseconds kReceiverFramePeriod{100};
// How long frames are skipped after one failed.
inline constexpr std::chrono::milliseconds kFailedFramePause{200};

// What a frame send gives besides the transport's results (1 sent, anything else failed).
inline constexpr int kFrameNothingToSend = -1000;  // host control off, or no frames now
inline constexpr int kFrameLinkBusy = -1001;       // dropped: configuration has the link

struct FrameStats {
    std::uint64_t sent = 0;     // frames that went out whole
    std::uint64_t dropped = 0;  // frames due that did not go: link busy, or pausing after a failure
    std::uint64_t failed = 0;   // frames whose send failed
    Clock::duration sendTime{};  // the time the sent frames took, all together
    Clock::duration period{};    // the period in use at the last frame

    // Frames a second that the link allows: one a period, or fewer when a frame takes longer to
    // send than the period. 0 before any frame was sent.
    double boundPerSecond() const;
};

class FramePacer {
public:
    enum class Action { Wait, Send, Skip };

    // The first frame falls due at now.
    void restart(Clock::time_point now);
    // At now, with the connection's period: Send when a frame is due, Skip when one is due but
    // falls within the pause after a failure (already counted as dropped), else Wait.
    Action due(Clock::time_point now, Clock::duration period);
    // A fresh picture (music that just arrived): the next frame falls due at now, unless frames
    // pause after a failure.
    void hurry(Clock::time_point now);
    // A frame due could not go now (the link is busy with configuration): dropped, not queued.
    void dropped() { ++m_Stats.dropped; }
    // The result of a frame sent from start to end: 1 sent, kFrameNothingToSend, or a failure.
    void sent(int result, Clock::time_point start, Clock::time_point end);

    Clock::time_point nextFrame() const { return m_Next; }
    const FrameStats& stats() const { return m_Stats; }

private:
    Clock::time_point m_Next{};
    Clock::time_point m_PauseUntil{};
    FrameStats m_Stats;
};

}  // namespace qm
