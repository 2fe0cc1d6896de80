// What the headset's audio bridge talks to: an audio configuration library with five operations
// (init, build the endpoint list, count endpoints, fetch one, one property call). Implementations:
// the ALSA mixer of the headset's sound card, the emulated property store of the virtual headset,
// and a backend that answers every call with failure when no headset card exists.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace qm::audio {

// The endpoint flows.
enum class Flow : int { Render = 0, Capture = 1 };

// One endpoint as the backend describes it: an opaque id, its type, an opaque word, its state.
struct AudioEndpointRecord {
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::int32_t reserved = 0;
    std::int32_t state = 0;

    bool found() const { return type >= 1; }
    bool operator==(const AudioEndpointRecord&) const = default;
};

// The value buffer of a property call. A write puts the value in machine form (a 32-bit integer
// or float) into its first four bytes; a read answers with the value as NUL-terminated text.
inline constexpr std::size_t kPropertyBufferSize = 1024;
using PropertyBuffer = std::array<std::uint8_t, kPropertyBufferSize>;

// Result of a backend call: 0 is success, anything else failure.
inline constexpr int kAudioOk = 0;
inline constexpr int kAudioFailed = -1;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // A short name for messages: "alsa", "emulated", "none".
    virtual std::string name() const = 0;
    // One line on why this backend has no card (empty when it has one).
    virtual std::string unavailableReason() const { return {}; }
    // 0 when the backend is ready.
    virtual int init() = 0;
    virtual void createDeviceList() = 0;
    // 0 and count set, or failure.
    virtual int deviceCount(Flow flow, std::int32_t& count) = 0;
    virtual int deviceById(Flow flow, std::int32_t index, AudioEndpointRecord& record) = 0;
    // parameter: the channel or mode words, empty for none. set: write value's first four bytes;
    // else answer into value as text. 0 on success.
    virtual int propertyControl(const AudioEndpointRecord& endpoint, std::string_view property,
                                PropertyBuffer& value, std::span<const std::int32_t> parameter,
                                bool set) = 0;
};

// A backend with no headset card: every call fails. reason is what the pages show.
std::unique_ptr<AudioBackend> makeNullAudioBackend(std::string reason);

// The backend every headset uses, chosen by the program at start (the virtual headset's store);
// null until set: each headset then finds its own sound card. The backend set must outlive the
// headsets.
void setDefaultAudioBackend(AudioBackend* backend);
AudioBackend* defaultAudioBackend();

}  // namespace qm::audio
