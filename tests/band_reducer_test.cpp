// Level packets into bands: every third packet, from the differences to the packet before.
#include <gtest/gtest.h>

#include <limits>

#include "music/band_reducer.h"

namespace {

using namespace qm;
using qm::audio_packets::Levels;

Levels filled(std::int32_t value) {
    Levels levels{};
    levels.fill(value);
    return levels;
}

TEST(BandReducer, BandsOnEveryThirdPacketFromTheLastDifferences) {
    music::BandReducer reducer;
    // The first packet is compared with zeros, but bands come only with the third.
    EXPECT_FALSE(reducer.add(filled(1000)));
    EXPECT_FALSE(reducer.add(filled(1000)));
    auto bands = reducer.add(filled(1600));
    ASSERT_TRUE(bands);
    music::Bands expected{};
    expected.fill(600);
    EXPECT_EQ(*bands, expected);
    // Falling values count as much as rising ones.
    EXPECT_FALSE(reducer.add(filled(1600)));
    EXPECT_FALSE(reducer.add(filled(1600)));
    bands = reducer.add(filled(1000));
    ASSERT_TRUE(bands);
    EXPECT_EQ((*bands)[24], 600);
}

TEST(BandReducer, EachBandIsTheTruncatedMeanOfItsFirstFourPlaces) {
    music::BandReducer reducer;
    reducer.add({});
    reducer.add({});
    Levels levels{};
    // Band 0: places 0-3 (place 4 is not read); band 24: places 120-123.
    levels[0] = 1;
    levels[1] = 2;
    levels[2] = 3;
    levels[3] = 5;
    levels[4] = 1000;
    levels[120] = -8;
    levels[499] = 1000;
    const auto bands = reducer.add(levels);
    ASSERT_TRUE(bands);
    EXPECT_EQ((*bands)[0], 2);   // 11 / 4
    EXPECT_EQ((*bands)[24], 2);  // |-8| / 4
    for (std::size_t j = 1; j < 24; ++j)
        EXPECT_EQ((*bands)[j], 0) << j;
}

// Differences from INT32_MIN to INT32_MAX overflow 32 bits, and so would their sum.
TEST(BandReducer, ExtremeValuesDoNotOverflowAndClamp) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    music::BandReducer reducer;
    reducer.add(filled(kMin));
    reducer.add(filled(kMin));
    auto bands = reducer.add(filled(kMax));
    ASSERT_TRUE(bands);
    for (std::int32_t band : *bands)
        EXPECT_EQ(band, kMax);
    reducer.add(filled(kMax));
    reducer.add(filled(kMax));
    bands = reducer.add(filled(kMax - 4));
    ASSERT_TRUE(bands);
    EXPECT_EQ((*bands)[0], 4);
}

TEST(BandReducer, ResetStartsAgainFromZeros) {
    music::BandReducer reducer;
    reducer.add(filled(500));
    reducer.add(filled(500));
    reducer.reset();
    EXPECT_FALSE(reducer.add(filled(500)));
    EXPECT_FALSE(reducer.add(filled(500)));
    const auto bands = reducer.add(filled(800));
    ASSERT_TRUE(bands);
    EXPECT_EQ((*bands)[3], 300);
}

}  // namespace
