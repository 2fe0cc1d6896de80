// The audio companion's frames: exact bytes, the short and long payloads of each type, and a
// stream cut anywhere.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/audio_packets.h"

namespace {

using namespace qm::audio_packets;
using Bytes = std::vector<std::uint8_t>;

// The payload is everything after the fixed header; the golden frames below show that header is 8
// bytes.
Bytes payloadOf(const Bytes& frame) {
    return Bytes(frame.begin() + kHeaderSize, frame.end());
}

// A header is 'Q','A', a 16-bit little-endian type and a 32-bit little-endian payload length. Each
// value is a 32-bit little-endian word, so -1 goes out as FF FF FF FF and 0x01020304 as 4 3 2 1.
TEST(AudioPackets, GoldenFrames) {
    EXPECT_EQ(encodeControl({kStart, 0}),
              (Bytes{'Q', 'A', 100, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encodeControl({kBlue, 255}),
              (Bytes{'Q', 'A', 100, 0, 8, 0, 0, 0, 8, 0, 0, 0, 255, 0, 0, 0}));
    const std::int32_t bands[] = {-1, 0x01020304};
    EXPECT_EQ(encodeFrame(kBands, bands),
              (Bytes{'Q', 'A', 2, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    // Ten values; a green of 0 goes out as 1.
    Bytes colour{'Q', 'A', 10, 0, 40, 0, 0, 0, 200, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0};
    // A style-colour payload is always 40 bytes: the three channels, then zeros for the other
    // seven values.
    colour.resize(kHeaderSize + 40, 0);
    EXPECT_EQ(encodeStyleColour({200, 0, 7}), colour);
    // The 12-byte payload holds one 32-bit word followed by the 64-bit value, split low word
    // first: 0x100000002 becomes 2, then 1.
    EXPECT_EQ(encodeMarker({kOnset, 0x100000002LL}),
              (Bytes{'Q', 'A', 11, 0, 12, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
    // 500 values of 4 bytes make a 2000-byte payload, so the length field reads D0 07 (0x07D0).
    std::vector<std::int32_t> levels(kMaxLevels, 7);
    const Bytes frame = encodeFrame(kLevels, levels);
    EXPECT_EQ(frame.size(), kHeaderSize + 2000);
    EXPECT_EQ((Bytes{frame.begin(), frame.begin() + kHeaderSize}),
              (Bytes{'Q', 'A', 1, 0, 0xD0, 0x07, 0, 0}));
}

// The leading 0xAB shows that appending keeps the bytes already there and adds exactly the encoded
// frames after them.
TEST(AudioPackets, AppendingAddsTheSameFramesBehindWhatIsThere) {
    const std::int32_t bands[] = {-1, 0x01020304};
    Bytes out{0xAB};
    appendMarker(out, {kOnset, 0x100000002LL});
    appendFrame(out, kBands, bands);
    Bytes expected{0xAB};
    for (const Bytes& frame : {encodeMarker({kOnset, 0x100000002LL}), encodeFrame(kBands, bands)})
        expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(out, expected);
}

TEST(AudioPackets, DecodesWhatWasEncoded) {
    EXPECT_EQ(decodeControl(payloadOf(encodeControl({kGreen, 128}))), (Control{kGreen, 128}));
    EXPECT_EQ(decodeStyleColour(payloadOf(encodeStyleColour({1, 2, 3}))), (StyleColour{1, 2, 3}));
    EXPECT_EQ(decodeMarker(payloadOf(encodeMarker({kAudioStart, -5}))), (Marker{kAudioStart, -5}));
    const std::int32_t six[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(decodeBandValues(payloadOf(encodeFrame(kBands, six))),
              (BandValues{1, 2, 3, 4, 5, 6}));
}

// Short payloads read their missing values as 0 (n = size / 4, a partial value ignored); a
// payload longer than its type allows is refused.
TEST(AudioPackets, ShortPayloadsReadZerosLongOnesAreRefused) {
    // 14 bytes give n = 14 / 4 = 3 whole values. The 2 stray bytes are dropped, places 3 to 499
    // read 0, and an empty payload is also accepted.
    const Bytes threeAndAHalf{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 9, 9};
    const auto levels = decodeLevels(threeAndAHalf);
    ASSERT_TRUE(levels);
    EXPECT_EQ((*levels)[0], 1);
    EXPECT_EQ((*levels)[2], 3);
    EXPECT_EQ((*levels)[3], 0);
    EXPECT_EQ((*levels)[499], 0);
    EXPECT_TRUE(decodeLevels({}));

    // Each payload has values * 4 + 3 bytes, so the 3 extra bytes never make a whole value. A type
    // is accepted exactly when values is at most maxValues(type), and each type's limit is tried
    // once at it and once one past it.
    const struct {
        std::uint16_t type;
        std::size_t values;
        bool accepted;
    } cases[] = {
        {kLevels, 500, true}, {kLevels, 501, false},    {kBands, 6, true},
        {kBands, 7, false},   {kStyleColour, 10, true}, {kStyleColour, 11, false},
        {kMarker, 3, true},   {kMarker, 4, false},      {kControl, 2, true},
        {kControl, 3, false},
    };
    for (const auto& c : cases) {
        const Bytes payload(c.values * kValueSize + 3, 0);  // and a partial value
        bool decoded = false;
        switch (c.type) {
            case kLevels:
                decoded = decodeLevels(payload).has_value();
                break;
            case kBands:
                decoded = decodeBandValues(payload).has_value();
                break;
            case kStyleColour:
                decoded = decodeStyleColour(payload).has_value();
                break;
            case kMarker:
                decoded = decodeMarker(payload).has_value();
                break;
            default:
                decoded = decodeControl(payload).has_value();
                break;
        }
        EXPECT_EQ(decoded, c.accepted) << "type " << c.type << ", " << c.values << " values";
        EXPECT_EQ(maxValues(c.type) >= c.values, c.accepted);
    }
    // A single 4-byte value fills band 0, and the other five bands read 0.
    const auto bands = decodeBandValues(Bytes{5, 0, 0, 0});
    ASSERT_TRUE(bands);
    EXPECT_EQ(*bands, (BandValues{5, 0, 0, 0, 0, 0}));
}

TEST(AudioPackets, ControlCommandsZeroToEightOnly) {
    // Commands below 0 or above kMaxCommand are refused, even though they encode without
    // complaint.
    for (std::int32_t command : {-1, 9, 100})
        EXPECT_FALSE(decodeControl(payloadOf(encodeControl({command, 0})))) << command;
    for (std::int32_t command = 0; command <= kMaxCommand; ++command)
        EXPECT_TRUE(decodeControl(payloadOf(encodeControl({command, 0})))) << command;
    // Colour channels out of a byte's range are clamped.
    const std::int32_t wild[] = {-4, 999, 255};
    // Each channel is clamped on its own: -4 becomes 0, 999 becomes 255, and 255 stays.
    EXPECT_EQ(decodeStyleColour(payloadOf(encodeFrame(kStyleColour, wild))),
              (StyleColour{0, 255, 255}));
}

TEST(AudioPackets, ReaderCutsAStreamFedInAnyPieces) {
    Bytes stream;
    for (const Bytes& frame : {encodeControl({kRegister, 0}), encodeStyleColour({9, 8, 7}),
                               encodeFrame(kLevels, std::vector<std::int32_t>(500, 3))})
        stream.insert(stream.end(), frame.begin(), frame.end());
    // The same three frames are fed one byte at a time, in 7- and 100-byte pieces, and whole.
    // Frames are drained after every feed, so a frame split across feeds must come out once,
    // complete, and in order.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100}, stream.size()}) {
        FrameReader reader;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed({stream.data() + at, std::min(piece, stream.size() - at)});
            // next returns false until a whole frame is buffered, which ends the drain for this
            // piece.
            for (Frame f; reader.next(f);)
                frames.push_back(f);
        }
        ASSERT_EQ(frames.size(), 3u) << piece;
        EXPECT_EQ(frames[0].type, kControl);
        EXPECT_EQ(frames[1].type, kStyleColour);
        EXPECT_EQ(frames[2].type, kLevels);
        EXPECT_EQ(frames[2].payload.size(), 2000u);
        EXPECT_FALSE(reader.broken());
    }
}

TEST(AudioPackets, ReaderBreaksOnAWrongMagicOrAnOversizedLength) {
    const Bytes badMagic{'Q', 'B', 1, 0, 0, 0, 0, 0};
    // The length bytes 01 00 01 00, read little-endian, give 0x00010001 = 65537, more than the
    // reader accepts.
    const Bytes tooLong{'Q', 'A', 1, 0, 0x01, 0x00, 0x01, 0x00};  // 65537 bytes
    for (const Bytes& header : {badMagic, tooLong}) {
        FrameReader reader;
        reader.feed(header);
        Frame frame;
        EXPECT_FALSE(reader.next(frame));
        EXPECT_TRUE(reader.broken());
        const Bytes good = encodeControl({kStart, 0});
        // Once the reader is broken it stays broken: a valid frame fed afterwards is never
        // returned.
        reader.feed(good);
        EXPECT_FALSE(reader.next(frame));
    }
}

}  // namespace
