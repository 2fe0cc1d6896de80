#include "platform/sound/monitor_capture.h"

#include <dlfcn.h>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace qm {
namespace {

// PulseAudio's client library, loaded on the first capture: playing a WAV file then never
// loads it and the thirty libraries it brings, which would cost every start of the companion.
struct Pulse {
    decltype(&pa_simple_new) simpleNew = nullptr;
    decltype(&pa_simple_read) simpleRead = nullptr;
    decltype(&pa_simple_free) simpleFree = nullptr;
    decltype(&pa_strerror) strerror = nullptr;
    std::string error;  // why it could not be loaded, when it could not

    Pulse() {
        void* library = ::dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = ::dlerror();
            error = why != nullptr ? why : "libpulse-simple.so.0 cannot be loaded";
            return;
        }
        simpleNew = reinterpret_cast<decltype(simpleNew)>(::dlsym(library, "pa_simple_new"));
        simpleRead = reinterpret_cast<decltype(simpleRead)>(::dlsym(library, "pa_simple_read"));
        simpleFree = reinterpret_cast<decltype(simpleFree)>(::dlsym(library, "pa_simple_free"));
        strerror = reinterpret_cast<decltype(strerror)>(::dlsym(library, "pa_strerror"));
        if (simpleNew == nullptr || simpleRead == nullptr || simpleFree == nullptr ||
            strerror == nullptr)
            error = "libpulse-simple.so.0 lacks the functions of the simple API";
    }
    bool loaded() const { return error.empty(); }
};

// Loaded once and kept for the process's life.
const Pulse& pulse() {
    static const Pulse loaded;
    return loaded;
}

}  // namespace

struct MonitorCapture::Stream {
    pa_simple* simple = nullptr;
    ~Stream() {
        if (simple != nullptr)
            pulse().simpleFree(simple);
    }
};

MonitorCapture::MonitorCapture(std::unique_ptr<Stream> stream) : m_Stream(std::move(stream)) {}
MonitorCapture::~MonitorCapture() = default;

MonitorCapture::Open MonitorCapture::open(int rate, std::size_t blockFrames,
                                          std::unique_ptr<MonitorCapture>& capture,
                                          std::string& error) {
    const Pulse& pa = pulse();
    if (!pa.loaded()) {
        // Without PulseAudio's client library there is no sound server to reach.
        error = pa.error;
        return Open::NoServer;
    }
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
    stream->simple = pa.simpleNew(nullptr, "quillmark-audio", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                                  "music lighting", &spec, nullptr, &attr, &code);
    if (stream->simple == nullptr) {
        error = pa.strerror(code);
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
    const Pulse& pa = pulse();
    if (pa.simpleRead(m_Stream->simple, samples.data(), samples.size_bytes(), &code) < 0) {
        error = pa.strerror(code);
        return false;
    }
    return true;
}

}  // namespace qm
