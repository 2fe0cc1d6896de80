// The bridge to the headset's audio backend: picks the playback and microphone endpoints, reads
// their feature words, probes the properties at start and makes every property call. Every
// result is checked: a failed read, or an answer that does not parse, is a failure and never a
// value; a call on an endpoint that was never found fails without reaching the backend.
//
// Not thread-safe: one thread makes all calls (the headset's worker).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio/audio_backend.h"

namespace qm::audio {

enum class Endpoint { Render, Capture };

class AudioBridge {
public:
    // backend may be null (no backend: every call fails); it must outlive the bridge.
    explicit AudioBridge(AudioBackend* backend) : m_Backend(backend) {}

    // The start-up sequence: init, the endpoint list, the endpoints, their features, the probe.
    // True when a playback endpoint was found (the headset's state can be read). Runs once;
    // later calls answer the first result.
    bool InitAudio();
    bool initialised() const { return m_Initialised; }
    // Whether calls can reach the backend at all; the reason when not.
    bool ready() const { return m_Ready; }
    std::string unavailableReason() const;

    void FindAudioEndpoints();
    void QueryEndpointFeatures(Endpoint endpoint);
    void ProbeAudioProperties();

    const AudioEndpointRecord& record(Endpoint endpoint) const {
        return endpoint == Endpoint::Render ? m_Render : m_Capture;
    }
    // The three feature words of an endpoint (fields 0, 4 and 6 of its feature answer).
    const std::array<std::uint32_t, 3>& features(Endpoint endpoint) const {
        return endpoint == Endpoint::Render ? m_RenderFeatures : m_CaptureFeatures;
    }

    // The raw calls: 0 on success. text receives the answer of a read.
    int GetAudioProperty(Endpoint endpoint, std::string_view name,
                         std::span<const std::int32_t> parameter, std::string& text);
    int SetAudioProperty(Endpoint endpoint, std::string_view name,
                         std::span<const std::uint8_t, 4> value,
                         std::span<const std::int32_t> parameter);

    // Typed calls on the endpoint the property belongs to; none / false on failure.
    std::optional<std::int32_t> readInt(std::string_view name,
                                        std::span<const std::int32_t> parameter = {});
    std::optional<double> readFloat(std::string_view name,
                                    std::span<const std::int32_t> parameter = {});
    bool writeInt(std::string_view name, std::int32_t value,
                  std::span<const std::int32_t> parameter = {});
    bool writeFloat(std::string_view name, float value,
                    std::span<const std::int32_t> parameter = {});

    // How many calls reached the backend (for the benchmarks and tests).
    std::uint64_t backendCalls() const { return m_BackendCalls; }

private:
    const AudioEndpointRecord* endpointFor(Endpoint endpoint) const;

    AudioBackend* m_Backend;
    bool m_Initialised = false;
    bool m_Ready = false;
    bool m_HasRender = false;
    AudioEndpointRecord m_Render;
    AudioEndpointRecord m_Capture;
    std::array<std::uint32_t, 3> m_RenderFeatures{};
    std::array<std::uint32_t, 3> m_CaptureFeatures{};
    std::uint64_t m_BackendCalls = 0;
};

// Strict parsers of a backend's answers: the whole text (blanks around it aside) must be the
// number.
std::optional<std::int32_t> parseIntAnswer(std::string_view text);
std::optional<double> parseFloatAnswer(std::string_view text);

}  // namespace qm::audio
