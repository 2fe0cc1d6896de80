/*
 * Implements the SDK wire codec. A Writer appends little-endian words, length-prefixed strings and
 * 4-byte colours to a byte vector. A Reader consumes them from a span using a cursor and a failure
 * flag; once the flag is set, every later read fails. Answers fill a Writer payload and wrap it in
 * encodePacket's 16-byte header. Request parsers first check the payload's exact size or its
 * leading size word, then read through a Reader, and accept only when every read succeeded and the
 * cursor stopped exactly at the payload's end.
 */
#include "protocol/sdk_packets.h"

#include <algorithm>

namespace qm::sdk {
namespace {

// Mode requests: the longest mode name and the most mode colours read.
constexpr std::size_t kMaxModeName = 256;
// This also caps the colour count parseModeRequest accepts, whatever maxColours allows.
constexpr std::size_t kMaxModeColours = 64;
// Ids read only to be discarded (plugins, segments, unknown ids).
constexpr std::size_t kMaxIgnoredPayload = 4096;

// Fields of the requests that carry their own size first.
constexpr std::size_t kSizeField = 4;
// These sizes feed maxPayload and the empty-list answer.
constexpr std::size_t kCountField = 2;
constexpr std::size_t kZoneField = 4;

// Assembles four bytes low byte first; the caller must make sure four bytes are readable at the
// pointer.
std::uint32_t readU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The leading size word equals the payload's size.
bool sizeWordMatches(std::span<const std::uint8_t> payload) {
    // The word counts itself, so a 14-byte payload must begin with 14. A payload shorter than the
    // word is refused.
    return payload.size() >= kSizeField && readU32(payload.data()) == payload.size();
}

bool readColours(Reader& reader, std::uint16_t count, std::vector<Rgb>& colours) {
    // Checking the remaining bytes before resize refuses a count larger than the data without
    // allocating for it. For example, count 3 needs 12 bytes.
    if (reader.left() < std::size_t{count} * kColourSize)
        return false;
    colours.resize(count);
    for (Rgb& colour : colours)
        reader.colour(colour);
    return reader.ok();
}

}  // namespace

std::optional<Header> decodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin() + HeaderOffset::kMagic))
        return std::nullopt;
    // The three words follow the magic in header order: device, id, then payload size.
    return Header{readU32(&bytes[HeaderOffset::kDevice]), readU32(&bytes[HeaderOffset::kId]),
                  readU32(&bytes[HeaderOffset::kSize])};
}

std::vector<std::uint8_t> encodePacket(std::uint32_t device, std::uint32_t id,
                                       std::span<const std::uint8_t> payload) {
    Writer writer;
    writer.bytes().assign(kMagic.begin(), kMagic.end());
    writer.u32(device);
    writer.u32(id);
    // The size field counts only the payload, not the 16 header bytes.
    writer.u32(static_cast<std::uint32_t>(payload.size()));
    writer.bytes().insert(writer.bytes().end(), payload.begin(), payload.end());
    return std::move(writer.bytes());
}

// ---- Writer ----

void Writer::u16(std::uint16_t value) {
    m_Bytes.push_back(static_cast<std::uint8_t>(value));
    m_Bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Writer::u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        m_Bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Writer::string(std::string_view text) {
    // The text is cut at the first NUL; when there is none, find returns npos and min keeps the
    // whole text. It is also cut at 0xFFFE bytes, so the length plus the NUL fits the u16. For
    // example, "abc" goes out as 04 00 'a' 'b' 'c' 00.
    text = text.substr(0, std::min(text.find('\0'), std::size_t{0xFFFE}));
    u16(static_cast<std::uint16_t>(text.size() + 1));
    m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
    m_Bytes.push_back(0);
}

void Writer::colour(const Rgb& colour) {
    m_Bytes.insert(m_Bytes.end(), {colour.red, colour.green, colour.blue, 0});
}

void Writer::patchU32(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        m_Bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// ---- Reader ----

bool Reader::take(std::size_t count, const std::uint8_t*& at) {
    // Comparing the remaining bytes, rather than adding count to m_At, keeps a huge count from
    // wrapping. On failure the sticky flag is set and neither the cursor nor at moves.
    if (m_Failed || m_Bytes.size() - m_At < count) {
        m_Failed = true;
        return false;
    }
    at = m_Bytes.data() + m_At;
    m_At += count;
    return true;
}

bool Reader::u16(std::uint16_t& value) {
    const std::uint8_t* at = nullptr;
    if (!take(2, at))
        return false;
    value = static_cast<std::uint16_t>(at[0] | at[1] << 8);
    return true;
}

bool Reader::u32(std::uint32_t& value) {
    const std::uint8_t* at = nullptr;
    if (!take(4, at))
        return false;
    value = readU32(at);
    return true;
}

bool Reader::i32(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!u32(raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool Reader::string(std::string& text, std::size_t maxLength) {
    std::uint16_t length = 0;
    const std::uint8_t* at = nullptr;
    if (!u16(length))
        return false;
    // The length includes the closing NUL, so 0 cannot be a valid string.
    if (length == 0 || length > maxLength) {
        m_Failed = true;
        return false;
    }
    if (!take(length, at))
        return false;
    // The final byte must be the NUL the length counted.
    if (at[length - 1] != 0) {
        m_Failed = true;
        return false;
    }
    // An embedded NUL ends the text early; the bytes after it are still consumed.
    const auto* end = std::find(at, at + length, std::uint8_t{0});
    text.assign(at, end);
    return true;
}

bool Reader::colour(Rgb& colour) {
    const std::uint8_t* at = nullptr;
    if (!take(kColourSize, at))
        return false;
    // The fourth wire byte is consumed but ignored.
    colour = {at[0], at[1], at[2]};
    return true;
}

bool Reader::skip(std::size_t count) {
    const std::uint8_t* at = nullptr;
    return take(count, at);
}

// ---- answers ----

std::vector<std::uint8_t> encodeVersionAnswer(std::uint32_t version) {
    Writer payload;
    payload.u32(version);
    return encodePacket(0, kRequestProtocolVersion, payload.bytes());
}

std::vector<std::uint8_t> encodeCountAnswer(std::uint32_t count) {
    Writer payload;
    payload.u32(count);
    return encodePacket(0, kRequestControllerCount, payload.bytes());
}

std::vector<std::uint8_t> encodeEmptyList(std::uint32_t id) {
    Writer payload;
    // The size word 6 counts itself plus the zero count, so it equals the 6-byte payload.
    payload.u32(kSizeField + kCountField);
    payload.u16(0);
    return encodePacket(0, id, payload.bytes());
}

// ---- requests ----

std::size_t maxPayload(std::uint32_t id, std::size_t ledCount) {
    switch (id) {
        case kRequestControllerCount:
        case kRequestRescanDevices:
        case kRequestProfileList:
        case kRequestPluginList:
        case kSetCustomMode:
            // These requests carry no payload at all.
            return 0;
        case kRequestControllerData:
        case kRequestProtocolVersion:
        case kClearSegments:
            return 4;
        case kResizeZone:
        case kUpdateSingleLed:
            return 8;
        case kSetClientName:
        case kRequestSaveProfile:
        case kRequestLoadProfile:
        case kRequestDeleteProfile:
            return kMaxNameBytes;
        case kUpdateLeds:
            // For example, 10 LEDs allow 4 + 2 + 40 = 46 bytes.
            return kSizeField + kCountField + ledCount * kColourSize;
        case kUpdateZoneLeds:
            return kSizeField + kZoneField + kCountField + ledCount * kColourSize;
        // The limit uses the version 3 layout at full size: 4 + 4 + 2 + 256 + 48 + 2 + 256 = 572
        // bytes.
        case kUpdateMode:
        case kSaveMode:
            // size, index, name, twelve words, colour count, colours
            return kSizeField + 4 + 2 + kMaxModeName + 12 * 4 + kCountField +
                   kMaxModeColours * kColourSize;
        default:
            // Unknown and discarded ids share one cap.
            return kMaxIgnoredPayload;
    }
}

std::optional<std::uint32_t> parseVersionRequest(std::span<const std::uint8_t> payload) {
    if (payload.size() != 4)
        return std::nullopt;
    return readU32(payload.data());
}

std::optional<std::uint32_t> parseControllerDataRequest(std::span<const std::uint8_t> payload) {
    // An empty payload asks for version 0.
    if (payload.empty())
        return 0;
    if (payload.size() != 4)
        return std::nullopt;
    // A requested version above kHighestVersion is lowered to it.
    return negotiatedVersion(readU32(payload.data()));
}

std::optional<std::string> parseClientName(std::span<const std::uint8_t> payload) {
    if (payload.empty() || payload.size() > kMaxNameBytes)
        return std::nullopt;
    std::string name;
    for (const std::uint8_t byte : payload) {
        if (byte == 0)
            break;
        // Non-printable bytes are dropped, so the result can be an empty string; a lone NUL, for
        // example, gives "" rather than no value.
        if (byte >= 0x20 && byte < 0x7F)
            name.push_back(static_cast<char>(byte));
    }
    return name;
}

std::optional<std::vector<Rgb>> parseUpdateLeds(std::span<const std::uint8_t> payload) {
    if (!sizeWordMatches(payload))
        return std::nullopt;
    // The Reader starts after the size word, which sizeWordMatches has already checked.
    Reader reader(payload.subspan(kSizeField));
    std::uint16_t count = 0;
    std::vector<Rgb> colours;
    // For example, two colours need 4 + 2 + 8 = 14 bytes with size word 14; one extra trailing
    // byte fails atEnd.
    if (!reader.u16(count) || !readColours(reader, count, colours) || !reader.atEnd())
        return std::nullopt;
    return colours;
}

std::optional<ZoneLeds> parseUpdateZoneLeds(std::span<const std::uint8_t> payload) {
    if (!sizeWordMatches(payload))
        return std::nullopt;
    Reader reader(payload.subspan(kSizeField));
    ZoneLeds zone;
    std::uint16_t count = 0;
    if (!reader.u32(zone.zone) || !reader.u16(count) || !readColours(reader, count, zone.colours) ||
        !reader.atEnd())
        return std::nullopt;
    return zone;
}

std::optional<SingleLed> parseUpdateSingleLed(std::span<const std::uint8_t> payload) {
    if (payload.size() != 8)
        return std::nullopt;
    Reader reader(payload);
    std::int32_t led = 0;
    SingleLed single;
    // A negative index is refused before the colour is read.
    if (!reader.i32(led) || led < 0 || !reader.colour(single.colour))
        return std::nullopt;
    single.led = static_cast<std::uint32_t>(led);
    return single;
}

std::optional<ModeRequest> parseModeRequest(std::span<const std::uint8_t> payload,
                                            std::uint32_t version, std::size_t maxColours) {
    if (!sizeWordMatches(payload))
        return std::nullopt;
    Reader reader(payload.subspan(kSizeField));
    ModeRequest mode;
    std::int32_t index = 0;
    std::int32_t value = 0;
    std::uint32_t ignored = 0;
    std::uint16_t count = 0;
    if (!reader.i32(index) || index < 0 || !reader.string(mode.name, kMaxModeName) ||
        !reader.i32(value) || !reader.u32(mode.flags))
        return std::nullopt;
    // speed_min, speed_max, then brightness_min and _max from version 3, colors_min, colors_max
    const int ranges = version >= 3 ? 6 : 4;
    // These reads and the ones after them go unchecked. A short payload sets the Reader's sticky
    // failure, which the colour-count read below then reports.
    for (int i = 0; i < ranges; ++i)
        reader.u32(ignored);
    reader.u32(mode.speed);
    if (version >= 3)
        reader.u32(mode.brightness);
    reader.u32(mode.direction);
    reader.u32(mode.colourMode);
    // The count must fit both the caller's limit and kMaxModeColours.
    if (!reader.u16(count) || count > std::min(maxColours, kMaxModeColours) ||
        !readColours(reader, count, mode.colours) || !reader.atEnd())
        return std::nullopt;
    // index was already checked to be non-negative, so the cast keeps its value.
    mode.modeIndex = static_cast<std::uint32_t>(index);
    return mode;
}

}  // namespace qm::sdk
