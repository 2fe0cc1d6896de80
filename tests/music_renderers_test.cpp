// The keyboard's seven music renderers on small fixtures: silence, loud bursts, the edges of the
// weights, and the beat trigger.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "lighting/keyboard_layout_tables.h"
#include "lighting/music_beat_trigger.h"
#include "lighting/music_renderers.h"
#include "lighting/music_weights.h"

namespace {

using namespace qm;
using namespace qm::light;
using namespace qm::light::music;

constexpr Rgb kBackground{10, 20, 30};
constexpr Rgb kForeground{200, 0, 100};
constexpr std::uint8_t kLevel = 195;  // brightness level 3

MusicLook look(std::uint8_t style, bool wheel = false) {
    MusicLook l;
    l.style = style;
    l.background = kBackground;
    l.foreground = kForeground;
    l.wheel = wheel;
    l.level = 3;
    l.direction = 1;
    l.fadeMode = 29;
    return l;
}

// The renderer's state and the colour buffer of a few frames.
struct Frames {
    explicit Frames(MusicLook l) : look(l) {}
    bool run(const Bands& bands, int times = 1) {
        bool drew = true;
        for (int i = 0; i < times; ++i) {
            MusicState state{fade, phase, colourPhase, fronts, memory, random};
            drew = renderMusic(look, bands, state, leds) && drew;
        }
        return drew;
    }
    MusicLook look;
    std::array<std::uint8_t, kb::kPositions> fade{};
    std::array<std::uint8_t, kb::kPositions> phase{};
    int colourPhase = 0;
    kb::RippleFronts fronts;
    MusicMemory memory;
    std::minstd_rand random{7};
    std::vector<LedColour> leds = std::vector<LedColour>(kb::kPositions);
};

Bands every(std::int32_t v) {
    Bands b;
    b.fill(v);
    return b;
}

// The keys of the key matrix, each once.
std::vector<std::uint8_t> matrixKeys() {
    std::vector<std::uint8_t> keys;
    std::array<bool, kb::kPositions> seen{};
    for (const auto& column : kb::keyMatrix())
        for (std::uint8_t k : column)
            if (kb::isKey(k) && !seen[k]) {
                seen[k] = true;
                keys.push_back(k);
            }
    return keys;
}

std::size_t litKeys(const Frames& f) {
    std::size_t lit = 0;
    for (std::uint8_t k : matrixKeys())
        lit += f.fade[k] == 255 ? 1 : 0;
    return lit;
}

bool isBackground(const LedColour& led) {
    return led == withAlpha(kBackground, kLevel);
}

TEST(MusicWeights, EdgesOfTheScale) {
    EXPECT_EQ(weight(0), 600);
    EXPECT_EQ(weight(2000), 0);
    EXPECT_EQ(weight(2003), 0);  // 2003 x 600 / 2000 = 600.9, truncated
    EXPECT_EQ(weight(2004), -1);
    EXPECT_EQ(clampedWeight(2004), 500);
    // No overflow at the ends of a 32-bit band.
    EXPECT_EQ(weight(std::numeric_limits<std::int32_t>::max()), 600 - 644245094);
    EXPECT_EQ(weight(std::numeric_limits<std::int32_t>::min()), 600 + 644245094);
    const Bands huge = every(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(groupValue(huge, 17, 7), 7LL * std::numeric_limits<std::int32_t>::max() / 3);
    EXPECT_EQ(groupValue(every(3), 24, 2), 2);  // indexes wrap
}

// Silence: every key a style draws shows the background at the level; style 3 leaves every key
// dark; style 6 keeps column 0 of rows 1, 3 and 5 lit.
TEST(MusicRenderers, SilenceShowsTheBackground) {
    const std::vector<std::uint8_t> keys = matrixKeys();
    for (std::uint8_t style : {0, 1, 2, 4, 5}) {
        Frames f(look(style));
        f.run(every(0), 3);
        for (std::uint8_t k : keys)
            EXPECT_TRUE(isBackground(f.leds[k])) << "style " << int{style} << " key " << int{k};
    }
    {
        Frames f(look(kRings));
        f.run(every(0), 3);
        for (const LedColour& led : f.leds)
            EXPECT_EQ(led.alpha, 0);
    }
    {
        Frames f(look(kRowsFromBothSides));
        f.run(every(0), 3);
        const std::array<std::uint8_t, 3> edge{120, 122, 124};  // column 0 of rows 1, 3, 5
        for (std::uint8_t k : keys) {
            const bool kept = k == edge[0] || k == edge[1] || k == edge[2];
            if (kept)
                EXPECT_EQ(f.leds[k], withAlpha(kForeground, scaled(kLevel, 255))) << int{k};
            else
                EXPECT_TRUE(isBackground(f.leds[k])) << int{k};
        }
    }
}

// Loud bands light many keys in every style (style 2 on the ripples the beats start).
TEST(MusicRenderers, BurstsLightManyKeys) {
    struct Case {
        std::uint8_t style;
        std::int32_t band;
        std::size_t atLeast;
    };
    const Case cases[] = {
        {kRisingColumns, 2000, 90},   {kMirroredBars, 2000, 60},    {kRings, 2000, 80},
        {kDrainingColumns, 1500, 80}, {kRowsFromOneSide, 2000, 50}, {kRowsFromBothSides, 1500, 50},
    };
    for (const Case& c : cases) {
        Frames f(look(c.style));
        f.run(every(0), 2);
        f.run(every(c.band));
        EXPECT_GE(litKeys(f), c.atLeast) << "style " << int{c.style};
        std::size_t foreground = 0;
        for (std::uint8_t k : matrixKeys())
            foreground += f.leds[k] == withAlpha(kForeground, scaled(kLevel, 255)) ? 1 : 0;
        if (c.style != kRings && c.style != kDrainingColumns) {  // 3: wheel; 4: lit next frame
            EXPECT_EQ(foreground, litKeys(f)) << "style " << int{c.style};
        }
    }
    // Style 2: a ripple seeded at the centre spreads over the keyboard.
    Frames ripple(look(kBeatRipples));
    ripple.fronts.seed(kRippleStart, true);
    std::size_t reached = 0;
    std::array<bool, kb::kPositions> touched{};
    for (int i = 0; i < 25; ++i) {
        ripple.run(every(0));
        for (std::uint8_t k : matrixKeys())
            if (ripple.fade[k] >= 200 && !touched[k]) {
                touched[k] = true;
                ++reached;
            }
    }
    EXPECT_GE(reached, 100u);
}

TEST(MusicRenderers, RisingColumnsHeights) {
    struct Case {
        std::int32_t band;
        int firstLitRow;  // 6: none
    };
    for (const Case c : {Case{0, 6}, Case{2000, 1}, Case{2003, 1}, Case{2004, 0}, Case{1000, 4}}) {
        Frames f(look(kRisingColumns));
        f.run(every(c.band));
        // Column 5 has keys on every row.
        for (int r = 0; r < 6; ++r) {
            const std::uint8_t k = kb::keyMatrix()[5][static_cast<std::size_t>(r)];
            EXPECT_EQ(f.fade[k] == 255, r >= c.firstLitRow) << c.band << " row " << r;
        }
    }
}

TEST(MusicRenderers, BarsTreatBandsPastLoudAsQuiet) {
    // Style 5 with a weight clamped to 500 lights only column 0.
    Frames rows(look(kRowsFromOneSide));
    rows.run(every(5000));
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 23; ++c) {
            const std::uint8_t k =
                kb::keyMatrix()[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
            if (kb::isKey(k)) {
                EXPECT_EQ(rows.fade[k] == 255, c == 0) << "row " << r << " column " << c;
            }
        }
    }
    // Style 1 with weight 500: the right bar is one key long, the left one empty.
    Frames bars(look(kMirroredBars));
    bars.run(every(5000));
    EXPECT_EQ(bars.fade[kb::keyMatrix()[8][2]], 0);
    EXPECT_EQ(bars.fade[kb::keyMatrix()[9][2]], 255);
    EXPECT_EQ(bars.fade[kb::keyMatrix()[10][2]], 0);
    bars.run(every(2000));  // weight 0: from column 2 and to column 19
    EXPECT_EQ(bars.fade[kb::keyMatrix()[1][2]] == 255, false);
    EXPECT_EQ(bars.fade[kb::keyMatrix()[2][2]], 255);
    EXPECT_EQ(bars.fade[kb::keyMatrix()[19][2]], 255);
    EXPECT_NE(bars.fade[kb::keyMatrix()[20][2]], 255);
}

TEST(MusicRenderers, NoFreshBandsFadeTowardTheBackground) {
    Frames f(look(kRisingColumns));
    f.run(every(2004));
    const std::uint8_t bottom = kb::keyMatrix()[5][5];
    const std::uint8_t top = kb::keyMatrix()[5][0];
    f.run(every(0));
    EXPECT_LT(f.fade[top], 255);     // the tip fades first
    EXPECT_EQ(f.fade[bottom], 255);  // the rest holds while the key above is lit
    f.run(every(0), 120);            // each key fades once the one above is dark
    EXPECT_TRUE(isBackground(f.leds[bottom]));
    EXPECT_TRUE(isBackground(f.leds[top]));
}

TEST(MusicRenderers, RingsFollowTheLoudness) {
    struct Case {
        std::int32_t band;
        std::size_t ringsLit;
    };
    // s = mean W' x 20 / 600: 0 at 2000 (all twelve rings), 10 at 1000 (rings 0-9), 20 at
    // silence (none). A negative band weighs more than silence: the step stays at 20.
    std::array<bool, kb::kPositions> drawn{};  // only the keys of the light order
    for (std::uint8_t k : kb::lightOrder())
        if (kb::isKey(k))
            drawn[k] = true;
    for (const Case c : {Case{2000, 12}, Case{1000, 10}, Case{0, 0}, Case{-2000000000, 0}}) {
        Frames f(look(kRings));
        f.run(every(c.band));
        for (std::size_t b = 0; b < kb::kRingCount; ++b)
            for (std::uint8_t k : kb::ringMatrix()[b])
                if (kb::isKey(k) && drawn[k]) {
                    EXPECT_EQ(f.fade[k] == 255, b < c.ringsLit) << c.band << " ring " << b;
                }
        EXPECT_GE(f.colourPhase, 0);
        EXPECT_LT(f.colourPhase, 192);
    }
    // Style 3 ignores the music colours: lit keys take wheel colours.
    Frames f(look(kRings));
    f.run(every(2000));
    EXPECT_NE(f.leds[49], withAlpha(kForeground, scaled(kLevel, 255)));
}

TEST(MusicRenderers, DrainingColumnsLightWholeThenDrain) {
    Frames f(look(kDrainingColumns));
    f.run(every(1000));  // h = 4: rows 4 and 5
    const std::size_t column = 5;
    const auto& col = kb::keyMatrix()[column];
    EXPECT_EQ(f.fade[col[3]], 0);
    EXPECT_EQ(f.fade[col[4]], 255);
    EXPECT_EQ(f.fade[col[5]], 255);
    EXPECT_TRUE(f.memory.peaks[column]);
    // A newly lit key shows its light from the next frame on.
    EXPECT_TRUE(isBackground(f.leds[col[5]]));
    f.run(every(2004));  // louder, but the column drains before it lights again
    EXPECT_EQ(f.fade[col[0]], 0);
    EXPECT_EQ(f.leds[col[5]].alpha, scaled(kLevel, 255));
}

TEST(MusicRenderers, OffsetsStayInRangeAndStylesPastSixDrawNothing) {
    // Left out of range by something else: read wrapped, and moved back into range.
    for (std::uint8_t style = 0; style < kStyleCount; ++style) {
        Frames f(look(style));
        f.memory.offset = 240;
        f.colourPhase = 250;
        f.run(every(1500), 40);
        if (style != kBeatRipples && style != kRings && style != kDrainingColumns) {
            EXPECT_LT(f.memory.offset, 25) << int{style};
        }
        if (style != kBeatRipples) {
            EXPECT_LT(f.colourPhase, 192) << int{style};
        }
    }
    Frames f(look(7));
    f.leds[3] = {1, 2, 3, 4};
    EXPECT_FALSE(f.run(every(2000)));
    EXPECT_EQ(f.leds[3], (LedColour{1, 2, 3, 4}));
    EXPECT_EQ(f.fade[3], 0);
}

TEST(MusicRenderers, StyleZeroMovesItsOffsetEvery31Frames) {
    Frames f(look(kRisingColumns));
    f.run(every(0), 30);
    EXPECT_EQ(f.memory.offset, 0);
    f.run(every(0));
    EXPECT_EQ(f.memory.offset, 1);
}

TEST(MusicRenderers, WheelColoursFollowTheFlag) {
    Frames f(look(kRowsFromOneSide, true));
    f.run(every(2000));
    // Bottom row, column 0: the wheel entry P + 3 (P moved to 1 at the frame start).
    const std::uint8_t k = kb::keyMatrix()[0][5];
    EXPECT_EQ(f.leds[k], withAlpha(spectrumAt(4), scaled(kLevel, 255)));
}

TEST(MusicRenderers, SeededRandomGivesTheSameFrames) {
    auto run = [] {
        Frames f(look(kBeatRipples));
        f.look.multiColour = true;
        f.fronts.seed(kRippleStart, true);
        f.run(every(0), 6);
        return f.leds;
    };
    EXPECT_EQ(run(), run());
}

TEST(BeatTrigger, LoudUpdatesStartARippleEveryThird) {
    BeatTrigger trigger;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(trigger.feed(every(0)));
    EXPECT_EQ(trigger.total(), 0);
    EXPECT_FALSE(trigger.feed(every(2000)));
    EXPECT_EQ(trigger.total(), 25);
    EXPECT_FALSE(trigger.feed(every(2000)));
    EXPECT_TRUE(trigger.feed(every(2000)));
    EXPECT_EQ(trigger.total(), 0);
    // Bad negative bands do not sink the total below 0.
    for (int i = 0; i < 5; ++i)
        trigger.feed(every(std::numeric_limits<std::int32_t>::min()));
    EXPECT_EQ(trigger.total(), 0);
    trigger.feed(every(2000));
    trigger.feed(every(2000));
    EXPECT_TRUE(trigger.feed(every(2000)));
}

}  // namespace
