// The OpenRGB SDK protocol's packets (TCP, little-endian, no padding): the 16-byte header, the
// packet ids, the wire forms of strings and colours, the answers the server sends and the
// requests it reads. Every reader checks sizes against the payload it was given and never reads
// past it; a request that does not fit its layout exactly reads as nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::sdk {

// The highest protocol version this codec writes; never offer more.
inline constexpr std::uint32_t kHighestVersion = 5;

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::array<std::uint8_t, 4> kMagic{'O', 'R', 'G', 'B'};
struct HeaderOffset {
    static constexpr std::size_t kMagic = 0;
    static constexpr std::size_t kDevice = 4;
    static constexpr std::size_t kId = 8;
    static constexpr std::size_t kSize = 12;
};
static_assert(HeaderOffset::kSize + 4 == kHeaderSize);

enum PacketId : std::uint32_t {
    kRequestControllerCount = 0,
    kRequestControllerData = 1,
    kRequestProtocolVersion = 40,
    kSetClientName = 50,
    kDeviceListUpdated = 100,
    kRequestRescanDevices = 140,
    kRequestProfileList = 150,
    kRequestSaveProfile = 151,
    kRequestLoadProfile = 152,
    kRequestDeleteProfile = 153,
    kRequestPluginList = 200,
    kPluginSpecific = 201,
    kResizeZone = 1000,
    kClearSegments = 1001,
    kAddSegment = 1002,
    kUpdateLeds = 1050,
    kUpdateZoneLeds = 1051,
    kUpdateSingleLed = 1052,
    kSetCustomMode = 1100,
    kUpdateMode = 1101,
    kSaveMode = 1102,
};

struct Header {
    std::uint32_t device = 0;
    std::uint32_t id = 0;
    std::uint32_t size = 0;  // payload bytes after the header
};

// Empty when the magic is not "ORGB".
std::optional<Header> decodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
// One whole packet: the header, then payload.
std::vector<std::uint8_t> encodePacket(std::uint32_t device, std::uint32_t id,
                                       std::span<const std::uint8_t> payload);

// A colour on the wire: R, G, B, then a byte readers ignore (written 0).
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};
inline constexpr std::size_t kColourSize = 4;

// Little-endian writer of the wire forms.
class Writer {
public:
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    // u16 length counting a closing NUL, the bytes, the NUL. Text longer than the field holds is
    // cut; an embedded NUL ends it.
    void string(std::string_view text);
    void colour(const Rgb& colour);
    std::vector<std::uint8_t>& bytes() { return m_Bytes; }
    std::size_t size() const { return m_Bytes.size(); }
    // Writes value as u32 at offset (already written).
    void patchU32(std::size_t offset, std::uint32_t value);

private:
    std::vector<std::uint8_t> m_Bytes;
};

// Reads a payload; every read fails once it would pass the end, and then every later one too.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}
    bool u16(std::uint16_t& value);
    bool u32(std::uint32_t& value);
    bool i32(std::int32_t& value);
    // A string of at least one byte whose last byte is NUL, at most maxLength bytes; the text up
    // to the first NUL.
    bool string(std::string& text, std::size_t maxLength);
    bool colour(Rgb& colour);
    bool skip(std::size_t count);
    std::size_t left() const { return m_Failed ? 0 : m_Bytes.size() - m_At; }
    bool ok() const { return !m_Failed; }
    bool atEnd() const { return !m_Failed && m_At == m_Bytes.size(); }

private:
    bool take(std::size_t count, const std::uint8_t*& at);
    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_At = 0;
    bool m_Failed = false;
};

// ---- answers ----

// Id 40: the version recorded for the connection.
std::vector<std::uint8_t> encodeVersionAnswer(std::uint32_t version);
// Id 0.
std::vector<std::uint8_t> encodeCountAnswer(std::uint32_t count);
// Ids 150 and 200 of a server with no profiles or plugins: `u32 6, u16 0`.
std::vector<std::uint8_t> encodeEmptyList(std::uint32_t id);

// The version a connection speaks after its client asked for `asked`.
constexpr std::uint32_t negotiatedVersion(std::uint32_t asked) {
    return asked < kHighestVersion ? asked : kHighestVersion;
}

// ---- requests ----

// The most payload a request of id may carry for a controller of ledCount LEDs (the largest
// controller for requests that name none); requests beyond it are refused before they are read.
std::size_t maxPayload(std::uint32_t id, std::size_t ledCount);
// The longest client or profile name kept, NUL included.
inline constexpr std::size_t kMaxNameBytes = 256;

// Id 40: the client's highest version; empty unless the payload is exactly 4 bytes.
std::optional<std::uint32_t> parseVersionRequest(std::span<const std::uint8_t> payload);
// Id 1: the version to answer at, min(asked, highest): empty payload 0, 4 bytes the value,
// anything else refused.
std::optional<std::uint32_t> parseControllerDataRequest(std::span<const std::uint8_t> payload);
// Id 50: name + NUL (a name without its NUL is taken as it is); text up to the first NUL, only
// printable ASCII kept. Empty when the payload is empty or too long.
std::optional<std::string> parseClientName(std::span<const std::uint8_t> payload);

// Id 1050: `u32 size (= payload), u16 n, n colours`, exactly.
std::optional<std::vector<Rgb>> parseUpdateLeds(std::span<const std::uint8_t> payload);
struct ZoneLeds {
    std::uint32_t zone = 0;
    std::vector<Rgb> colours;
};
// Id 1051: `u32 size, u32 zone, u16 n, n colours`, exactly.
std::optional<ZoneLeds> parseUpdateZoneLeds(std::span<const std::uint8_t> payload);
struct SingleLed {
    std::uint32_t led = 0;
    Rgb colour;
};
// Id 1052: `i32 led, colour` (8 bytes); a negative index is refused.
std::optional<SingleLed> parseUpdateSingleLed(std::span<const std::uint8_t> payload);

// A mode's settings as a client sends them in ids 1101/1102 (name, value, flags and ranges are
// read but a server takes only speed, brightness, direction, colour mode and colours).
struct ModeRequest {
    std::uint32_t modeIndex = 0;
    std::string name;
    std::uint32_t flags = 0;
    std::uint32_t speed = 0;
    std::uint32_t brightness = 0;  // version 3 and later
    std::uint32_t direction = 0;
    std::uint32_t colourMode = 0;
    std::vector<Rgb> colours;
};
// Ids 1101/1102 at the connection's version: `u32 size (= payload), i32 mode index, Mode block`
// ending exactly at the payload's end. Mode colours beyond maxColours are refused.
std::optional<ModeRequest> parseModeRequest(std::span<const std::uint8_t> payload,
                                            std::uint32_t version, std::size_t maxColours);

}  // namespace qm::sdk
