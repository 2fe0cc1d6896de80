// The ALSA backend over a fake mixer: what the desktop's mixer shows is what the bridge reads and
// writes. Never the machine's own card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "audio/alsa_mixer_backend.h"
#include "audio/audio_bridge.h"
#include "audio/audio_properties.h"
#include "audio/emulated_audio_store.h"

namespace qm::audio {
namespace {

// A card with a "Mic" capture element (steps 0-31, -12..+34.5 dB) and, when asked, a "Mic"
// playback element for the monitoring (0-31, -34.5..+12 dB).
class FakeMixer final : public AlsaControls {
public:
    // Steps 0-31 sitting at 20, dB in hundredths (-1200..3450 is -12..+34.5 dB), switch on.
    struct Element {
        long min = 0, max = 31, raw = 20;
        long minDb = -1200, maxDb = 3450;
        bool on = true;
    };
    // Keyed by element name and side, so "Mic" can exist both as capture and as playback.
    std::map<std::pair<std::string, MixerSide>, Element> elements;
    std::string opened;
    bool opens = true;

    // The playback element starts at step 10 with its switch off, so the monitoring reads as
    // muted.
    explicit FakeMixer(bool monitor) {
        elements[{"Mic", MixerSide::Capture}] = Element{};
        if (monitor)
            elements[{"Mic", MixerSide::Playback}] = Element{0, 31, 10, -3450, 1200, false};
    }
    // A missing element gives nullptr, and every override then returns false; that is how a card
    // without monitoring appears to the backend.
    Element* find(const std::string& name, MixerSide side) {
        const auto found = elements.find({name, side});
        return found == elements.end() ? nullptr : &found->second;
    }

    bool open(const std::string& card) override {
        opened = card;
        return opens;
    }
    // Both report only whether the element exists.
    bool hasVolume(const std::string& e, MixerSide s) override { return find(e, s) != nullptr; }
    bool hasSwitch(const std::string& e, MixerSide s) override { return find(e, s) != nullptr; }
    bool volumeRange(const std::string& e, MixerSide s, long& min, long& max) override {
        Element* element = find(e, s);
        if (element == nullptr)
            return false;
        min = element->min;
        max = element->max;
        return true;
    }
    bool volume(const std::string& e, MixerSide s, long& raw) override {
        Element* element = find(e, s);
        if (element == nullptr)
            return false;
        raw = element->raw;
        return true;
    }
    // A step outside min..max is refused and the element keeps its value.
    bool setVolume(const std::string& e, MixerSide s, long raw) override {
        Element* element = find(e, s);
        if (element == nullptr || raw < element->min || raw > element->max)
            return false;
        element->raw = raw;
        return true;
    }
    bool dbRange(const std::string& e, MixerSide s, long& min, long& max) override {
        Element* element = find(e, s);
        if (element == nullptr)
            return false;
        min = element->minDb;
        max = element->maxDb;
        return true;
    }
    // Linear between the dB ends, with integer division: step 20 gives -1200 + 4650 x 20 / 31 =
    // 1800, that is +18 dB; step 31 gives 3450.
    bool db(const std::string& e, MixerSide s, long& centiDb) override {
        Element* element = find(e, s);
        if (element == nullptr)
            return false;
        centiDb = element->minDb + (element->maxDb - element->minDb) *
                                       (element->raw - element->min) /
                                       (element->max - element->min);
        return true;
    }
    // The inverse of db, truncating: 0 dB (centiDb 0) gives 0 + 1200 x 31 / 4650 = step 8.
    bool setDb(const std::string& e, MixerSide s, long centiDb) override {
        Element* element = find(e, s);
        if (element == nullptr)
            return false;
        element->raw = element->min + (centiDb - element->minDb) * (element->max - element->min) /
                                          (element->maxDb - element->minDb);
        return true;
    }
    bool switchOn(const std::string& e, MixerSide s, bool& on) override {
        Element* element = find(e, s);
        if (element == nullptr)
            return false;
        on = element->on;
        return true;
    }
    bool setSwitch(const std::string& e, MixerSide s, bool on) override {
        Element* element = find(e, s);
        if (element == nullptr)
            return false;
        element->on = on;
        return true;
    }
};

// The backend owns the mixer and the store; these raw pointers let a test look inside them while
// the backend lives. bridge is declared after backend, so it is destroyed first.
struct Rig {
    FakeMixer* mixer;
    EmulatedAudioStore* rest;
    std::unique_ptr<AlsaMixerBackend> backend;
    std::unique_ptr<AudioBridge> bridge;
};

Rig rig(bool monitor) {
    auto mixer = std::make_unique<FakeMixer>(monitor);
    auto rest = std::make_unique<EmulatedAudioStore>();
    // Pointers are taken before the unique_ptrs are moved into the backend.
    Rig r{mixer.get(), rest.get(), nullptr, nullptr};
    r.backend = std::make_unique<AlsaMixerBackend>("hw:3", std::move(mixer), std::move(rest));
    r.bridge = std::make_unique<AudioBridge>(r.backend.get());
    EXPECT_TRUE(r.bridge->InitAudio());
    return r;
}

constexpr std::int32_t kMaster[] = {-1};
constexpr std::int32_t kMonitor[] = {0};

TEST(AlsaMixerBackend, TheMicrophoneLevelIsTheCardsCaptureVolume) {
    Rig r = rig(true);
    EXPECT_EQ(r.mixer->opened, "hw:3");
    ASSERT_TRUE(r.bridge->writeFloat(prop::kVolumeScalar, 0.40f, kMaster));
    EXPECT_EQ(r.mixer->find("Mic", MixerSide::Capture)->raw, 12);  // 0.4 x 31, rounded
    // 12 steps of 31 are 38.7 %; what was written reads back while the card holds its step.
    EXPECT_EQ(scalarToPercent(*r.bridge->readFloat(prop::kVolumeScalar, kMaster)), 40);
    // The desktop's mixer moves the slider: its value is read.
    r.mixer->find("Mic", MixerSide::Capture)->raw = 31;
    // Step 31 of 31 reads as 100 %, and kVolume then reads the dB at that step, 3450 / 100.
    EXPECT_EQ(scalarToPercent(*r.bridge->readFloat(prop::kVolumeScalar, kMaster)), 100);
    // The limits come from the capture element's dB range, in hundredths: 3450 and -1200.
    EXPECT_DOUBLE_EQ(*r.bridge->readFloat(prop::kMaxVol), 34.5);
    EXPECT_DOUBLE_EQ(*r.bridge->readFloat(prop::kMinVol), -12.0);
    EXPECT_DOUBLE_EQ(*r.bridge->readFloat(prop::kVolume, kMaster), 34.5);
}

TEST(AlsaMixerBackend, MuteIsTheSwitchTurnedOff) {
    Rig r = rig(true);
    EXPECT_EQ(r.bridge->readInt(prop::kMute), 0);
    // Mute reads 1 when a switch is off, 0 when on.
    EXPECT_EQ(r.bridge->readInt(prop::kMonitorMute), 1);  // its playback switch is off
    ASSERT_TRUE(r.bridge->writeInt(prop::kMute, 1));
    EXPECT_FALSE(r.mixer->find("Mic", MixerSide::Capture)->on);
    ASSERT_TRUE(r.bridge->writeInt(prop::kMonitorMute, 0));
    EXPECT_TRUE(r.mixer->find("Mic", MixerSide::Playback)->on);
    // Only 0 and 1 are accepted as a mute value.
    EXPECT_FALSE(r.bridge->writeInt(prop::kMute, 2));
}

TEST(AlsaMixerBackend, ACardWithoutMonitoringSaysSoAndTheRestGoesToTheStore) {
    Rig r = rig(false);
    // Without a playback "Mic" element every monitoring property fails, reads and writes alike.
    EXPECT_FALSE(r.bridge->readFloat(prop::kMonitorMaxVol));
    EXPECT_FALSE(r.bridge->writeFloat(prop::kMonitorVolumeScalar, 0.5f, kMonitor));
    // A property the mixer has no element for is kept in the store and read back from it.
    ASSERT_TRUE(r.bridge->writeInt("EQ_Slider5", 5));
    EXPECT_EQ(std::get<std::int32_t>(*r.rest->value("EQ_Slider5")), 5);
    EXPECT_EQ(r.bridge->readInt("EQ_Slider5"), 5);
    // The voice changer's state comes from the store and can be believed.
    EXPECT_TRUE(r.bridge->features(Endpoint::Capture)[0] & kFeatureMagicVoiceState);
}

// The card refuses to open, so InitAudio fails, each later call fails too, and the reason names
// the card; no store is given.
TEST(AlsaMixerBackend, ACardThatDoesNotOpenFailsEveryCall) {
    auto mixer = std::make_unique<FakeMixer>(true);
    mixer->opens = false;
    AlsaMixerBackend backend("hw:9", std::move(mixer), nullptr);
    AudioBridge bridge(&backend);
    EXPECT_FALSE(bridge.InitAudio());
    EXPECT_FALSE(bridge.readInt(prop::kMute));
    EXPECT_EQ(bridge.unavailableReason(), "the mixer of ALSA card hw:9 could not be opened");
}

TEST(AlsaCard, TheHeadsetsCardIsFoundByItsUsbIds) {
    // mkdtemp replaces the X's in place, so pattern then names the new directory.
    char pattern[] = "/tmp/quillmark-asound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    // A fake sound-card tree: each card directory holds a usbid file of "vendor:product"; "cards"
    // has no such file and must be passed over.
    for (const auto& [card, id] :
         {std::pair{"card0", "8086:a0c8"}, std::pair{"card2", "0c76:161f"}}) {
        std::filesystem::create_directories(root / card);
        std::ofstream(root / card / "usbid") << id << "\n";
    }
    std::filesystem::create_directories(root / "cards");
    // The matching directory, card2, is reported as "hw:2"; an unmatched product gives an empty
    // string.
    EXPECT_EQ(findUsbSoundCard(root, 0x0C76, 0x161F), "hw:2");
    EXPECT_EQ(findUsbSoundCard(root, 0x0C76, 0x1234), "");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace qm::audio
