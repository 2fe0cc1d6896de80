// "AudioFile.json" as anyone may have edited it: reading it never fails, the selection stays
// within the four styles, and what is saved reads back the same.
#include <cstdint>
#include <string>

#include "app/audio_file.h"
#include "fuzz_support.h"

namespace {

using qm::fuzz::check;

}  // namespace

// Input: the user's file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.fresh("audio-styles");
    const std::string user = (folder / qm::app::kAudioFile).string();
    qm::fuzz::writeFile(user, qm::fuzz::asText(data, size));

    const qm::app::AudioStyleSettings settings =
        qm::app::loadAudioStyles(user, (folder / "none").string());
    check(settings.selected >= 0 && settings.selected < qm::app::kAudioStyles);
    check(qm::app::captureColourValues(settings)[1] != 0);
    check(qm::app::saveAudioStyles(user, settings));
    check(qm::app::loadAudioStyles(user, (folder / "none").string()) == settings);
    return 0;
}
