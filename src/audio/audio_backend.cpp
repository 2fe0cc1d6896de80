/*
 * Keeps the process-wide default backend in an atomic pointer and builds the backend used when no
 * headset card exists. The setter and getter only store and load the pointer and take no
 * ownership, so whoever sets a backend keeps it alive and clears it before destroying it.
 */
#include "audio/audio_backend.h"

#include <atomic>

namespace qm::audio {
namespace {

std::atomic<AudioBackend*> g_Default{nullptr};

class NullAudioBackend final : public AudioBackend {
public:
    explicit NullAudioBackend(std::string reason) : m_Reason(std::move(reason)) {}
    std::string name() const override { return "none"; }
    std::string unavailableReason() const override { return m_Reason; }
    int init() override { return kAudioFailed; }
    void createDeviceList() override {}
    int deviceCount(Flow, std::int32_t& count) override {
        // count is zeroed even though the call fails, so a caller that ignores the result still
        // sees no endpoints.
        count = 0;
        return kAudioFailed;
    }
    int deviceById(Flow, std::int32_t, AudioEndpointRecord&) override { return kAudioFailed; }
    int propertyControl(const AudioEndpointRecord&, std::string_view, PropertyBuffer&,
                        std::span<const std::int32_t>, bool) override {
        return kAudioFailed;
    }

private:
    std::string m_Reason;
};

}  // namespace

std::unique_ptr<AudioBackend> makeNullAudioBackend(std::string reason) {
    return std::make_unique<NullAudioBackend>(std::move(reason));
}

void setDefaultAudioBackend(AudioBackend* backend) {
    g_Default = backend;
}

AudioBackend* defaultAudioBackend() {
    return g_Default;
}

}  // namespace qm::audio
