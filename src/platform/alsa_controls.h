// The few mixer operations the ALSA backend needs from a sound card, so that its tests run over a
// fake card and never the machine's. Element names are ALSA simple mixer element names ("Mic").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qm::audio {

enum class MixerSide { Capture, Playback };

class AlsaControls {
public:
    virtual ~AlsaControls() = default;
    // Opens the mixer of an ALSA card ("hw:1", or a card's id such as "PCH"). False when it
    // cannot be opened.
    virtual bool open(const std::string& card) = 0;
    virtual bool hasVolume(const std::string& element, MixerSide side) = 0;
    virtual bool hasSwitch(const std::string& element, MixerSide side) = 0;
    // Raw volume steps and their range; false when the element has no such volume.
    virtual bool volumeRange(const std::string& element, MixerSide side, long& min, long& max) = 0;
    virtual bool volume(const std::string& element, MixerSide side, long& raw) = 0;
    virtual bool setVolume(const std::string& element, MixerSide side, long raw) = 0;
    // Levels in hundredths of a dB.
    virtual bool dbRange(const std::string& element, MixerSide side, long& min, long& max) = 0;
    virtual bool db(const std::string& element, MixerSide side, long& centiDb) = 0;
    virtual bool setDb(const std::string& element, MixerSide side, long centiDb) = 0;
    // A switch is on when the sound passes (not muted).
    virtual bool switchOn(const std::string& element, MixerSide side, bool& on) = 0;
    virtual bool setSwitch(const std::string& element, MixerSide side, bool on) = 0;
};

// The controls of alsa-lib.
std::unique_ptr<AlsaControls> makeAlsaLibControls();

// The ALSA card ("hw:N") of the USB sound device with these ids, from procRoot's
// "cardN/usbid" files ("vvvv:pppp"); empty when none matches.
std::string findUsbSoundCard(const std::string& procRoot, std::uint16_t vendorId,
                             std::uint16_t productId);

}  // namespace qm::audio
