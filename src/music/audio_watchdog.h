// The audio companion's watchdog and client: starts the companion, tells it 0, 3 and 1 (and the
// style colour) after each start, turns its level packets into bands (BandReducer) for the
// keyboard, and starts it again when it ends — seen as it exits, not by polling. A start that
// fails, or a companion that ends before its first level packet (no sound server, say), is told
// once per run of failures, on the dispatcher's thread; retries come after 1 s, then less and
// less often, at most every 10 s.
//
// Threads: one of its own. The listener is called on it (levels arrive without a hop through
// the UI thread, which would add its delay); setStyleColour and sendCommand from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "music/band_reducer.h"
#include "music/level_source.h"
#include "platform/clock.h"
#include "platform/dispatcher.h"
#include "protocol/audio_packets.h"

namespace qm::music {

// What the companion's data is for: OnAudioLevels and OnAudioBands of the first connected
// keyboard (or nothing, which drops it). Called on the watchdog's thread.
class MusicListener {
public:
    virtual ~MusicListener() = default;
    virtual void audioLevels(const Bands& bands) = 0;
    virtual void audioBands(const audio_packets::BandValues& values) = 0;
    // A timing marker: it describes the next level packet.
    virtual void marker(const audio_packets::Marker& marker) { (void)marker; }
};

struct CompanionStatus {
    enum class State { Running, StartFailed, NoSoundServer };
    State state = State::Running;
    std::string message;  // for the failures: what to show
};

class AudioWatchdog {
public:
    static constexpr std::chrono::milliseconds kRestartDelay{1000};
    static constexpr std::chrono::milliseconds kLongestRetry{10000};

    // onStatus runs on dispatcher's thread (or the watchdog's, without one).
    AudioWatchdog(Clock& clock, LevelSourceStarter& starter, MusicListener& listener,
                  Dispatcher* dispatcher = nullptr,
                  std::function<void(const CompanionStatus&)> onStatus = {});
    ~AudioWatchdog();
    AudioWatchdog(const AudioWatchdog&) = delete;
    AudioWatchdog& operator=(const AudioWatchdog&) = delete;

    void start();
    // Ends the companion and joins the thread.
    void stop();

    // The selected style's colour: sent now when the companion runs, and after every start.
    void setStyleColour(const audio_packets::StyleColour& colour);
    // A control command (2, 4, 5 when the style window opens; 6-8 a colour channel).
    void sendCommand(const audio_packets::Control& control);

    // How many times the companion was started.
    int starts() const;
    // Blocks until the thread has begun its n-th wait before a restart (tests move a fake clock
    // only then).
    void waitForRestartWait(int n) const;

private:
    void run(std::stop_token stop);
    // One start and its run; true when it delivered level packets.
    bool runOnce(const std::stop_token& stop, std::string& failure, bool& noServer);
    void handle(const audio_packets::Frame& frame, bool& delivered);
    void report(CompanionStatus status);
    void sendLocked(const std::vector<std::uint8_t>& frame);

    Clock& m_Clock;
    LevelSourceStarter& m_Starter;
    MusicListener& m_Listener;
    Dispatcher* m_Dispatcher;
    std::function<void(const CompanionStatus&)> m_OnStatus;

    mutable std::mutex m_Lock;  // m_Source, m_Colour, m_Starts, the delay's wait
    std::condition_variable_any m_Changed;
    LevelSource* m_Source = nullptr;
    std::optional<audio_packets::StyleColour> m_Colour;
    int m_Starts = 0;
    int m_RestartWaits = 0;
    mutable std::condition_variable_any m_RestartWaiting;

    BandReducer m_Reducer;  // the thread's
    std::mutex m_ThreadLock;
    std::jthread m_Thread;
};

}  // namespace qm::music
