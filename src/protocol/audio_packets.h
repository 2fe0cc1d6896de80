// The framed protocol between the core and the audio companion (quillmark-audio), over its
// stdin/stdout pipes or a Unix socket. Each frame is an 8-byte header, then the payload: 32-bit
// little-endian signed values.
//
//   core -> companion: control commands 0-8 (type 100), the style colour (type 10)
//   companion -> core: level values (type 1, up to 500), band values (type 2, up to 6),
//                      timing markers (type 11, before the level packet they describe)
//
// A payload shorter than its type holds reads its missing values as 0; one longer than its type
// allows is refused whole, never read past.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm::audio_packets {

// Header offsets.
inline constexpr std::size_t kMagic0 = 0;  // 'Q'
inline constexpr std::size_t kMagic1 = 1;  // 'A'
inline constexpr std::size_t kTypeLow = 2;
inline constexpr std::size_t kTypeHigh = 3;
inline constexpr std::size_t kLength = 4;  // payload bytes, 4 bytes little-endian
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kMagicFirst = 'Q';
inline constexpr std::uint8_t kMagicSecond = 'A';
inline constexpr std::size_t kValueSize = 4;

enum PacketType : std::uint16_t {
    kLevels = 1,
    kBands = 2,
    kStyleColour = 10,
    kMarker = 11,
    kControl = 100,
};

inline constexpr std::size_t kMaxLevels = 500;
inline constexpr std::size_t kMaxBandValues = 6;
inline constexpr std::size_t kStyleColourValues = 10;
inline constexpr std::size_t kMarkerValues = 3;
inline constexpr std::size_t kControlValues = 2;
// No frame carries more than this; a header announcing more means the stream is broken. Frames
// up to it are taken whole, and a payload longer than its type allows is refused by its decoder.
inline constexpr std::size_t kMaxPayload = 65536;

// The most values a payload of the type may hold (0 for a type we do not know).
std::size_t maxValues(std::uint16_t type);

using Levels = std::array<std::int32_t, kMaxLevels>;
using BandValues = std::array<std::int32_t, kMaxBandValues>;

// Control commands (type 100): {command, value}.
inline constexpr std::int32_t kMaxCommand = 8;
enum Command : std::int32_t {
    kRegister = 0,    // the receiver is ready (value unused)
    kStart = 1,       // sent after 0 and 3 on each start: level packets may flow
    kStylePage2 = 2,  // 2, 4, 5: the style window opened
    kRegistered = 3,  // sent after 0
    kStylePage4 = 4,
    kStylePage5 = 5,
    kRed = 6,  // 6, 7, 8: one channel of the style colour, value 0-255
    kGreen = 7,
    kBlue = 8,
};
struct Control {
    std::int32_t command = 0;
    std::int32_t value = 0;
    bool operator==(const Control&) const = default;
};

// Timing markers (type 11): the next level packet is the first to include the sample that
// entered the pipeline at timeMicros (the monotonic clock of the machine).
enum MarkerKind : std::int32_t {
    kAudioStart = 1,  // the first sample of the run
    kOnset = 2,       // the first sample of a burst after silence
};
struct Marker {
    std::int32_t kind = 0;
    std::int64_t timeMicros = 0;
    bool operator==(const Marker&) const = default;
};

struct StyleColour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const StyleColour&) const = default;
};

// A whole frame: header and values.
std::vector<std::uint8_t> encodeFrame(std::uint16_t type, std::span<const std::int32_t> values);
std::vector<std::uint8_t> encodeControl(const Control& control);
// A green of 0 goes out as 1 (the companion takes 0 for "unset").
std::vector<std::uint8_t> encodeStyleColour(const StyleColour& colour);
std::vector<std::uint8_t> encodeMarker(const Marker& marker);
// The same frames added to the end of out, for a writer that sends several at once or reuses
// its buffer.
void appendFrame(std::vector<std::uint8_t>& out, std::uint16_t type,
                 std::span<const std::int32_t> values);
void appendMarker(std::vector<std::uint8_t>& out, const Marker& marker);

// The payload's values: n = min(size / 4, limit); a trailing part of a value is ignored.
// nullopt when the payload holds more than limit values.
std::optional<std::vector<std::int32_t>> decodeValues(std::span<const std::uint8_t> payload,
                                                      std::size_t limit);
// Type 1: up to 500 values, the missing ones 0.
std::optional<Levels> decodeLevels(std::span<const std::uint8_t> payload);
// Type 2: up to 6 values, the missing ones 0.
std::optional<BandValues> decodeBandValues(std::span<const std::uint8_t> payload);
// Type 10: the first three values, each clamped to 0-255.
std::optional<StyleColour> decodeStyleColour(std::span<const std::uint8_t> payload);
// Type 11.
std::optional<Marker> decodeMarker(std::span<const std::uint8_t> payload);
// Type 100: nullopt as well for a command outside 0-8.
std::optional<Control> decodeControl(std::span<const std::uint8_t> payload);

struct Frame {
    std::uint16_t type = 0;
    std::vector<std::uint8_t> payload;
};

// Cuts a byte stream into frames. A header with a wrong magic or announcing more than
// kMaxPayload bytes breaks the stream for good: the connection is out of step and is dropped.
class FrameReader {
public:
    void feed(std::span<const std::uint8_t> bytes);
    // The next whole frame; false when none is waiting (or the stream broke).
    bool next(Frame& frame);
    bool broken() const { return m_Broken; }

private:
    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_Start = 0;
    bool m_Broken = false;
};

}  // namespace qm::audio_packets
