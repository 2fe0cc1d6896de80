// WAV files given to quillmark-audio --wav and lighting run --audio: parsing never reads outside
// the bytes, and a file it takes holds samples within -1..1 at a rate it plays.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "music/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qm::fuzz::check;
    std::string error;
    const auto sound = qm::music::parseWav(std::span<const std::uint8_t>(data, size), error);
    if (!sound) {
        check(!error.empty());
        return 0;
    }
    check(sound->sampleRate >= 8000 && sound->sampleRate <= 384000);
    check(sound->samples.size() <= size);
    for (float s : sound->samples)
        check(std::isfinite(s) && s >= -1.0f && s <= 1.0f);
    return 0;
}
