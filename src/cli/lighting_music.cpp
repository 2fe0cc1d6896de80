/*
 * Drives the music-reactive lighting preview for a command run and measures its latency. start
 * checks a WAV source unless the source is "monitor", hooks every sent HID report, and starts the
 * companion audio program under an AudioWatchdog with State as the listener. The listener
 * callbacks feed band levels to the keyboard preview, record onset markers in the LatencyMeter,
 * and count the first chunk of each light frame as a frame leaving, writing timestamps to the
 * trace file when there is one. stop unhooks the reports, and the destructor calls it. json and
 * print summarise the counts and the onset-to-frame latency.
 */
#include "lighting_music.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "device/hid/report_log.h"
#include "device/model/keyboard_device.h"
#include "music/audio_watchdog.h"
#include "music/latency_meter.h"
#include "music/wav_file.h"
#include "protocol/command_report.h"
#include "report_trace_file.h"

namespace qm::cli {

namespace ap = audio_packets;

// Holds everything a run shares between start, stop, the listener callbacks and the reports; the
// report hook keeps a raw pointer to it, so it must stay alive until stop unhooks.
struct MusicRun::State final : music::MusicListener {
    Context& context;
    Clock& clock;
    Dispatcher& dispatcher;
    light::KeyboardPreview& preview;
    light::kb::KeyboardAudioInput& audio;
    std::string source;
    Clock::time_point runStart{};
    std::unique_ptr<music::CompanionStarter> starter;
    std::unique_ptr<music::AudioWatchdog> watchdog;
    music::LatencyMeter meter;
    // started lets the audio-start line be written only once; the counters are atomic, and json
    // and print load them.
    std::atomic<bool> started{false};
    std::atomic<std::uint64_t> bandUpdates{0};
    std::atomic<std::uint64_t> frames{0};
    // True while a report hook is installed, so stop removes it only once and can be called again
    // safely.
    bool watching = false;

    State(Context& c, Clock& k, Dispatcher& d, light::KeyboardPreview& p, std::string s)
        : context(c), clock(k), dispatcher(d), preview(p), audio(p.audio()), source(std::move(s)) {}

    // Milliseconds since runStart; for example, a runStart of 1,000,000 µs and a time of 1,250,500
    // µs give 250.5.
    double sinceStart(Clock::time_point t) const {
        return std::chrono::duration<double, std::milli>(t - runStart).count();
    }
    void comment(const std::string& text) {
        if (context.traceFile != nullptr)
            context.traceFile->comment(text);
    }

    void audioLevels(const music::Bands& bands) override {
        // The update's number is known before it is stored, so that a frame taking it finds
        // the onsets it completes.
        meter.bandsDue(audio.levelsStored() + 1);
        // As the keyboard takes them: in the beat ripples style the levels also start ripples.
        preview.onAudioLevels(bands);
        ++bandUpdates;
    }
    void audioBands(const ap::BandValues& values) override { audio.setBands(values); }
    void marker(const ap::Marker& m) override {
        // The marker's microsecond count is taken as a time point of Clock, so it can be compared
        // with runStart and with frame times.
        const Clock::time_point entered{std::chrono::microseconds(m.timeMicros)};
        // exchange returns the old value, so only the first audio-start marker writes the comment.
        if (m.kind == ap::kAudioStart && !started.exchange(true)) {
            char line[64];
            std::snprintf(line, sizeof line, "t=%.3f audio-start", sinceStart(entered));
            comment(line);
        } else if (m.kind == ap::kOnset) {
            meter.onset(entered);
        }
    }

    // Each report sent: the first chunk of a light frame is the frame leaving.
    void sent(std::span<const std::uint8_t> report) {
        // Reports of any other size are ignored, so only full command reports have their header
        // decoded.
        if (report.size() != report::kSize)
            return;
        const report::Header header = report::decodeHeader(report.first<report::kSize>());
        // Only offset 0 of a light-frame command counts, so a frame sent in several chunks is
        // counted once, when its first chunk leaves.
        if (header.command != report::kSendLightFrame || header.offset != 0)
            return;
        const Clock::time_point now = clock.now();
        ++frames;
        // levelsTaken tells the meter which band update this frame carries, which pairs it with
        // the onsets that update completed.
        meter.frameLeaving(audio.levelsTaken(), now);
        char line[32];
        std::snprintf(line, sizeof line, "t=%.3f", sinceStart(now));
        comment(line);
    }
};

MusicRun::MusicRun(Context& context, Clock& clock, Dispatcher& dispatcher,
                   CTessarinKeyboardDevice& keyboard, std::string source) {
    light::KeyboardPreview* preview = keyboard.Lighting().preview();
    m_State = std::make_unique<State>(context, clock, dispatcher, *preview, std::move(source));
}

MusicRun::~MusicRun() {
    stop();
}

bool MusicRun::start(Clock::time_point runStart) {
    State& s = *m_State;
    s.runStart = runStart;
    std::vector<std::string> arguments;
    if (s.source != "monitor") {
        std::string error;
        if (!music::readWavFile(s.source, error)) {
            printError("--audio: " + error);
            return false;
        }
        arguments = {"--wav", s.source};
    }
    // The hook holds a raw pointer to State, so stop must remove it before State goes away; the
    // destructor makes sure of that.
    auto frameHook = [state = m_State.get()](std::span<const std::uint8_t> report) {
        state->sent(report);
    };
    // With a trace file, the hook goes on the trace file's sent hook; without one, on the global
    // HID report sink, where only reports marked as sent are passed on.
    if (s.context.traceFile != nullptr)
        s.context.traceFile->setSentHook(frameHook);
    else
        hid::setReportSink([frameHook](bool sent, std::span<const std::uint8_t> report) {
            if (sent)
                frameHook(report);
        });
    s.watching = true;
    s.starter = std::make_unique<music::CompanionStarter>(music::CompanionStarter::defaultProgram(),
                                                          arguments);
    // State itself is the watchdog's listener; companion status problems are printed as errors.
    s.watchdog = std::make_unique<music::AudioWatchdog>(
        s.clock, *s.starter, s, &s.dispatcher,
        [](const music::CompanionStatus& status) { printError("music: " + status.message); });
    s.watchdog->start();
    return true;
}

void MusicRun::stop() {
    State& s = *m_State;
    // The watchdog is stopped first, so no more audio callbacks arrive before the report hook
    // goes.
    if (s.watchdog)
        s.watchdog->stop();
    if (s.watching) {
        if (s.context.traceFile != nullptr)
            s.context.traceFile->setSentHook({});
        else
            hid::setReportSink({});
        s.watching = false;
    }
}

Json::Value MusicRun::json() const {
    const State& s = *m_State;
    const music::LatencyMeter::Figures f = s.meter.figures();
    Json::Value music;
    music["source"] = s.source;
    // Zero when start never created a watchdog.
    music["companionStarts"] = s.watchdog ? s.watchdog->starts() : 0;
    music["bandUpdates"] = static_cast<Json::UInt64>(s.bandUpdates.load());
    music["onsets"] = static_cast<Json::UInt64>(f.onsets);
    music["onsetsMeasured"] = static_cast<Json::UInt64>(f.measured);
    // An unmeasured median or worst case is written as JSON null, not as zero.
    music["latencyMedianMs"] = f.medianMs ? Json::Value(*f.medianMs) : Json::Value();
    music["latencyWorstMs"] = f.worstMs ? Json::Value(*f.worstMs) : Json::Value();
    music["latencyGoalMs"] = kMusicLatencyGoalMs;
    return music;
}

void MusicRun::print() const {
    const State& s = *m_State;
    const music::LatencyMeter::Figures f = s.meter.figures();
    printOut("music (%s): %llu band updates; latency from a burst's onset to its first frame: ",
             s.source.c_str(), static_cast<unsigned long long>(s.bandUpdates.load()));
    // When no onset was paired with a frame, only the number of onsets heard is printed.
    if (!f.medianMs) {
        printOut("no onset measured (%zu heard)\n", f.onsets);
        return;
    }
    printOut("median %.1f ms (goal <= %.0f ms), worst %.1f ms, over %zu onsets\n", *f.medianMs,
             kMusicLatencyGoalMs, *f.worstMs, f.measured);
}

}  // namespace qm::cli
