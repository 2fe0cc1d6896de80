// The mousepad's settings mirror: the block it writes from a profile's lighting, and a block read
// back taken into it.
#include <gtest/gtest.h>

#include <vector>

#include "device/model/mousepad_settings.h"

namespace {

using namespace qm;
using Bytes = std::vector<std::uint8_t>;

const std::vector<int> kValues{0, 3, 1, 2, 4, 5, 6, 7, 8};

LightInfo lightOf(std::uint8_t mode, std::uint8_t speed) {
    LightInfo light;
    light.SelectItem = mode;
    light.Light = 3;
    light.Speed = speed;
    light.Fx = 1;
    light.MultiColor = 1;
    light.Red = 0x10;
    light.Green = 0x20;
    light.Blue = 0x30;
    return light;
}

TEST(MousepadMirror, WritesTheModesCodeAndTheSpeedCountedDown) {
    MousepadMirror mirror;
    mirror.applyLight(lightOf(1, 1));
    const MousepadSettingsBlock block = mirror.block(kValues);
    const Bytes expected = {0, 3, 3, 3, 1, 1, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(block.begin(), block.end()), expected);
    EXPECT_EQ(mirror.mode(), 1);  // the mirror keeps the index
    EXPECT_EQ(mirror.speed(), 1);

    struct Case {
        const char* name;
        std::uint8_t mode;
        std::vector<int> values;
        std::uint8_t code;
    };
    const std::vector<int> longList{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    const Case cases[] = {
        {"an own effect never indexes the list", 12, longList, 10},
        {"an index past the list sends entry 0", 7, {4, 5, 6}, 4},
        {"an empty list sends the index", 7, {}, 7},
    };
    for (const Case& c : cases) {
        mirror.applyLight(lightOf(c.mode, 9));
        const MousepadSettingsBlock b = mirror.block(c.values);
        EXPECT_EQ(b[MousepadBlock::kMode], c.code) << c.name;
        EXPECT_EQ(b[MousepadBlock::kSpeed], 0) << c.name;  // a speed past 4: the fastest
    }
}

TEST(MousepadMirror, AReadBackTakesTheSlotTheModeIndexAndTheKeptBytes) {
    MousepadMirror mirror;
    Bytes read(kMousepadSettingsSize);
    read[0] = 9;  // overwritten by the slot read at offset 0
    read[MousepadBlock::kMode] = 2;
    read[MousepadBlock::kSpeed] = 0;
    read[MousepadBlock::kRed] = 0x44;
    for (std::size_t i = MousepadBlock::kKept; i < read.size(); ++i)
        read[i] = static_cast<std::uint8_t>(0xA0 + i);
    mirror.takeReadBack(std::span<const std::uint8_t, kMousepadSettingsSize>(read.data(), 21), 2,
                        kValues);
    EXPECT_EQ(mirror.activeSlot(), 2);
    EXPECT_EQ(mirror.mode(), 3);   // code 2 is entry 3
    EXPECT_EQ(mirror.speed(), 4);  // code 0: the fastest level

    // What was read goes back as it came, the slot included.
    const MousepadSettingsBlock back = mirror.block(kValues);
    EXPECT_EQ(back[0], 2);
    EXPECT_EQ(back[MousepadBlock::kMode], 2);
    EXPECT_EQ(back[MousepadBlock::kSpeed], 0);
    EXPECT_TRUE(std::equal(back.begin() + MousepadBlock::kKept, back.end(),
                           read.begin() + MousepadBlock::kKept));

    read[MousepadBlock::kMode] = 0x33;  // in no entry: the code itself
    read[MousepadBlock::kSpeed] = 7;
    mirror.takeReadBack(std::span<const std::uint8_t, kMousepadSettingsSize>(read.data(), 21), 0,
                        kValues);
    EXPECT_EQ(mirror.mode(), 0x33);
    EXPECT_EQ(mirror.speed(), 0);
}

}  // namespace
