/*
 * Turns values into the companion's frames, reads payloads back into values, and cuts an incoming
 * byte stream into frames. Every encoder ends in appendFrame, which writes the 8-byte header and
 * then each value as four little-endian bytes. Every decoder starts from decodeValues, which reads
 * values with valueAt and refuses a payload holding more values than its limit. FrameReader keeps
 * received bytes in one buffer with a read position: feed appends at the end, and next takes one
 * whole frame off the front once all its bytes are there.
 */
#include "protocol/audio_packets.h"

#include <algorithm>

namespace qm::audio_packets {
namespace {

// Least significant byte first, and the caller keeps at + 4 within bytes: FF FF FF FF gives
// 0xFFFFFFFF, which reads as -1.
std::int32_t valueAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < kValueSize; ++i)
        v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// Out-of-range values are pinned, not wrapped: 300 gives 255 and -5 gives 0.
std::uint8_t clampByte(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
}

template <std::size_t N>
std::optional<std::array<std::int32_t, N>> decodeArray(std::span<const std::uint8_t> payload) {
    // With limit N at most N values come back, and out starts zeroed, so missing values stay 0: an
    // 8-byte payload with N = 3 gives {a, b, 0}.
    const auto values = decodeValues(payload, N);
    if (!values)
        return std::nullopt;
    std::array<std::int32_t, N> out{};
    std::copy(values->begin(), values->end(), out.begin());
    return out;
}

}  // namespace

std::size_t maxValues(std::uint16_t type) {
    switch (type) {
        case kLevels:
            return kMaxLevels;
        case kBands:
            return kMaxBandValues;
        case kStyleColour:
            return kStyleColourValues;
        case kMarker:
            return kMarkerValues;
        case kControl:
            return kControlValues;
        default:
            return 0;
    }
}

// The frame is written after whatever out already holds, so earlier frames are kept; 3 values make
// a 12-byte payload and a 20-byte frame.
void appendFrame(std::vector<std::uint8_t>& out, std::uint16_t type,
                 std::span<const std::int32_t> values) {
    const auto length = static_cast<std::uint32_t>(values.size() * kValueSize);
    const std::size_t at = out.size();
    out.resize(at + kHeaderSize + length);
    std::uint8_t* frame = out.data() + at;
    frame[kMagic0] = kMagicFirst;
    frame[kMagic1] = kMagicSecond;
    frame[kTypeLow] = static_cast<std::uint8_t>(type);
    frame[kTypeHigh] = static_cast<std::uint8_t>(type >> 8);
    for (std::size_t i = 0; i < 4; ++i)
        frame[kLength + i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::uint8_t* value = frame + kHeaderSize;
    for (std::int32_t v : values) {
        // Going through uint32 writes a negative value as its two's complement bytes, -1 as FF FF
        // FF FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (std::size_t i = 0; i < kValueSize; ++i)
            value[i] = static_cast<std::uint8_t>(u >> (8 * i));
        value += kValueSize;
    }
}

std::vector<std::uint8_t> encodeFrame(std::uint16_t type, std::span<const std::int32_t> values) {
    std::vector<std::uint8_t> out;
    appendFrame(out, type, values);
    return out;
}

std::vector<std::uint8_t> encodeControl(const Control& control) {
    const std::array<std::int32_t, kControlValues> values{control.command, control.value};
    return encodeFrame(kControl, values);
}

std::vector<std::uint8_t> encodeStyleColour(const StyleColour& colour) {
    std::array<std::int32_t, kStyleColourValues> values{};
    values[0] = colour.red;
    // values[3] to values[9] stay 0, because a style colour frame always carries 10 values.
    values[1] = colour.green == 0 ? 1 : colour.green;
    values[2] = colour.blue;
    return encodeFrame(kStyleColour, values);
}

void appendMarker(std::vector<std::uint8_t>& out, const Marker& marker) {
    // The 64-bit time goes out as two words, low in values[1] and high in values[2]: 0x100000002
    // sends 2 then 1, and decodeMarker joins them back.
    const auto time = static_cast<std::uint64_t>(marker.timeMicros);
    const std::array<std::int32_t, kMarkerValues> values{
        marker.kind, static_cast<std::int32_t>(static_cast<std::uint32_t>(time)),
        static_cast<std::int32_t>(static_cast<std::uint32_t>(time >> 32))};
    appendFrame(out, kMarker, values);
}

std::vector<std::uint8_t> encodeMarker(const Marker& marker) {
    std::vector<std::uint8_t> out;
    appendMarker(out, marker);
    return out;
}

std::optional<std::vector<std::int32_t>> decodeValues(std::span<const std::uint8_t> payload,
                                                      std::size_t limit) {
    // Integer division drops a trailing partial value (10 bytes give 2 values), and the count is
    // checked before anything is allocated.
    const std::size_t count = payload.size() / kValueSize;
    if (count > limit)
        return std::nullopt;
    std::vector<std::int32_t> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = valueAt(payload, i * kValueSize);
    return values;
}

std::optional<Levels> decodeLevels(std::span<const std::uint8_t> payload) {
    return decodeArray<kMaxLevels>(payload);
}

std::optional<BandValues> decodeBandValues(std::span<const std::uint8_t> payload) {
    return decodeArray<kMaxBandValues>(payload);
}

std::optional<StyleColour> decodeStyleColour(std::span<const std::uint8_t> payload) {
    const auto values = decodeArray<kStyleColourValues>(payload);
    if (!values)
        return std::nullopt;
    return StyleColour{clampByte((*values)[0]), clampByte((*values)[1]), clampByte((*values)[2])};
}

std::optional<Marker> decodeMarker(std::span<const std::uint8_t> payload) {
    const auto values = decodeArray<kMarkerValues>(payload);
    if (!values)
        return std::nullopt;
    // The low word goes through uint32 first so that its sign bit does not fill the high half.
    const std::uint64_t time =
        static_cast<std::uint32_t>((*values)[1]) |
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>((*values)[2])) << 32);
    return Marker{(*values)[0], static_cast<std::int64_t>(time)};
}

std::optional<Control> decodeControl(std::span<const std::uint8_t> payload) {
    const auto values = decodeArray<kControlValues>(payload);
    // Only the command is range-checked; the value passes as it is.
    if (!values || (*values)[0] < 0 || (*values)[0] > kMaxCommand)
        return std::nullopt;
    return Control{(*values)[0], (*values)[1]};
}

void FrameReader::feed(std::span<const std::uint8_t> bytes) {
    // A broken reader drops every byte it is fed; when everything read so far has been consumed,
    // the buffer starts over empty.
    if (m_Broken)
        return;
    if (m_Start > 0 && m_Start == m_Buffer.size()) {
        m_Buffer.clear();
        m_Start = 0;
    }
    m_Buffer.insert(m_Buffer.end(), bytes.begin(), bytes.end());
}

bool FrameReader::next(Frame& frame) {
    if (m_Broken || m_Buffer.size() - m_Start < kHeaderSize)
        return false;
    const std::span<const std::uint8_t> header(m_Buffer.data() + m_Start, kHeaderSize);
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(header[kLength + i]) << (8 * i);
    // Magic and length are checked before waiting for the payload, so an absurd length breaks the
    // stream at once rather than holding the reader waiting; after this, feed and next do nothing.
    if (header[kMagic0] != kMagicFirst || header[kMagic1] != kMagicSecond || length > kMaxPayload) {
        m_Broken = true;
        m_Buffer.clear();
        m_Start = 0;
        return false;
    }
    // The header is good but the payload is not all here: m_Start stays put and the header is read
    // again on the next call.
    if (m_Buffer.size() - m_Start < kHeaderSize + length)
        return false;
    frame.type = static_cast<std::uint16_t>(header[kTypeLow] | (header[kTypeHigh] << 8));
    const auto begin = m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_Start + kHeaderSize);
    frame.payload.assign(begin, begin + length);
    m_Start += kHeaderSize + length;
    // Keep the buffer from growing while frames keep arriving whole.
    if (m_Start > 16384) {
        // Consumed bytes are only shifted out once more than 16384 have built up, so taking a
        // frame does not move the remaining bytes each time.
        m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_Start));
        m_Start = 0;
    }
    return true;
}

}  // namespace qm::audio_packets
