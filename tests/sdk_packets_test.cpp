// The SDK packet codec against the documented bytes of the protocol's worked example.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/sdk_controller.h"
#include "protocol/sdk_packets.h"

namespace qm::sdk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two characters at a time and skips spaces, newlines and bars, so adjacent literals joined
// with no space between them still split into the right pairs. A lone trailing character is never
// read because the loop needs i + 1 < size.
Bytes hex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ' || text[i] == '\n' || text[i] == '|') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The example mouse: one "Direct" mode, one linear zone "Body" of two LEDs, red and blue.
Controller exampleMouse() {
    Controller c;
    c.type = kTypeMouse;
    c.name = "QM Mouse";
    c.vendor = "Quillmark";
    c.description = "Mouse";
    c.version = "1.0";
    c.location = "USB";
    Mode direct;
    direct.name = "Direct";
    direct.flags = kModeHasPerLedColour;
    direct.colourMode = kColourPerLed;
    c.modes = {direct};
    Zone body;
    body.name = "Body";
    body.ledsMin = body.ledsMax = body.ledsCount = 2;
    c.zones = {body};
    c.leds = {{"Logo", 0}, {"Wheel", 1}};
    c.colours = {{0xFF, 0, 0}, {0, 0, 0xFF}};
    return c;
}

// The leading size word must equal the block's own length: 181 is 0xB5, so the block opens with B5
// 00 00 00.
TEST(SdkPackets, ControllerBlockAtVersion3IsTheDocumentedBytes) {
    const Bytes expected =
        hex("B5 00 00 00 06 00 00 00 09 00 51 4D 20 4D 6F 75"
            "73 65 00 0A 00 51 75 69 6C 6C 6D 61 72 6B 00 06"
            "00 4D 6F 75 73 65 00 04 00 31 2E 30 00 01 00 00"
            "04 00 55 53 42 00 01 00 00 00 00 00 07 00 44 69"
            "72 65 63 74 00 00 00 00 00 20 00 00 00 00 00 00"
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
            "00 01 00 00 00 00 00 01 00 05 00 42 6F 64 79 00"
            "01 00 00 00 02 00 00 00 02 00 00 00 02 00 00 00"
            "00 00 02 00 05 00 4C 6F 67 6F 00 00 00 00 00 06"
            "00 57 68 65 65 6C 00 01 00 00 00 02 00 FF 00 00"
            "00 00 00 FF 00");
    EXPECT_EQ(encodeController(exampleMouse(), 3), expected);
    // The answer's header names the controller and carries data_size as its size.
    const Bytes packet = encodePacket(1, kRequestControllerData, expected);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 16),
              hex("4F 52 47 42 01 00 00 00 01 00 00 00 B5 00 00 00"));
}

TEST(SdkPackets, ControllerBlockSizeAndTailPerVersion) {
    struct Case {
        std::uint32_t version;
        std::size_t size;
    };
    // Each version adds fields: 0 to 1 adds 12 bytes, 1 to 2 adds none, 2 to 3 adds 12, 3 to 4
    // adds 2, 4 to 5 adds 10. Version 6 and 0xFFFFFFFF give the same 193 bytes as version 5.
    for (const Case c : {Case{0, 157}, Case{1, 169}, Case{2, 169}, Case{3, 181}, Case{4, 183},
                         Case{5, 193}, Case{6, 193}, Case{0xFFFFFFFF, 193}}) {
        const Bytes block = encodeController(exampleMouse(), c.version);
        ASSERT_EQ(block.size(), c.size) << "version " << c.version;
        // Only the low two bytes of the little-endian size word are compared; every size here is
        // below 256, so this is the whole value.
        EXPECT_EQ(block[0] | block[1] << 8, static_cast<int>(c.size));
    }
    // Version 5: segments and zone flags after the zone, alternative names and controller
    // flags after the colours.
    const Bytes v5 = encodeController(exampleMouse(), 5);
    EXPECT_EQ(Bytes(v5.end() - 6, v5.end()), hex("00 00 00 00 00 00"));
    // The two colours, four bytes each (red, green, blue, then a zero), sit just before the six
    // trailing zero bytes.
    EXPECT_EQ(Bytes(v5.end() - 14, v5.end() - 6), hex("FF 00 00 00 00 00 FF 00"));
    // Version 0 has no vendor: the description follows the name.
    const Bytes v0 = encodeController(exampleMouse(), 0);
    // Offset 0x13 is 4 (size) + 4 (type) + 2 + 9 (the name's length word and its nine bytes
    // including the NUL). At version 3 the vendor string starts here.
    EXPECT_EQ(Bytes(v0.begin() + 0x13, v0.begin() + 0x1B), hex("06 00 4D 6F 75 73 65 00"));
}

TEST(SdkPackets, WhatTheBlockNeverSends) {
    Controller c = exampleMouse();
    // Mode colours of a mode without a colour flag, an active mode out of range, a flag word
    // wider than clients read, a matrix cell beyond the zone, fewer colours than LEDs.
    c.modes[0].flags = kModeHasSpeed | 0x400;
    c.modes[0].colours = {{1, 2, 3}};
    c.activeMode = 7;
    c.zones[0].type = kZoneMatrix;
    c.zones[0].matrixHeight = 1;
    c.zones[0].matrixWidth = 3;
    c.zones[0].matrix = {0, 5, kNoMatrixLed};
    c.colours.resize(1);
    const Bytes block = encodeController(c, 3);
    // Walks the block field by field at version 3, so each check below depends on every skip
    // before it being the right length.
    Reader r(block);
    std::uint32_t u = 0;
    std::int32_t i = 0;
    std::string s;
    r.u32(u);
    EXPECT_EQ(u, block.size());
    r.i32(i);
    // Six length-prefixed strings precede the mode count at version 3.
    for (int n = 0; n < 6; ++n)
        r.string(s, 0xFFFF);
    std::uint16_t modes = 0;
    r.u16(modes);
    r.i32(i);
    // The active mode was set to 7, but the block holds one mode, so 0 is sent instead.
    EXPECT_EQ(i, 0);
    r.string(s, 0xFFFF);
    r.i32(i);
    r.u32(u);
    // The extra 0x400 bit is dropped and only the known speed flag remains.
    EXPECT_EQ(u, kModeHasSpeed);
    r.skip(4 * 10);
    // Starts at 9 so that reading 0 proves the count was written. The mode colours are left out
    // because the mode has no colour flag.
    std::uint16_t colours = 9;
    r.u16(colours);
    EXPECT_EQ(colours, 0);
    std::uint16_t zones = 0;
    r.u16(zones);
    r.string(s, 0xFFFF);
    // Zone type, minimum, maximum and count, four bytes each.
    r.skip(16);
    std::uint16_t matrixLen = 0;
    r.u16(matrixLen);
    // 20 bytes: a height word and a width word (8) plus one 4-byte word for each of the 3 cells.
    EXPECT_EQ(matrixLen, 8 + 4 * 3);
    r.skip(8);
    std::uint32_t cells[3]{};
    for (std::uint32_t& cell : cells)
        r.u32(cell);
    EXPECT_EQ(cells[0], 0u);
    // LED 5 lies outside the zone's two LEDs, so it is written as kNoMatrixLed; the third cell
    // already was kNoMatrixLed.
    EXPECT_EQ(cells[1], kNoMatrixLed);
    EXPECT_EQ(cells[2], kNoMatrixLed);
    // Count word, then for each LED a length-prefixed name and a 4-byte value: 2+5+4 for the
    // first, 2+6+4 for the second.
    r.skip(2 + (2 + 5) + 4 + (2 + 6) + 4);  // the LEDs
    std::uint16_t colourCount = 0;
    r.u16(colourCount);
    // Only one colour was left, yet the count matches the two LEDs, so the colours are padded to
    // the LED count.
    EXPECT_EQ(colourCount, 2);
    r.skip(8);
    // Two 4-byte colours end the block, with nothing after them.
    EXPECT_TRUE(r.atEnd());
}

TEST(SdkPackets, HeaderAndVersionExchange) {
    const Bytes request = hex("4F 52 47 42 00 00 00 00 28 00 00 00 04 00 00 00");
    // decodeHeader takes exactly 16 bytes; here the id is the version request and the size is 4.
    const auto header = decodeHeader(std::span<const std::uint8_t, 16>(request.data(), 16));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->id, kRequestProtocolVersion);
    EXPECT_EQ(header->size, 4u);
    Bytes bad = request;
    // Changing any one of the four leading bytes makes the header unreadable.
    bad[3] = 'b';
    EXPECT_FALSE(decodeHeader(std::span<const std::uint8_t, 16>(bad.data(), 16)));

    EXPECT_EQ(encodeVersionAnswer(5),
              hex("4F 52 47 42 00 00 00 00 28 00 00 00 04 00 00 00 05 00 00 00"));
    EXPECT_EQ(encodeCountAnswer(4),
              hex("4F 52 47 42 00 00 00 00 00 00 00 00 04 00 00 00 04 00 00 00"));
    // The 6-byte payload is a size word of 6, counting itself, plus a zero count.
    EXPECT_EQ(encodeEmptyList(kRequestProfileList),
              hex("4F 52 47 42 00 00 00 00 96 00 00 00 06 00 00 00 06 00 00 00 00 00"));
    EXPECT_EQ(encodePacket(0, kDeviceListUpdated, {}),
              hex("4F 52 47 42 00 00 00 00 64 00 00 00 00 00 00 00"));
    // Negotiated down to the client, never above what the codec writes.
    EXPECT_EQ(negotiatedVersion(3), 3u);
    EXPECT_EQ(negotiatedVersion(6), kHighestVersion);
    EXPECT_EQ(parseVersionRequest(hex("05 00 00 00")), 5u);
    EXPECT_FALSE(parseVersionRequest(hex("05 00 00")));
    // An empty controller-data payload means version 0; a version above the codec's is lowered to
    // kHighestVersion; a payload shorter than a word is refused.
    EXPECT_EQ(parseControllerDataRequest({}), 0u);
    EXPECT_EQ(parseControllerDataRequest(hex("09 00 00 00")), kHighestVersion);
    EXPECT_FALSE(parseControllerDataRequest(hex("03 00")));
    EXPECT_EQ(parseClientName(hex("6E 6F 64 65 6A 73 00")), "nodejs");
    // The newline byte is dropped and reading stops at the NUL, so the byte after it is ignored.
    // An empty name is refused.
    EXPECT_EQ(parseClientName(hex("41 0A 42 00 43")), "AB");
    EXPECT_FALSE(parseClientName({}));
}

TEST(SdkPackets, LedRequestsFromTheDocumentedBytes) {
    // Size word 14 = 4 (itself) + 2 (count) + 2 colours of 4 bytes.
    const auto leds = parseUpdateLeds(hex("0E 00 00 00 02 00 FF 00 00 00 00 00 FF 00"));
    ASSERT_TRUE(leds);
    EXPECT_EQ(*leds, (std::vector<Rgb>{{0xFF, 0, 0}, {0, 0, 0xFF}}));
    const auto single = parseUpdateSingleLed(hex("01 00 00 00 00 FF 00 00"));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->led, 1u);
    EXPECT_EQ(single->colour, (Rgb{0, 0xFF, 0}));
    // Size word 14 = 4 + 4 (zone index 3) + 2 (count 1) + one 4-byte colour.
    const auto zone = parseUpdateZoneLeds(hex("0E 00 00 00 03 00 00 00 01 00 01 02 03 00"));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->zone, 3u);
    EXPECT_EQ(zone->colours, (std::vector<Rgb>{{1, 2, 3}}));

    // Sizes that do not match, counts beyond the bytes, bytes beyond the counts, negatives.
    for (const char* bad :
         {"", "0E 00 00", "0F 00 00 00 02 00 FF 00 00 00 00 00 FF 00",
          "0E 00 00 00 03 00 FF 00 00 00 00 00 FF 00", "0E 00 00 00 01 00 FF 00 00 00 00 00 FF 00"})
        EXPECT_FALSE(parseUpdateLeds(hex(bad))) << bad;
    // An LED index with every bit set is refused; the next case is one byte short of the 8 it
    // needs.
    EXPECT_FALSE(parseUpdateSingleLed(hex("FF FF FF FF 00 FF 00 00")));
    EXPECT_FALSE(parseUpdateSingleLed(hex("01 00 00 00 00 FF 00")));
    // The count says two colours, but the bytes hold only one.
    EXPECT_FALSE(parseUpdateZoneLeds(hex("0E 00 00 00 03 00 00 00 02 00 01 02 03 00")));
}

TEST(SdkPackets, ModeRequestAsTheClientSendsIt) {
    const Bytes v3 =
        hex("43 00 00 00 | 00 00 00 00 | 07 00 44 69 72 65 63 74 00 | 00 00 00 00 | 20 00 00 00 |"
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
            "00 00 00 00 00 00 00 00 | 01 00 00 00 | 00 00");
    // 4 (size) + 4 (index) + 9 (name) + 4 + 4 (flags) + 36 + 4 + 2 (colour count) = 67.
    ASSERT_EQ(v3.size(), 67u);
    const auto mode = parseModeRequest(v3, 3, 0);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->modeIndex, 0u);
    EXPECT_EQ(mode->name, "Direct");
    EXPECT_EQ(mode->flags, kModeHasPerLedColour);
    EXPECT_EQ(mode->colourMode, kColourPerLed);
    // The same bytes read at version 2 leave 12 bytes over: refused, as are a size word that
    // does not match and an unterminated name.
    EXPECT_FALSE(parseModeRequest(v3, 2, 0));
    Bytes wrongSize = v3;
    // 0x44 is 68, which no longer matches the 67 bytes sent.
    wrongSize[0] = 0x44;
    EXPECT_FALSE(parseModeRequest(wrongSize, 3, 0));
    Bytes unterminated = v3;
    // Offset 16 is 4 + 4 + 2 + 6, the byte after the six name characters.
    unterminated[16] = 'x';  // the name's NUL
    EXPECT_FALSE(parseModeRequest(unterminated, 3, 0));

    // Mode colours up to the bound given.
    Writer w;
    // Placeholder size word, filled in by patchU32 once the whole payload is written.
    w.u32(0);
    w.i32(2);
    w.string("Static");
    for (int i = 0; i < 12; ++i)
        w.u32(i == 8 ? 3 : 0);  // speed at version 3 is the ninth word
    w.u16(1);
    w.colour({9, 8, 7});
    w.patchU32(0, static_cast<std::uint32_t>(w.size()));
    // The last argument bounds the number of mode colours: one colour passes with a bound of 1,
    // and the same bytes are refused with a bound of 0.
    const auto coloured = parseModeRequest(w.bytes(), 5, 1);
    ASSERT_TRUE(coloured);
    EXPECT_EQ(coloured->modeIndex, 2u);
    EXPECT_EQ(coloured->speed, 3u);
    EXPECT_EQ(coloured->colours, (std::vector<Rgb>{{9, 8, 7}}));
    EXPECT_FALSE(parseModeRequest(w.bytes(), 5, 0));
}

// Each bound is computed from the request id and the LED count alone, so an oversized payload can
// be refused before any of it is read.
TEST(SdkPackets, RequestBoundsBeforeAnyRead) {
    EXPECT_EQ(maxPayload(kRequestControllerCount, 100), 0u);
    EXPECT_EQ(maxPayload(kRequestControllerData, 100), 4u);
    EXPECT_EQ(maxPayload(kUpdateSingleLed, 100), 8u);
    // For 100 LEDs: 4 (size) + 2 (count) + 100 × 4 = 406. The zone request adds a 4-byte zone
    // index, giving 410. A single LED is a 4-byte index plus a 4-byte colour.
    EXPECT_EQ(maxPayload(kUpdateLeds, 100), 406u);
    EXPECT_EQ(maxPayload(kUpdateZoneLeds, 100), 410u);
    // An unknown id still gets a finite bound, below the all-ones size.
    EXPECT_LT(maxPayload(0xFFFFFFFF, 100), 0xFFFFFFFFu);
    EXPECT_LE(maxPayload(kUpdateMode, 0), 1024u);
}

}  // namespace
}  // namespace qm::sdk
