/*
 * Turns a WAV file's bytes into mono float samples at the file's own rate, and turns such samples
 * back into a 16-bit mono PCM file. readWavFile reads the whole file into memory, up to a size
 * cap, and passes it to parseWav. parseWav walks the RIFF chunks to find fmt and data, checks the
 * encoding, channel count and rate, then averages each frame's channels, decoding each one through
 * sampleAt. encodeWav16 writes a fixed 44-byte header and then every sample rounded to signed 16
 * bits.
 */
#include "music/wav_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>

namespace qm::music {
namespace {

// 256 << 20 is 268435456 bytes (256 MiB); readWavFile gives up once it holds more than this.
constexpr std::size_t kMaxFile = 256u << 20;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// fmt chunk offsets.
constexpr std::size_t kFmtFormat = 0;
constexpr std::size_t kFmtChannels = 2;
constexpr std::size_t kFmtRate = 4;
// Bits per sample sits at 14, after the 4-byte byte rate and the 2-byte block align that follow
// the rate.
constexpr std::size_t kFmtBits = 14;
constexpr std::size_t kFmtSubFormat = 24;  // extensible: the GUID's first two bytes
// Bits per sample ends at byte 16, so a shorter fmt chunk cannot be read and parseWav refuses it.
constexpr std::size_t kFmtMinimum = 16;
// An extensible fmt chunk needs 26 bytes to reach the end of the sub-format's first two bytes at
// 24.
constexpr std::size_t kFmtExtensible = 26;

// Reads n bytes (1 to 4) little-endian from at; e.g. 0x34 0x12 with n 2 gives 0x1234. Callers keep
// at + n inside b.
std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// Decodes one sample to -1..1. A float that is NaN or infinite becomes 0; any other float is
// clamped.
float sampleAt(std::span<const std::uint8_t> b, std::size_t at, int bits, bool isFloat) {
    if (isFloat) {
        const float f = std::bit_cast<float>(le(b, at, 4));
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned with 128 as silence: 0 gives -1.0 and 255 gives 127/128.
            return (static_cast<float>(b[at]) - 128.0f) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(le(b, at, 2))) / 32768.0f;
        case 24: {
            // Moving the 24 bits to the top and arithmetic-shifting back sign-extends them:
            // 0xFFFFFF becomes -1, then divided by 2^23.
            const std::int32_t v = static_cast<std::int32_t>(le(b, at, 3) << 8) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        default:
            // Only 32-bit integer PCM reaches this case, because parseWav lets no other integer
            // width through.
            return static_cast<float>(static_cast<std::int32_t>(le(b, at, 4))) / 2147483648.0f;
    }
}

}  // namespace

std::optional<WavSound> parseWav(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() < 12 || !std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") ||
        !std::equal(bytes.begin() + 8, bytes.begin() + 12, "WAVE")) {
        error = "not a WAV file (no RIFF/WAVE header)";
        return std::nullopt;
    }
    std::optional<std::span<const std::uint8_t>> fmt;
    std::optional<std::span<const std::uint8_t>> data;
    // Each chunk is a 4-byte tag, a 4-byte little-endian size, then its body; the loop runs while
    // a whole 8-byte header fits. A later fmt or data chunk replaces an earlier one.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size = le(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        // A data chunk cut short (a recording that was not closed) keeps what is there.
        const std::size_t length = std::min(size, bytes.size() - body);
        const auto chunk = bytes.subspan(body, length);
        if (std::equal(bytes.begin() + at, bytes.begin() + at + 4, "fmt "))
            fmt = chunk;
        else if (std::equal(bytes.begin() + at, bytes.begin() + at + 4, "data"))
            data = chunk;
        // A chunk that runs past the end is the last one, since nothing can follow it.
        if (length < size)
            break;
        // An odd-sized body is followed by one pad byte: a 7-byte chunk at 12 puts the next header
        // at 12 + 8 + 7 + 1 = 28.
        at = body + size + (size & 1);
    }
    if (!fmt || fmt->size() < kFmtMinimum || !data) {
        error = "the WAV file has no format or no data";
        return std::nullopt;
    }
    std::uint16_t format = static_cast<std::uint16_t>(le(*fmt, kFmtFormat, 2));
    // For the extensible tag, the sub-format's first two bytes hold the real format, so extensible
    // 16-bit PCM reads as format 1. A chunk too short for them keeps 0xFFFE and is refused below.
    if (format == kFormatExtensible && fmt->size() >= kFmtExtensible)
        format = static_cast<std::uint16_t>(le(*fmt, kFmtSubFormat, 2));
    const std::size_t channels = le(*fmt, kFmtChannels, 2);
    const std::uint32_t rate = le(*fmt, kFmtRate, 4);
    const int bits = static_cast<int>(le(*fmt, kFmtBits, 2));
    const bool isFloat = format == kFormatFloat && bits == 32;
    const bool isPcm =
        format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isPcm) {
        error = "unsupported WAV encoding (PCM of 8, 16, 24 or 32 bits, or 32-bit float)";
        return std::nullopt;
    }
    if (channels == 0 || channels > 32 || rate < 8000 || rate > 384000) {
        error = "unsupported WAV channel count or sample rate";
        return std::nullopt;
    }
    // Two channels of 24 bits give 6 bytes per frame; the integer division below drops any
    // trailing partial frame.
    const std::size_t frameBytes = channels * static_cast<std::size_t>(bits / 8);
    WavSound sound;
    sound.sampleRate = static_cast<int>(rate);
    const std::size_t frames = data->size() / frameBytes;
    sound.samples.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += sampleAt(*data, f * frameBytes + c * static_cast<std::size_t>(bits / 8), bits,
                            isFloat);
        // Channels are averaged, so a stereo frame of 1.0 and -1.0 becomes 0.
        sound.samples[f] = sum / static_cast<float>(channels);
    }
    return sound;
}

std::optional<WavSound> readWavFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // read fails on the last, short block, but gcount still holds its byte count, so those bytes
    // are kept and the next pass ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // The check runs after each append, so at most one buffer beyond the cap is held before
        // giving up.
        if (bytes.size() > kMaxFile) {
            error = path + " is larger than 256 MiB";
            return std::nullopt;
        }
    }
    auto sound = parseWav(bytes, error);
    if (!sound)
        error = path + ": " + error;
    return sound;
}

std::vector<std::uint8_t> encodeWav16(const WavSound& sound) {
    // Two bytes per mono sample. The RIFF size of 36 + dataBytes counts "WAVE" (4), the fmt header
    // and body (8 + 16) and the data header (8).
    const auto dataBytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(kFormatPcm, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(sound.sampleRate), 4);
    // Byte rate is rate × block align, and block align is 2 for one 16-bit channel.
    put(static_cast<std::uint32_t>(sound.sampleRate) * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (float s : sound.samples) {
        // Scaling by 32767 maps 1.0 to 32767 and -1.0 to -32767; 0.5 gives lround(16383.5) =
        // 16384.
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        put(static_cast<std::uint32_t>(static_cast<std::int16_t>(v)), 2);
    }
    return out;
}

}  // namespace qm::music
