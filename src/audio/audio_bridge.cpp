/*
 * Drives one headset's audio backend: InitAudio starts it once, picks a playback endpoint by a
 * preference order of types, picks the first microphone endpoint, reads each endpoint's three
 * feature words and then probes every known property. All later reads and writes go through
 * GetAudioProperty and SetAudioProperty. These refuse to call the backend until init succeeded and
 * the endpoint was found. They count the calls that do reach it. The typed helpers choose the
 * endpoint from the property name and parse the text answer strictly, so a garbled answer becomes
 * no value.
 */
#include "audio/audio_bridge.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio_properties.h"
#include "platform/trace.h"

namespace qm::audio {
namespace {

// Endpoint types the playback endpoint is looked for by, in this order, each in state 1.
constexpr std::int32_t kRenderTypes[] = {1, 12, 7, 4};
constexpr std::int32_t kCaptureType = 2;
constexpr std::int32_t kActiveState = 1;
// The feature answer has at least this many pieces; words come from pieces 0, 4 and 6.
constexpr std::size_t kFeaturePieces = 7;
// Indexes into the non-blank pieces from splitPieces, in the order the three feature words are
// stored.
constexpr std::size_t kFeatureFields[] = {0, 4, 6};

constexpr std::int32_t kParamMaster[] = {-1};
constexpr std::int32_t kParamMonitor[] = {0};
// Parameter words passed to the backend: a master channel, the monitoring channel, and the three
// words the surround property takes.
constexpr std::int32_t kParamSurround[] = {4, -1, 0};

// Leading blanks are only spaces and tabs; trailing ones also include CR and LF, so an answer like
// " 12\r\n" trims to "12".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// strnlen stops at the buffer's end, so an answer that fills all 1024 bytes with no NUL is still
// cut there.
std::string answerText(const PropertyBuffer& buffer) {
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    return std::string(begin, strnlen(begin, buffer.size()));
}

std::vector<std::string_view> splitPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        // Blank pieces are dropped, so "1, ,2" gives two pieces; feature fields are counted over
        // the pieces that remain.
        if (!trimmed(piece).empty())
            pieces.push_back(trimmed(piece));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return pieces;
}

}  // namespace

std::optional<std::int32_t> parseIntAnswer(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts a leading minus but not a plus, so a plus is stripped here: "+5" parses
    // as 5.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be consumed: "12abc" and "" both give no value, as does a number
    // outside int32.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parseFloatAnswer(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also parses "inf" and "nan"; the isfinite test turns those into no value.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string AudioBridge::unavailableReason() const {
    if (m_Backend == nullptr)
        return "no audio backend";
    if (const std::string reason = m_Backend->unavailableReason(); !reason.empty())
        return reason;
    if (!m_Ready)
        return "the headset's audio controls did not answer";
    if (!m_HasRender)
        return "the headset's sound card has no playback endpoint";
    return {};
}

// m_Initialised is set before any backend call, so a failed start is not retried; a later call
// answers m_HasRender, which stays false on every early return.
bool AudioBridge::InitAudio() {
    if (m_Initialised)
        return m_HasRender;
    m_Initialised = true;
    if (m_Backend == nullptr)
        return false;
    if (m_Backend->init() != kAudioOk) {
        tracef("audio: the %s backend did not start", m_Backend->name().c_str());
        return false;
    }
    // m_Ready must be true before FindAudioEndpoints, because endpointFor refuses every property
    // call until it is.
    m_Ready = true;
    m_Backend->createDeviceList();
    std::int32_t count = 0;
    // Without at least one playback endpoint the endpoints are not looked up and nothing is
    // probed.
    if (m_Backend->deviceCount(Flow::Render, count) != kAudioOk || count <= 0)
        return false;
    FindAudioEndpoints();
    m_HasRender = m_Render.found();
    ProbeAudioProperties();
    return m_HasRender;
}

void AudioBridge::FindAudioEndpoints() {
    if (m_Backend == nullptr)
        return;
    std::int32_t count = 0;
    if (m_Backend->deviceCount(Flow::Render, count) == kAudioOk) {
        for (std::int32_t type : kRenderTypes) {
            // Every index is scanned for one type before the next type is tried, so a type-12
            // endpoint at index 0 loses to a type-1 endpoint at index 3. The found() guard also
            // keeps an endpoint from an earlier call.
            for (std::int32_t i = 0; i < count && !m_Render.found(); ++i) {
                AudioEndpointRecord record;
                if (m_Backend->deviceById(Flow::Render, i, record) == kAudioOk &&
                    record.type == type && record.state == kActiveState)
                    m_Render = record;
            }
            if (m_Render.found())
                break;
        }
    }
    count = 0;
    if (m_Backend->deviceCount(Flow::Capture, count) == kAudioOk) {
        // The microphone endpoint is the first of type 2 in index order, whatever its state.
        for (std::int32_t i = 0; i < count; ++i) {
            AudioEndpointRecord record;
            if (m_Backend->deviceById(Flow::Capture, i, record) == kAudioOk &&
                record.type == kCaptureType) {
                m_Capture = record;
                break;
            }
        }
    }
    // The feature queries go through endpointFor, so an endpoint that was not found keeps all-zero
    // feature words.
    QueryEndpointFeatures(Endpoint::Capture);
    QueryEndpointFeatures(Endpoint::Render);
}

void AudioBridge::QueryEndpointFeatures(Endpoint endpoint) {
    std::string text;
    if (GetAudioProperty(endpoint, prop::kSupportFeature, {}, text) != kAudioOk)
        return;
    const std::vector<std::string_view> pieces = splitPieces(text);
    // Too few pieces leaves the stored words untouched.
    if (pieces.size() < kFeaturePieces) {
        tracef("audio: the feature answer \"%s\" has %zu pieces, not %zu", text.c_str(),
               pieces.size(), kFeaturePieces);
        return;
    }
    // The words are parsed into a local array and stored only if all three parse. A negative or
    // non-numeric field, which from_chars rejects for an unsigned type, leaves the previous words
    // in place.
    std::array<std::uint32_t, 3> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view piece = pieces[kFeatureFields[i]];
        std::uint32_t word = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), word);
        if (error != std::errc() || end != piece.data() + piece.size()) {
            tracef("audio: the feature answer \"%s\" is not numbers", text.c_str());
            return;
        }
        words[i] = word;
    }
    (endpoint == Endpoint::Render ? m_RenderFeatures : m_CaptureFeatures) = words;
}

// Reads each known property and, when the read fails, writes four zero bytes to it. Those bytes
// are integer 0 and float 0.0f alike. The list has 24 properties, so the probe makes at most 48
// backend calls.
void AudioBridge::ProbeAudioProperties() {
    struct Probe {
        std::string_view name;
        std::span<const std::int32_t> readParameter;
        std::span<const std::int32_t> writeParameter;
    };
    std::vector<Probe> probes = {
        {prop::kSurround, kParamSurround, kParamSurround},
        {prop::kNoiseProcessing, kParamMonitor, {}},
        {prop::kVolume, kParamMaster, kParamMaster},
        {prop::kEqEnable, {}, {}},
    };
    std::vector<std::string> sliders;
    for (int b = 0; b < 10; ++b)
        sliders.push_back(eqSliderName(b));
    for (const std::string& slider : sliders)
        probes.push_back({slider, {}, {}});
    for (std::string_view name :
         {prop::kRoomEnable, prop::kRoomEnvironment, prop::kRoomSize, prop::kMute})
        probes.push_back({name, {}, {}});
    probes.push_back({prop::kVolumeScalar, kParamMaster, kParamMaster});
    probes.push_back({prop::kMonitorVolume, kParamMonitor, kParamMonitor});
    probes.push_back({prop::kMonitorMute, {}, {}});
    probes.push_back({prop::kMonitorVolumeScalar, kParamMonitor, kParamMonitor});
    probes.push_back({prop::kMagicEnable, {}, {}});
    probes.push_back({prop::kMagicSelection, {}, {}});

    for (const Probe& probe : probes) {
        const Endpoint endpoint =
            isRenderProperty(probe.name) ? Endpoint::Render : Endpoint::Capture;
        std::string ignored;
        if (GetAudioProperty(endpoint, probe.name, probe.readParameter, ignored) == kAudioOk)
            continue;
        // A read failure of any kind, including a property the backend has never stored, leads to
        // the zero write; the write's own result is ignored.
        const std::uint8_t zero[4] = {};
        SetAudioProperty(endpoint, probe.name, std::span<const std::uint8_t, 4>(zero),
                         probe.writeParameter);
    }
}

// Null when there is no backend, init has not succeeded or the endpoint was never found; callers
// then fail without touching the backend or the call counter.
const AudioEndpointRecord* AudioBridge::endpointFor(Endpoint endpoint) const {
    const AudioEndpointRecord& record = this->record(endpoint);
    if (m_Backend == nullptr || !m_Ready || !record.found())
        return nullptr;
    return &record;
}

int AudioBridge::GetAudioProperty(Endpoint endpoint, std::string_view name,
                                  std::span<const std::int32_t> parameter, std::string& text) {
    // Cleared first so that every failure leaves text empty.
    text.clear();
    const AudioEndpointRecord* record = endpointFor(endpoint);
    if (record == nullptr)
        return kAudioFailed;
    // The buffer starts zeroed, so an answer shorter than the buffer is always NUL-terminated for
    // answerText.
    PropertyBuffer buffer{};
    ++m_BackendCalls;
    const int result = m_Backend->propertyControl(*record, name, buffer, parameter, false);
    if (result != kAudioOk)
        return result;
    text = answerText(buffer);
    return kAudioOk;
}

int AudioBridge::SetAudioProperty(Endpoint endpoint, std::string_view name,
                                  std::span<const std::uint8_t, 4> value,
                                  std::span<const std::int32_t> parameter) {
    const AudioEndpointRecord* record = endpointFor(endpoint);
    if (record == nullptr)
        return kAudioFailed;
    PropertyBuffer buffer{};
    // Only the first four bytes carry the value; the remaining 1020 stay zero.
    std::memcpy(buffer.data(), value.data(), value.size());
    ++m_BackendCalls;
    return m_Backend->propertyControl(*record, name, buffer, parameter, true);
}

// The endpoint comes from isRenderProperty, so names outside the playback list, including
// GetSupportFeature and the volume limits, are asked of the microphone endpoint.
std::optional<std::int32_t> AudioBridge::readInt(std::string_view name,
                                                 std::span<const std::int32_t> parameter) {
    std::string text;
    const Endpoint endpoint = isRenderProperty(name) ? Endpoint::Render : Endpoint::Capture;
    if (GetAudioProperty(endpoint, name, parameter, text) != kAudioOk)
        return std::nullopt;
    const std::optional<std::int32_t> value = parseIntAnswer(text);
    if (!value)
        tracef("audio: %.*s answered \"%s\", not a whole number", static_cast<int>(name.size()),
               name.data(), text.c_str());
    return value;
}

std::optional<double> AudioBridge::readFloat(std::string_view name,
                                             std::span<const std::int32_t> parameter) {
    std::string text;
    const Endpoint endpoint = isRenderProperty(name) ? Endpoint::Render : Endpoint::Capture;
    if (GetAudioProperty(endpoint, name, parameter, text) != kAudioOk)
        return std::nullopt;
    const std::optional<double> value = parseFloatAnswer(text);
    if (!value)
        tracef("audio: %.*s answered \"%s\", not a number", static_cast<int>(name.size()),
               name.data(), text.c_str());
    return value;
}

bool AudioBridge::writeInt(std::string_view name, std::int32_t value,
                           std::span<const std::int32_t> parameter) {
    // The integer is copied in host byte order, the machine form the backend reads back with
    // memcpy.
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &value, bytes.size());
    const Endpoint endpoint = isRenderProperty(name) ? Endpoint::Render : Endpoint::Capture;
    return SetAudioProperty(endpoint, name, bytes, parameter) == kAudioOk;
}

bool AudioBridge::writeFloat(std::string_view name, float value,
                             std::span<const std::int32_t> parameter) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &value, bytes.size());
    const Endpoint endpoint = isRenderProperty(name) ? Endpoint::Render : Endpoint::Capture;
    return SetAudioProperty(endpoint, name, bytes, parameter) == kAudioOk;
}

}  // namespace qm::audio
