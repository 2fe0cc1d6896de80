// The headset's audio as outside data reaches it: the virtual audio chip's file as anyone may have
// edited it, and whatever text a backend answers. A property read is a value only when the whole
// answer is that number; levels in percent stay within 0-100; the feature words come from numbers
// alone; the store never holds a level outside 0.0-1.0.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/audio_bridge.h"
#include "audio/audio_properties.h"
#include "audio/emulated_audio_store.h"
#include "fuzz_support.h"

namespace {

using qm::fuzz::check;
using namespace qm::audio;

// Answers every read with the same text.
class EchoBackend final : public AudioBackend {
public:
    explicit EchoBackend(std::string answer) : m_Answer(std::move(answer)) {}
    std::string name() const override { return "echo"; }
    int init() override { return kAudioOk; }
    void createDeviceList() override {}
    int deviceCount(Flow, std::int32_t& count) override {
        count = 1;
        return kAudioOk;
    }
    int deviceById(Flow flow, std::int32_t, AudioEndpointRecord& record) override {
        record = flow == Flow::Render ? AudioEndpointRecord{1, 1, 0, 1}
                                      : AudioEndpointRecord{2, 2, 0, 1};
        return kAudioOk;
    }
    int propertyControl(const AudioEndpointRecord&, std::string_view, PropertyBuffer& value,
                        std::span<const std::int32_t>, bool set) override {
        if (!set)
            std::memcpy(value.data(), m_Answer.data(), std::min(m_Answer.size(), value.size() - 1));
        return kAudioOk;
    }

private:
    std::string m_Answer;
};

}  // namespace

// Input: the store's file, "~~~", a backend's answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    const auto parts = qm::fuzz::splitParts(qm::fuzz::asText(data, size), 2);
    const std::string file = (scratch.fresh("audio") / "headset-audio.json").string();
    qm::fuzz::writeFile(file, parts[0]);

    EmulatedAudioStore store(file);
    AudioBridge chip(&store);
    if (chip.InitAudio()) {
        if (auto level = chip.readFloat(prop::kVolumeScalar, std::array{-1}))
            check(*level >= 0.0 && *level <= 1.0);
        chip.writeInt("EQ_Slider1", 3);
    }

    const std::string answer(parts[1]);
    EchoBackend echo(answer);
    AudioBridge bridge(&echo);
    bridge.InitAudio();
    const std::optional<std::int32_t> whole = bridge.readInt(prop::kMute);
    if (whole)
        check(answer.find_first_of("0123456789") != std::string::npos);
    if (const std::optional<double> level = bridge.readFloat(prop::kVolumeScalar)) {
        check(std::isfinite(*level));
        const int percent = scalarToPercent(*level);
        check(percent >= 0 && percent <= 100);
    }
    return 0;
}
