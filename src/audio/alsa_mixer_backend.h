// The headset's audio over the ALSA mixer of its sound card: the microphone's capture volume and
// switch serve the microphone level and mute, the card's "Mic" playback volume and switch the
// monitoring, so that the app and the desktop's mixer show the same. The properties without a
// standard kernel control (equaliser, voice changer, surround, room, noise processing) go to a
// property store kept in a file of the user's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/audio_backend.h"
#include "platform/alsa_controls.h"

namespace qm::audio {

class AlsaMixerBackend final : public AudioBackend {
public:
    // card: the ALSA card ("hw:N" or an id); controls: the mixer layer; rest: the backend of the
    // properties the card has no control for (may be null: they fail).
    AlsaMixerBackend(std::string card, std::unique_ptr<AlsaControls> controls,
                     std::unique_ptr<AudioBackend> rest);

    std::string name() const override { return "alsa"; }
    std::string unavailableReason() const override;
    int init() override;
    void createDeviceList() override {}
    int deviceCount(Flow flow, std::int32_t& count) override;
    int deviceById(Flow flow, std::int32_t index, AudioEndpointRecord& record) override;
    int propertyControl(const AudioEndpointRecord& endpoint, std::string_view property,
                        PropertyBuffer& value, std::span<const std::int32_t> parameter,
                        bool set) override;

    const std::string& card() const { return m_Card; }

    static constexpr AudioEndpointRecord kRenderRecord{1, 1, 0, 1};
    static constexpr AudioEndpointRecord kCaptureRecord{2, 2, 0, 1};

private:
    // The mixer element and side serving the microphone (capture) or its monitoring (playback).
    struct Level {
        std::string element;
        MixerSide side = MixerSide::Capture;
        // The last scalar written, while the card still holds the step it was written as: read
        // back as written, not as the step's coarser scalar.
        std::optional<float> written;
        long writtenRaw = 0;
    };
    int mixerProperty(Level& level, std::string_view kind, PropertyBuffer& value, bool set);
    std::optional<std::string> findElement(MixerSide side, bool needVolume);

    std::string m_Card;
    std::unique_ptr<AlsaControls> m_Controls;
    std::unique_ptr<AudioBackend> m_Rest;
    bool m_Open = false;
    std::optional<Level> m_Mic;
    std::optional<Level> m_Monitor;
};

// The backend for a real headset (vendor and product id of its USB device): the ALSA mixer of its
// sound card, found through procRoot ("/proc/asound"), or of the card QUILLMARK_ALSA_CARD names;
// the other properties in storePath. Without a card, a backend that fails every call and says why.
std::unique_ptr<AudioBackend> makeHeadsetAudioBackend(std::uint16_t vendorId,
                                                      std::uint16_t productId,
                                                      const std::string& procRoot,
                                                      const std::string& storePath);

}  // namespace qm::audio
