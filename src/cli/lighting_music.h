// lighting run --audio: the audio companion on a WAV file or the machine's sound, its bands into
// the keyboard's audio input, and the music figures beside the frame figures: the latency from
// a burst's first sample entering the pipeline to the first frame rendered from band values
// including it leaving for the keyboard. With --trace-reports, "# t=MS audio-start" and
// "# t=MS" before each frame (milliseconds since the run started, on the monotonic clock).
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "cli_context.h"
#include "platform/clock.h"
#include "platform/dispatcher.h"

namespace qm {
class CTessarinKeyboardDevice;
}

namespace qm::cli {

// The goal printed beside the median latency.
inline constexpr double kMusicLatencyGoalMs = 30;

class MusicRun {
public:
    // source: "monitor" or a WAV file's path.
    MusicRun(Context& context, Clock& clock, Dispatcher& dispatcher,
             CTessarinKeyboardDevice& keyboard, std::string source);
    ~MusicRun();
    MusicRun(const MusicRun&) = delete;
    MusicRun& operator=(const MusicRun&) = delete;

    // Starts the companion (and its watchdog) with the run's start time; false with a message on
    // stderr when the source cannot be used.
    bool start(Clock::time_point runStart);
    // Stops the companion and the frame watch; the figures stay.
    void stop();
    // The figures: printed as a line, or as the "music" member of the JSON.
    void print() const;
    Json::Value json() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

}  // namespace qm::cli
