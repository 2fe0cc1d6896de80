// The sound the machine plays: the monitor of the default output, captured through the
// PulseAudio API (PipeWire's pulse server too), as mono float samples. Only the audio companion
// links this.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace qm {

class MonitorCapture {
public:
    enum class Open { Ok, NoServer, Failed };

    // Connects to the sound server and records its default monitor at rate, in blocks of
    // blockFrames (for a low latency). NoServer when no sound server answers.
    static Open open(int rate, std::size_t blockFrames, std::unique_ptr<MonitorCapture>& capture,
                     std::string& error);
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    // Blocks until samples.size() samples were recorded; false (with error) when the server
    // went away or the stream failed.
    bool read(std::span<float> samples, std::string& error);

private:
    struct Stream;
    explicit MonitorCapture(std::unique_ptr<Stream> stream);
    std::unique_ptr<Stream> m_Stream;
};

}  // namespace qm
