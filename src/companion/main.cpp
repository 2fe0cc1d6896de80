// quillmark-audio: the audio companion. Captures what the machine plays (the default output's
// monitor) or plays a WAV file in real time, turns every 5 ms of sound into a packet of 500
// levels and sends it to the core over its stdout (or a Unix socket), framed as
// protocol/audio_packets.h says; the core's commands and style colour come the other way.
//
// Exit status: 0 when the core closed the connection or the WAV file ended, 2 for a wrong
// command line, 3 when there is no sound server, 4 when the capture failed, 5 for a WAV file
// that cannot be read.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "music/level_analyser.h"
#include "music/wav_file.h"
#include "platform/atomic_file.h"
#include "platform/byte_channel.h"
#include "platform/sound/monitor_capture.h"
#include "protocol/audio_packets.h"

namespace {

using namespace qm;
namespace ap = qm::audio_packets;

constexpr int kExitNoServer = 3;
constexpr int kExitCaptureFailed = 4;
constexpr int kExitBadWav = 5;
constexpr int kMonitorRate = 48000;

void complain(const std::string& message) {
    std::fprintf(stderr, "quillmark-audio: %s\n", message.c_str());
}

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The core's side of the conversation: commands, the colour, whether levels may flow.
class Core {
public:
    explicit Core(ByteChannel& channel) : m_Channel(channel) {}

    // Takes what the core sent; false once it closed the connection.
    bool poll(int timeoutMs) {
        std::vector<std::uint8_t> bytes;
        const ByteChannel::Read read = m_Channel.read(bytes, timeoutMs);
        if (read == ByteChannel::Read::Closed || read == ByteChannel::Read::Failed)
            return false;
        m_Reader.feed(bytes);
        for (ap::Frame frame; m_Reader.next(frame);)
            take(frame);
        if (m_Reader.broken()) {
            complain("the core's stream is out of step");
            return false;
        }
        if (m_ColourChanged && m_Started) {
            m_ColourChanged = false;
            const std::int32_t values[] = {m_Colour.red, m_Colour.green, m_Colour.blue, 0, 0, 0};
            return send(ap::encodeFrame(ap::kBands, values));
        }
        return true;
    }
    bool started() const { return m_Started; }
    bool send(std::span<const std::uint8_t> frames) { return m_Channel.write(frames); }

private:
    void take(const ap::Frame& frame) {
        if (frame.type == ap::kControl) {
            const auto control = ap::decodeControl(frame.payload);
            if (!control)
                return;
            const auto channel = static_cast<std::uint8_t>(std::clamp(control->value, 0, 255));
            switch (control->command) {
                case ap::kStart:
                    m_Started = true;
                    m_ColourChanged = true;
                    break;
                case ap::kRed:
                    m_Colour.red = channel;
                    m_ColourChanged = true;
                    break;
                case ap::kGreen:
                    m_Colour.green = channel;
                    m_ColourChanged = true;
                    break;
                case ap::kBlue:
                    m_Colour.blue = channel;
                    m_ColourChanged = true;
                    break;
                default:
                    break;  // 0, 3 register the core; 2, 4, 5 need nothing here
            }
        } else if (frame.type == ap::kStyleColour) {
            if (const auto colour = ap::decodeStyleColour(frame.payload)) {
                m_Colour = *colour;
                m_ColourChanged = true;
            }
        }
    }

    ByteChannel& m_Channel;
    ap::FrameReader m_Reader;
    bool m_Started = false;
    ap::StyleColour m_Colour{255, 255, 255};
    bool m_ColourChanged = false;
};

// Where the sound comes from: one hop at a time, returned when it has entered.
class Source {
public:
    virtual ~Source() = default;
    virtual int rate() const = 0;
    // false at the end (exit status in status).
    virtual bool next(std::span<float> hop, int& status) = 0;
};

class WavSource final : public Source {
public:
    explicit WavSource(music::WavSound sound) : m_Sound(std::move(sound)) {}
    int rate() const override { return m_Sound.sampleRate; }
    bool next(std::span<float> hop, int& status) override {
        if (m_At >= m_Sound.samples.size()) {
            status = 0;
            return false;
        }
        // In real time: a hop enters once its last sample would have been heard.
        if (!m_Start)
            m_Start = std::chrono::steady_clock::now();
        m_At += hop.size();
        const auto due =
            *m_Start +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(static_cast<double>(m_At) / m_Sound.sampleRate));
        std::this_thread::sleep_until(due);
        const std::size_t from = m_At - hop.size();
        for (std::size_t i = 0; i < hop.size(); ++i)
            hop[i] = from + i < m_Sound.samples.size() ? m_Sound.samples[from + i] : 0.0f;
        return true;
    }

private:
    music::WavSound m_Sound;
    std::size_t m_At = 0;
    std::optional<std::chrono::steady_clock::time_point> m_Start;
};

class MonitorSource final : public Source {
public:
    explicit MonitorSource(std::unique_ptr<MonitorCapture> capture)
        : m_Capture(std::move(capture)) {}
    int rate() const override { return kMonitorRate; }
    bool next(std::span<float> hop, int& status) override {
        std::string error;
        if (m_Capture->read(hop, error))
            return true;
        complain("the capture failed: " + error);
        status = kExitCaptureFailed;
        return false;
    }

private:
    std::unique_ptr<MonitorCapture> m_Capture;
};

// 1.5 s of silence, then drum-like bursts: a falling low thump under a noise crack that decays
// in 120 ms, every 400 ms, ten of them.
music::WavSound beatSound() {
    constexpr int kRate = 48000;
    music::WavSound sound;
    sound.sampleRate = kRate;
    sound.samples.assign(static_cast<std::size_t>(kRate * 5.5), 0.0f);
    std::minstd_rand random(18);
    std::uniform_real_distribution<float> noise(-1, 1);
    for (int beat = 0; beat < 10; ++beat) {
        const std::size_t start = static_cast<std::size_t>(kRate * (1.5 + 0.4 * beat));
        double phase = 0;
        for (int i = 0; i < kRate * 120 / 1000; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double decay = std::exp(-t / 0.035);
            phase += 2 * std::numbers::pi * (60 + 90 * std::exp(-t / 0.02)) / kRate;
            const double v = decay * (0.55 * std::sin(phase) + 0.45 * noise(random));
            sound.samples[start + static_cast<std::size_t>(i)] = static_cast<float>(v);
        }
    }
    return sound;
}

int run(Source& source, Core& core) {
    // Nothing flows until the core has registered and said start.
    while (!core.started())
        if (!core.poll(-1))
            return 0;
    music::LevelAnalyser analyser(source.rate());
    std::vector<float> hop(analyser.hop());
    // One write a hop: its markers and its levels leave together, from a buffer kept between
    // hops.
    std::vector<std::uint8_t> out;
    out.reserve(2 * ap::kHeaderSize + ap::kMaxLevels * ap::kValueSize +
                2 * ap::kMarkerValues * ap::kValueSize);
    bool first = true;
    for (;;) {
        int status = 0;
        if (!source.next(hop, status))
            return status;
        const std::int64_t entered = nowMicros();
        const ap::Levels& levels = analyser.analyse(hop);
        out.clear();
        if (first)
            ap::appendMarker(out, {ap::kAudioStart, entered});
        first = false;
        if (analyser.onset() >= 0)
            ap::appendMarker(out, {ap::kOnset, entered});
        ap::appendFrame(out, ap::kLevels, levels);
        if (!core.send(out) || !core.poll(0))
            return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "The audio companion of Quillmark: turns the sound the machine plays (or a WAV file) "
        "into level packets for music-reactive lighting, on stdout or a Unix socket"};
    std::string wav;
    std::string socketPath;
    app.add_option("--wav", wav, "Play FILE into the analysis in real time instead of capturing");
    app.add_option("--socket", socketPath, "Speak over the Unix socket at PATH, not stdin/stdout");
    std::string makeBeat;
    app.add_option(
        "--make-beat", makeBeat,
        "Write a test WAV file to FILE (1.5 s of silence, then drum-like bursts) and exit");
    CLI11_PARSE(app, argc, argv);

    if (!makeBeat.empty()) {
        const auto bytes = music::encodeWav16(beatSound());
        const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!writeFileAtomic(makeBeat, content)) {
            complain("cannot write " + makeBeat);
            return 1;
        }
        return 0;
    }

    std::unique_ptr<Source> source;
    if (!wav.empty()) {
        std::string error;
        auto sound = music::readWavFile(wav, error);
        if (!sound) {
            complain(error);
            return kExitBadWav;
        }
        source = std::make_unique<WavSource>(std::move(*sound));
    } else {
        std::unique_ptr<MonitorCapture> capture;
        std::string error;
        const std::size_t hop = kMonitorRate * music::kHopMillis / 1000;
        switch (MonitorCapture::open(kMonitorRate, hop, capture, error)) {
            case MonitorCapture::Open::Ok:
                break;
            case MonitorCapture::Open::NoServer:
                complain("no sound server (" + error + "): nothing to capture");
                return kExitNoServer;
            case MonitorCapture::Open::Failed:
                complain("cannot capture the default output's monitor: " + error);
                return kExitCaptureFailed;
        }
        source = std::make_unique<MonitorSource>(std::move(capture));
    }

    std::unique_ptr<ByteChannel> channel;
    if (socketPath.empty()) {
        channel = ByteChannel::standardStreams();
    } else {
        int error = 0;
        channel = ByteChannel::connect(socketPath, error);
        if (!channel) {
            complain("cannot connect to " + socketPath + ": " + std::strerror(error));
            return kExitCaptureFailed;
        }
    }
    Core core(*channel);
    return run(*source, core);
}
