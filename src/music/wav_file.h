// WAV files for the audio companion's --wav: PCM of 8, 16, 24 or 32 bits or 32-bit float, any
// rate and channel count, mixed down to one channel of samples in -1..1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::music {

struct WavSound {
    int sampleRate = 0;
    std::vector<float> samples;  // mono
};

// The sound of a whole file's bytes; nullopt with a reason in error for anything that is not a
// WAV file we read (never reads outside bytes).
std::optional<WavSound> parseWav(std::span<const std::uint8_t> bytes, std::string& error);
// Reads and parses the file at path (at most 256 MiB).
std::optional<WavSound> readWavFile(const std::string& path, std::string& error);
// A 16-bit mono PCM file's bytes.
std::vector<std::uint8_t> encodeWav16(const WavSound& sound);

}  // namespace qm::music
