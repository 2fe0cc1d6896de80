// alsa-lib's simple mixer behind AlsaControls.
#include <alsa/asoundlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/alsa_controls.h"
#include "platform/trace.h"

namespace qm::audio {
namespace {

// Holds one alsa-lib mixer handle, set by a successful open and closed by the destructor. Every
// element operation looks the element up by name through find, which returns null until open has
// succeeded, so until then every query and setter answers false.
class AlsaLibControls final : public AlsaControls {
public:
    ~AlsaLibControls() override {
        if (m_Mixer != nullptr)
            snd_mixer_close(m_Mixer);
    }

    // A second call keeps the mixer already open and returns true, whatever card it names.
    bool open(const std::string& card) override {
        if (m_Mixer != nullptr)
            return true;
        snd_mixer_t* mixer = nullptr;
        if (snd_mixer_open(&mixer, 0) < 0)
            return false;
        // Attach, register the simple element layer, then load, in that order. On any failure the
        // partly set-up handle is closed, so m_Mixer stays null.
        if (snd_mixer_attach(mixer, card.c_str()) < 0 ||
            snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
            tracef("audio: the mixer of ALSA card %s cannot be opened", card.c_str());
            snd_mixer_close(mixer);
            return false;
        }
        m_Mixer = mixer;
        return true;
    }

    bool hasVolume(const std::string& element, MixerSide side) override {
        snd_mixer_elem_t* e = find(element);
        return e != nullptr &&
               (side == MixerSide::Capture ? snd_mixer_selem_has_capture_volume(e)
                                           : snd_mixer_selem_has_playback_volume(e));
    }
    bool hasSwitch(const std::string& element, MixerSide side) override {
        snd_mixer_elem_t* e = find(element);
        return e != nullptr &&
               (side == MixerSide::Capture ? snd_mixer_selem_has_capture_switch(e)
                                           : snd_mixer_selem_has_playback_switch(e));
    }
    // Each volume and dB call first checks hasVolume, so an element without a volume on that side
    // gives false before alsa-lib is asked for it. find then runs a second time, handling pending
    // events again.
    bool volumeRange(const std::string& element, MixerSide side, long& min, long& max) override {
        if (!hasVolume(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        return (side == MixerSide::Capture
                    ? snd_mixer_selem_get_capture_volume_range(e, &min, &max)
                    : snd_mixer_selem_get_playback_volume_range(e, &min, &max)) == 0;
    }
    bool volume(const std::string& element, MixerSide side, long& raw) override {
        if (!hasVolume(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        // Only the front left channel is read; on a multichannel element the others may differ and
        // are not reported.
        const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
        return (side == MixerSide::Capture
                    ? snd_mixer_selem_get_capture_volume(e, channel, &raw)
                    : snd_mixer_selem_get_playback_volume(e, channel, &raw)) == 0;
    }
    bool setVolume(const std::string& element, MixerSide side, long raw) override {
        if (!hasVolume(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        // The setters apply one value to every channel of the element.
        return (side == MixerSide::Capture ? snd_mixer_selem_set_capture_volume_all(e, raw)
                                           : snd_mixer_selem_set_playback_volume_all(e, raw)) == 0;
    }
    bool dbRange(const std::string& element, MixerSide side, long& min, long& max) override {
        if (!hasVolume(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        return (side == MixerSide::Capture
                    ? snd_mixer_selem_get_capture_dB_range(e, &min, &max)
                    : snd_mixer_selem_get_playback_dB_range(e, &min, &max)) == 0;
    }
    bool db(const std::string& element, MixerSide side, long& centiDb) override {
        if (!hasVolume(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
        return (side == MixerSide::Capture
                    ? snd_mixer_selem_get_capture_dB(e, channel, &centiDb)
                    : snd_mixer_selem_get_playback_dB(e, channel, &centiDb)) == 0;
    }
    bool setDb(const std::string& element, MixerSide side, long centiDb) override {
        if (!hasVolume(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        return (side == MixerSide::Capture
                    ? snd_mixer_selem_set_capture_dB_all(e, centiDb, 0)
                    : snd_mixer_selem_set_playback_dB_all(e, centiDb, 0)) == 0;
    }
    bool switchOn(const std::string& element, MixerSide side, bool& on) override {
        if (!hasSwitch(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        int value = 0;
        const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
        if ((side == MixerSide::Capture
                 ? snd_mixer_selem_get_capture_switch(e, channel, &value)
                 : snd_mixer_selem_get_playback_switch(e, channel, &value)) != 0)
            return false;
        // Any nonzero switch value counts as on, which here means the sound passes.
        on = value != 0;
        return true;
    }
    bool setSwitch(const std::string& element, MixerSide side, bool on) override {
        if (!hasSwitch(element, side))
            return false;
        snd_mixer_elem_t* e = find(element);
        return (side == MixerSide::Capture
                    ? snd_mixer_selem_set_capture_switch_all(e, on ? 1 : 0)
                    : snd_mixer_selem_set_playback_switch_all(e, on ? 1 : 0)) == 0;
    }

private:
    // Looks up index 0 of the name only. The id is allocated on this call's stack, so it lives
    // only until find returns.
    snd_mixer_elem_t* find(const std::string& element) {
        if (m_Mixer == nullptr)
            return nullptr;
        snd_mixer_handle_events(m_Mixer);  // what the desktop mixer changed meanwhile
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, element.c_str());
        return snd_mixer_find_selem(m_Mixer, id);
    }

    snd_mixer_t* m_Mixer = nullptr;
};

}  // namespace

// The controls start unopened; open must succeed before any other call can return true.
std::unique_ptr<AlsaControls> makeAlsaLibControls() {
    return std::make_unique<AlsaLibControls>();
}

std::string findUsbSoundCard(const std::string& procRoot, std::uint16_t vendorId,
                             std::uint16_t productId) {
    char wanted[16];
    // Both ids are formatted as four lowercase hex digits, e.g. 0x046d and 0x0a44 give
    // "046d:0a44", which must equal the first word of a usbid file exactly.
    std::snprintf(wanted, sizeof wanted, "%04x:%04x", vendorId, productId);
    std::error_code error;
    // A procRoot that cannot be listed sets error and yields no entries, so the result is empty.
    // When several cards match, the first one the listing yields wins.
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const std::string name = entry.path().filename().string();
        // Only "card" followed by one or more digits qualifies: "card1" gives "hw:1", while "card"
        // and "cards" are skipped.
        if (!name.starts_with("card") || name.size() == 4 ||
            name.find_first_not_of("0123456789", 4) != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "usbid");
        std::string id;
        if (file >> id && id == wanted)
            return "hw:" + name.substr(4);
    }
    return {};
}

}  // namespace qm::audio
