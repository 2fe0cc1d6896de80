/*
 * Serves a headset's microphone and monitoring properties through the mixer of one ALSA card and
 * passes everything else to an inner backend. init opens the card and picks, from the preference
 * lists, the first element with a volume, or for the microphone a switch alone. Until init
 * succeeds, every call fails. propertyControl answers mute, volume, dB and range reads for the
 * capture endpoint and answers the feature query itself. Everything else goes to the inner backend
 * under its own endpoint record. makeHeadsetAudioBackend picks the card or falls back to a null
 * backend.
 */
#include "audio/alsa_mixer_backend.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "audio/audio_properties.h"
#include "audio/emulated_audio_store.h"
#include "platform/trace.h"

namespace qm::audio {
namespace {

// Where USB sound cards put their microphone, most usual first.
constexpr const char* kCaptureElements[] = {"Mic", "Capture", "Headset", "Mic Capture"};
// Where they put its monitoring (the microphone heard in the headphones).
constexpr const char* kMonitorElements[] = {"Mic", "Sidetone", "Mic Playback"};

void answer(PropertyBuffer& buffer, const std::string& text) {
    buffer.fill(0);
    // Zeroing first and copying at most size-1 bytes keeps the text zero-terminated; longer text
    // is cut.
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
}

std::string decimal(double value) {
    char text[32];
    // %.6g gives at most six significant digits, so 0.5 reads as "0.5" and 1.0 as "1".
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

AlsaMixerBackend::AlsaMixerBackend(std::string card, std::unique_ptr<AlsaControls> controls,
                                   std::unique_ptr<AudioBackend> rest)
    : m_Card(std::move(card)), m_Controls(std::move(controls)), m_Rest(std::move(rest)) {}

std::string AlsaMixerBackend::unavailableReason() const {
    if (m_Open)
        return {};
    return "the mixer of ALSA card " + m_Card + " could not be opened";
}

std::optional<std::string> AlsaMixerBackend::findElement(MixerSide side, bool needVolume) {
    // The lists are in order of preference: the first name the card has wins.
    const std::span<const char* const> names = side == MixerSide::Capture
                                                   ? std::span<const char* const>(kCaptureElements)
                                                   : std::span<const char* const>(kMonitorElements);
    for (const char* name : names) {
        if (needVolume ? m_Controls->hasVolume(name, side) : m_Controls->hasSwitch(name, side))
            return std::string(name);
    }
    return std::nullopt;
}

int AlsaMixerBackend::init() {
    // A failed open leaves m_Open false, so later calls fail and unavailableReason names the card.
    if (m_Controls == nullptr || !m_Controls->open(m_Card))
        return kAudioFailed;
    m_Open = true;
    if (auto element = findElement(MixerSide::Capture, true))
        m_Mic = Level{*element, MixerSide::Capture, std::nullopt, 0};
    else if (auto onlySwitch = findElement(MixerSide::Capture, false))
        m_Mic = Level{*onlySwitch, MixerSide::Capture, std::nullopt, 0};
    // The monitor needs a volume; a switch alone gives no m_Monitor.
    if (auto element = findElement(MixerSide::Playback, true))
        m_Monitor = Level{*element, MixerSide::Playback, std::nullopt, 0};
    // The inner backend's result is not checked, so init succeeds as soon as the mixer opens.
    if (m_Rest != nullptr)
        m_Rest->init();
    return kAudioOk;
}

int AlsaMixerBackend::deviceCount(Flow, std::int32_t& count) {
    // One device per flow once open, none before.
    count = m_Open ? 1 : 0;
    return m_Open ? kAudioOk : kAudioFailed;
}

int AlsaMixerBackend::deviceById(Flow flow, std::int32_t index, AudioEndpointRecord& record) {
    if (!m_Open || index != 0)
        return kAudioFailed;
    record = flow == Flow::Render ? kRenderRecord : kCaptureRecord;
    return kAudioOk;
}

int AlsaMixerBackend::propertyControl(const AudioEndpointRecord& endpoint,
                                      std::string_view property, PropertyBuffer& value,
                                      std::span<const std::int32_t> parameter, bool set) {
    if (!m_Open)
        return kAudioFailed;
    using namespace prop;
    // Any record other than kCaptureRecord, the render one included, skips the mixer properties.
    const bool capture = endpoint == kCaptureRecord;
    if (capture) {
        if (property == kVolumeScalar || property == kMute || property == kVolume ||
            property == kMaxVol || property == kMinVol || property == kVolStep)
            return m_Mic ? mixerProperty(*m_Mic, property, value, set) : kAudioFailed;
        if (property == kMonitorVolumeScalar || property == kMonitorMute ||
            property == kMonitorVolume || property == kMonitorMaxVol ||
            property == kMonitorMinVol || property == kMonitorVolStep)
            return m_Monitor ? mixerProperty(*m_Monitor, property, value, set) : kAudioFailed;
    }
    // Only the read is answered here; a set of this property goes on to the inner backend.
    if (property == kSupportFeature && !set) {
        // The store keeps the voice changer's state, so it can be believed.
        answer(value, capture ? "131072,0,0,0,0,0,0" : "0,0,0,0,0,0,0");
        return kAudioOk;
    }
    if (m_Rest == nullptr)
        return kAudioFailed;
    // The inner backend knows only its own records, so the endpoint is mapped onto them.
    const AudioEndpointRecord restRecord =
        capture ? EmulatedAudioStore::kCaptureRecord : EmulatedAudioStore::kRenderRecord;
    return m_Rest->propertyControl(restRecord, property, value, parameter, set);
}

int AlsaMixerBackend::mixerProperty(Level& level, std::string_view kind, PropertyBuffer& value,
                                    bool set) {
    using namespace prop;
    const std::string& element = level.element;
    const MixerSide side = level.side;
    if (kind == kMute || kind == kMonitorMute) {
        if (set) {
            std::int32_t muted = 0;
            // The buffer holds the value as raw bytes, 1 for muted and 0 for unmuted. The mixer
            // switch is the inverse, since on means not muted.
            std::memcpy(&muted, value.data(), sizeof muted);
            if (muted != 0 && muted != 1)
                return kAudioFailed;
            return m_Controls->setSwitch(element, side, muted == 0) ? kAudioOk : kAudioFailed;
        }
        bool on = false;
        if (!m_Controls->switchOn(element, side, on))
            return kAudioFailed;
        // Read back as text, "1" meaning muted.
        answer(value, on ? "0" : "1");
        return kAudioOk;
    }
    long min = 0;
    long max = 0;
    if (kind == kVolumeScalar || kind == kMonitorVolumeScalar) {
        if (!m_Controls->volumeRange(element, side, min, max) || max <= min)
            return kAudioFailed;
        if (set) {
            float scalar = 0;
            std::memcpy(&scalar, value.data(), sizeof scalar);
            if (!std::isfinite(scalar) || scalar < 0.0f || scalar > 1.0f)
                return kAudioFailed;
            // With a raw range of 0 to 127, a scalar of 0.5 writes lround(63.5) = 64.
            const long raw = min + std::lround(static_cast<double>(scalar) * (max - min));
            if (!m_Controls->setVolume(element, side, raw))
                return kAudioFailed;
            // Remembering the scalar with its raw value lets the next read return 0.5 exactly
            // instead of 64/127, as long as the mixer still holds 64.
            level.written = scalar;
            level.writtenRaw = raw;
            return kAudioOk;
        }
        long raw = 0;
        if (!m_Controls->volume(element, side, raw))
            return kAudioFailed;
        if (level.written && raw == level.writtenRaw) {
            answer(value, decimal(static_cast<double>(*level.written)));
        } else {
            // The raw value changed elsewhere, so the remembered scalar is dropped and the value
            // is derived from the range: raw 32 of 0-127 reads as "0.251969".
            level.written.reset();
            answer(value, decimal(static_cast<double>(raw - min) / static_cast<double>(max - min)));
        }
        return kAudioOk;
    }
    // The levels in dB.
    if (kind == kVolume || kind == kMonitorVolume) {
        if (set) {
            std::int32_t dB = 0;
            std::memcpy(&dB, value.data(), sizeof dB);
            // A dB write changes the raw level, so a remembered scalar would no longer match. The
            // value arrives in whole dB and goes to the mixer in hundredths, so -6 is written as
            // -600.
            level.written.reset();
            return m_Controls->setDb(element, side, static_cast<long>(dB) * 100) ? kAudioOk
                                                                                 : kAudioFailed;
        }
        long centiDb = 0;
        if (!m_Controls->db(element, side, centiDb))
            return kAudioFailed;
        answer(value, decimal(static_cast<double>(centiDb) / 100.0));
        return kAudioOk;
    }
    // The range properties are read-only.
    if (set)
        return kAudioFailed;
    long minDb = 0;
    long maxDb = 0;
    if (!m_Controls->dbRange(element, side, minDb, maxDb))
        return kAudioFailed;
    if (kind == kMaxVol || kind == kMonitorMaxVol) {
        answer(value, decimal(static_cast<double>(maxDb) / 100.0));
    } else if (kind == kMinVol || kind == kMonitorMinVol) {
        answer(value, decimal(static_cast<double>(minDb) / 100.0));
    } else {
        if (!m_Controls->volumeRange(element, side, min, max) || max <= min)
            return kAudioFailed;
        // The step is dB per raw step: -4000 to 0 hundredths of a dB over raw 0-100 gives 40 dB /
        // 100 = "0.4".
        answer(value, decimal(static_cast<double>(maxDb - minDb) / 100.0 /
                              static_cast<double>(max - min)));
    }
    return kAudioOk;
}

std::unique_ptr<AudioBackend> makeHeadsetAudioBackend(std::uint16_t vendorId,
                                                      std::uint16_t productId,
                                                      const std::string& procRoot,
                                                      const std::string& storePath) {
    std::string card;
    // A non-empty QUILLMARK_ALSA_CARD overrides the USB search; an empty value is ignored.
    if (const char* named = std::getenv("QUILLMARK_ALSA_CARD"); named != nullptr && *named != 0)
        card = named;
    else
        card = findUsbSoundCard(procRoot, vendorId, productId);
    if (card.empty()) {
        char line[96];
        std::snprintf(line, sizeof line, "no sound card of the headset (USB %04x:%04x) was found",
                      vendorId, productId);
        // With no card, a null backend carries the reason instead of an AlsaMixerBackend.
        return makeNullAudioBackend(line);
    }
    return std::make_unique<AlsaMixerBackend>(card, makeAlsaLibControls(),
                                              std::make_unique<EmulatedAudioStore>(storePath));
}

}  // namespace qm::audio
