#include "platform/sound/monitor_capture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace qm {

struct MonitorCapture::Stream {
    pa_simple* simple = nullptr;
    ~Stream() {
        if (simple != nullptr)
            pa_simple_free(simple);
    }
};

MonitorCapture::MonitorCapture(std::unique_ptr<Stream> stream) : m_Stream(std::move(stream)) {}
MonitorCapture::~MonitorCapture() = default;

MonitorCapture::Open MonitorCapture::open(int rate, std::size_t blockFrames,
                                          std::unique_ptr<MonitorCapture>& capture,
                                          std::string& error) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(rate);
    spec.channels = 1;
    // Small fragments: the server hands over each block as soon as it is recorded.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(blockFrames * sizeof(float));
    int code = 0;
    auto stream = std::make_unique<Stream>();
    stream->simple =
        pa_simple_new(nullptr, "quillmark-audio", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                      "music lighting", &spec, nullptr, &attr, &code);
    if (stream->simple == nullptr) {
        error = pa_strerror(code);
        return code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_CONNECTIONTERMINATED ||
                       code == PA_ERR_ACCESS
                   ? Open::NoServer
                   : Open::Failed;
    }
    capture.reset(new MonitorCapture(std::move(stream)));
    return Open::Ok;
}

bool MonitorCapture::read(std::span<float> samples, std::string& error) {
    int code = 0;
    if (pa_simple_read(m_Stream->simple, samples.data(), samples.size_bytes(), &code) < 0) {
        error = pa_strerror(code);
        return false;
    }
    return true;
}

}  // namespace qm
