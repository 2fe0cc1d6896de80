// The headset's audio bridge over a scripted backend and over the virtual headset's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_bridge.h"
#include "audio/audio_properties.h"
#include "audio/emulated_audio_store.h"
#include "platform/atomic_file.h"

namespace qm::audio {
namespace {

// A backend that answers from a table and records every property call.
class ScriptedBackend final : public AudioBackend {
public:
    // The fields run id, type, an unnamed third field, then state, as the endpoint-choice cases
    // show. Each backend starts with one render endpoint and one capture endpoint, both in state
    // 1, so InitAudio finds both unless a test replaces or clears a list.
    std::vector<AudioEndpointRecord> render{{1, 1, 0, 1}};
    std::vector<AudioEndpointRecord> capture{{2, 2, 0, 1}};
    // The transparent std::less<> lets find take the property's string_view directly, without
    // building a std::string key.
    std::map<std::string, std::string, std::less<>> answers;  // reads that succeed
    // One entry per propertyControl call, with its parameter copied out of the span. value holds
    // the first four bytes of the buffer as an int32, so a zero written as an int or as a float
    // shows as 0.
    struct Call {
        std::string name;
        bool set;
        std::vector<std::int32_t> parameter;
        std::int32_t value;
    };
    std::vector<Call> calls;

    std::string name() const override { return "scripted"; }
    int init() override { return kAudioOk; }
    void createDeviceList() override {}
    // The count is simply the size of the flow's list, so clearing a list makes that flow report
    // no devices.
    int deviceCount(Flow flow, std::int32_t& count) override {
        count = static_cast<std::int32_t>((flow == Flow::Render ? render : capture).size());
        return kAudioOk;
    }
    int deviceById(Flow flow, std::int32_t index, AudioEndpointRecord& record) override {
        record = (flow == Flow::Render ? render : capture)[static_cast<std::size_t>(index)];
        return kAudioOk;
    }
    int propertyControl(const AudioEndpointRecord&, std::string_view property,
                        PropertyBuffer& value, std::span<const std::int32_t> parameter,
                        bool set) override {
        std::int32_t written = 0;
        // The bytes are copied before anything is answered, so for a set the entry records the
        // value being written.
        std::memcpy(&written, value.data(), sizeof written);
        calls.push_back(
            {std::string(property), set, {parameter.begin(), parameter.end()}, written});
        // Sets always succeed and store nothing, so a later read of the same property still
        // answers from the table.
        if (set)
            return kAudioOk;
        const auto found = answers.find(property);
        // A property missing from answers fails the read. The probe test relies on this to decide
        // which properties get a zero written.
        if (found == answers.end())
            return kAudioFailed;
        // The answer is copied with its terminating NUL, so the bridge reads it as a C string.
        std::memcpy(value.data(), found->second.c_str(), found->second.size() + 1);
        return kAudioOk;
    }
};

TEST(AudioBridge, AFailedOrUnparsableReadIsAFailureNotZero) {
    ScriptedBackend backend;
    // EQ_Slider1 carries a trailing space yet still reads as -7. MonitorMute has no answer, so the
    // backend itself fails that read.
    backend.answers = {{"GetSupportFeature", "0,0,0,0,0,0,0"}, {"MuteControl", "1"},
                       {"VolumeScalarControl", "0.53"},        {"Enable_MAGICVOICE", "on"},
                       {"MagicVoice_Selection", ""},           {"EQ_Slider1", "-7 "}};
    AudioBridge bridge(&backend);
    ASSERT_TRUE(bridge.InitAudio());
    EXPECT_EQ(bridge.readInt(prop::kMute), 1);
    EXPECT_EQ(bridge.readInt("EQ_Slider1"), -7);
    EXPECT_FALSE(bridge.readInt(prop::kMonitorMute));     // the backend failed
    EXPECT_FALSE(bridge.readInt(prop::kMagicEnable));     // not a number
    EXPECT_FALSE(bridge.readInt(prop::kMagicSelection));  // empty answer
    EXPECT_FALSE(bridge.readInt(prop::kVolumeScalar));    // not a whole number
    EXPECT_DOUBLE_EQ(*bridge.readFloat(prop::kVolumeScalar), 0.53);
}

TEST(AudioBridge, CallsOnAnEndpointNeverFoundDoNotReachTheBackend) {
    ScriptedBackend backend;
    backend.capture.clear();
    AudioBridge bridge(&backend);
    ASSERT_TRUE(bridge.InitAudio());
    // The probe's calls are dropped so that only the calls below are counted. Mute and the volume
    // scalar live on the capture endpoint, which is missing here, while the EQ sliders live on the
    // playback endpoint.
    backend.calls.clear();
    EXPECT_FALSE(bridge.writeFloat(prop::kVolumeScalar, 0.5f));
    EXPECT_FALSE(bridge.readInt(prop::kMute));
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_TRUE(bridge.writeInt("EQ_Slider3", 4));  // the playback endpoint is there
    EXPECT_EQ(backend.calls.size(), 1u);
}

TEST(AudioBridge, WithoutABackendNothingIsCalledAndEverythingFails) {
    auto none = makeNullAudioBackend("no sound card of the headset was found");
    AudioBridge bridge(none.get());
    EXPECT_FALSE(bridge.InitAudio());
    EXPECT_FALSE(bridge.writeInt(prop::kEqEnable, 1));
    EXPECT_FALSE(bridge.readFloat(prop::kVolumeScalar));
    // The reason given to the null backend is passed through unchanged, and the call counter
    // proves it was never touched.
    EXPECT_EQ(bridge.unavailableReason(), "no sound card of the headset was found");
    EXPECT_EQ(bridge.backendCalls(), 0u);
}

TEST(AudioBridge, ThePlaybackEndpointIsChosenByTypeOrderAndState) {
    struct Case {
        std::vector<AudioEndpointRecord> render;
        std::int32_t chosenId;
    };
    // In the first case, id 10 has type 12 and id 11 has type 1, so 11 wins even though it comes
    // second. An id of 0 stands for no endpoint chosen.
    const Case cases[] = {
        {{{10, 12, 0, 1}, {11, 1, 0, 1}}, 11},  // type 1 first, wherever it is
        {{{10, 1, 0, 0}, {11, 12, 0, 1}}, 11},  // type 1 in state 0 is skipped
        {{{10, 4, 0, 1}, {11, 7, 0, 1}}, 11},   // 7 before 4
        {{{10, 3, 0, 1}}, 0},                   // none of the types: not found
    };
    for (const Case& c : cases) {
        ScriptedBackend backend;
        backend.render = c.render;
        AudioBridge bridge(&backend);
        // The result is not checked, since only the chosen record matters in this test.
        bridge.InitAudio();
        EXPECT_EQ(bridge.record(Endpoint::Render).id, c.chosenId);
    }
}

TEST(AudioBridge, FeatureWordsNeedSevenPiecesOfNumbers) {
    struct Case {
        const char* answer;
        std::uint32_t first;
    };
    // The answer is split on commas, and empty pieces are dropped. "131072,,2,3,4,5,6" leaves six
    // pieces, one short of seven, so the feature words stay zero. A non-numeric piece has the same
    // effect.
    const Case cases[] = {
        {"131072,1,2,3,4,5,6", 131072},
        {"131072,,2,3,4,5,6", 0},  // an empty piece is dropped: six are too few
        {"x,1,2,3,4,5,6", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        ScriptedBackend backend;
        backend.answers = {{"GetSupportFeature", c.answer}};
        AudioBridge bridge(&backend);
        bridge.InitAudio();
        EXPECT_EQ(bridge.features(Endpoint::Capture)[0], c.first) << c.answer;
    }
}

TEST(AudioBridge, TheProbeWritesZeroOnlyWhereTheReadFailed) {
    ScriptedBackend backend;
    // Only these two reads succeed. Every other property the probe reads fails, and so gets a zero
    // written back.
    backend.answers = {{"VolumeControl", "-3.5"}, {"EQ_Slider4", "2"}};
    AudioBridge bridge(&backend);
    bridge.InitAudio();
    std::vector<std::string> written;
    for (const auto& call : backend.calls) {
        if (!call.set)
            continue;
        written.push_back(call.name);
        EXPECT_EQ(call.value, 0);
        // Noise processing is probed with parameter {0} but written with no parameter at all.
        if (call.name == prop::kNoiseProcessing) {
            EXPECT_TRUE(call.parameter.empty());  // read with {0}, written without
        }
        if (call.name == prop::kSurround) {
            EXPECT_EQ(call.parameter, (std::vector<std::int32_t>{4, -1, 0}));
        }
    }
    EXPECT_EQ(std::count(written.begin(), written.end(), "VolumeControl"), 0);
    EXPECT_EQ(std::count(written.begin(), written.end(), "EQ_Slider4"), 0);
    EXPECT_EQ(std::count(written.begin(), written.end(), "EQ_Slider5"), 1);
    // There are 22 zero writes in all, one for each failed read the probe follows with a write.
    EXPECT_EQ(written.size(), 22u);
}

TEST(AudioLevels, AFloatLevelReadsBackInPercentWithoutLosingAStep) {
    for (int percent = 0; percent <= 100; ++percent)
        EXPECT_EQ(scalarToPercent(static_cast<float>(percent) / 100.0f), percent);
    // The conversion truncates rather than rounds: 0.375 gives 37 and 0.529 gives 52. Even so,
    // each percent/100 float must map back to the same percent, even when the float lands just
    // below the exact value. Values outside 0 to 1 clamp to 0 or 100.
    EXPECT_EQ(scalarToPercent(0.375), 37);
    EXPECT_EQ(scalarToPercent(0.529), 52);
    EXPECT_EQ(scalarToPercent(1.7), 100);
    EXPECT_EQ(scalarToPercent(-0.2), 0);
}

class StoreFile : public ::testing::Test {
protected:
    // Each test gets its own fresh folder, which is removed afterwards, so no stored file carries
    // over between tests.
    void SetUp() override {
        char pattern[] = "/tmp/quillmark-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }
    std::string path() const { return m_Dir + "/headset-audio.json"; }
    std::string m_Dir;
};

TEST_F(StoreFile, ALaterStoreReadsBackWhatAnEarlierOneSet) {
    {
        EmulatedAudioStore store(path());
        AudioBridge bridge(&store);
        ASSERT_TRUE(bridge.InitAudio());
        EXPECT_TRUE(bridge.writeFloat(prop::kVolumeScalar, 0.53f));
        EXPECT_TRUE(bridge.writeInt("EQ_Slider5", 5));
        EXPECT_TRUE(bridge.writeInt(prop::kMagicSelection, 1));
    }
    // A second store built on the same path must load what the first one saved when it went out of
    // scope.
    EmulatedAudioStore store(path());
    AudioBridge bridge(&store);
    ASSERT_TRUE(bridge.InitAudio());
    EXPECT_EQ(scalarToPercent(*bridge.readFloat(prop::kVolumeScalar)), 53);
    EXPECT_EQ(bridge.readInt("EQ_Slider5"), 5);
    EXPECT_EQ(bridge.readInt(prop::kMagicSelection), 1);
    std::string text;
    ASSERT_TRUE(readFile(path(), text));
    // The volume is stored as the float 0.53f. The file must keep the short form, so any digit
    // after "0.53" (as in 0.5299999) fails the check.
    const std::string kept = "\"VolumeScalarControl\" : 0.53";
    const std::size_t at = text.find(kept);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(text[at + kept.size()]))) << text;
}

TEST_F(StoreFile, TheChipRefusesWhatItWouldRefuseAndKeepsWhatItHad) {
    EmulatedAudioStore store(path());
    AudioBridge bridge(&store);
    ASSERT_TRUE(bridge.InitAudio());
    // Each refusal below must leave the write count unchanged: selection 4, slider value 21,
    // volume 1.5, mute 2, and EQ_Slider11. The volume then still holds its default of 0.8.
    const int before = store.writes();
    EXPECT_FALSE(bridge.writeInt(prop::kMagicSelection, 4));
    EXPECT_FALSE(bridge.writeInt("EQ_Slider2", 21));
    EXPECT_FALSE(bridge.writeFloat(prop::kVolumeScalar, 1.5f));
    EXPECT_FALSE(bridge.writeInt(prop::kMute, 2));
    EXPECT_FALSE(bridge.writeInt("EQ_Slider11", 0));
    EXPECT_EQ(store.writes(), before);
    EXPECT_FLOAT_EQ(std::get<float>(*store.value("VolumeScalarControl")), 0.8f);
}

TEST_F(StoreFile, FaultsOnDemandAndFromTheFile) {
    EmulatedAudioStore store(path());
    // The fault is set per property, so MonitorMute writes still succeed while every mute call
    // fails.
    store.setFailing("MuteControl", true);
    AudioBridge bridge(&store);
    ASSERT_TRUE(bridge.InitAudio());
    EXPECT_FALSE(bridge.writeInt(prop::kMute, 1));
    EXPECT_FALSE(bridge.readInt(prop::kMute));
    EXPECT_TRUE(bridge.writeInt(prop::kMonitorMute, 0));

    // A "gone" fault written into the file itself makes a new store refuse initialisation, with
    // its own reason text.
    ASSERT_TRUE(writeFileAtomic(path(), R"({"faults": {"gone": true}})"));
    EmulatedAudioStore gone(path());
    AudioBridge none(&gone);
    EXPECT_FALSE(none.InitAudio());
    EXPECT_FALSE(none.writeInt(prop::kEqEnable, 1));
    EXPECT_EQ(none.unavailableReason(), "the virtual headset's audio chip is gone");
}

TEST_F(StoreFile, AnUnreadableFileIsKeptAsideAndTheStoreStartsAfresh) {
    // The file is written whole but is not valid JSON. The store moves it aside to ".bad" and
    // starts from its defaults.
    ASSERT_TRUE(writeFileAtomic(path(), "{ not json"));
    EmulatedAudioStore store(path());
    EXPECT_TRUE(std::filesystem::exists(path() + ".bad"));
    EXPECT_FLOAT_EQ(std::get<float>(*store.value("VolumeScalarControl")), 0.8f);
}

}  // namespace
}  // namespace qm::audio
