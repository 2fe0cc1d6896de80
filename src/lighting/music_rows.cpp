// Styles 5 and 6: on each row a bar grows from the left edge (style 5), or, row by row, from the
// left and the right edge in turn (style 6). Each row shows a group of bands.
#include "lighting/music_key_drawing.h"
#include "lighting/music_weights.h"

namespace qm::light::music {
namespace {

constexpr int kColumns = static_cast<int>(kb::kColumns);
constexpr int kRows = static_cast<int>(kb::kRows);
constexpr int kRightEdge = 21;  // keys from here on always fade in bars growing from the left
constexpr int kLeftEdge = 1;    // keys up to here always fade in bars growing from the right
constexpr std::int64_t kRowLength = 23;
constexpr int kOneSideColourStep = 3;
constexpr int kBothSidesColourStep = 2;

struct BandGroup {
    std::size_t first;
    std::size_t count;
};
// Style 5: bands 0-1, 2-4, 5-7, 8-11, 12-16, 17-23; the bottom row shows the lowest.
constexpr std::array<BandGroup, kb::kRows> kOneSideGroups{
    {{0, 2}, {2, 3}, {5, 3}, {8, 4}, {12, 5}, {17, 7}}};
// Style 6: bands 0-1, 2-3, 4-6, 7-10, 11-15, 16-20; the top row shows the lowest.
constexpr std::array<BandGroup, kb::kRows> kBothSidesGroups{
    {{0, 2}, {2, 2}, {4, 3}, {7, 4}, {11, 5}, {16, 5}}};

std::int64_t group(const Bands& bands, const BandGroup& g) {
    return groupValue(bands, g.first, g.count);
}

}  // namespace

void rowsFromOneSide(const Bands& bands, MusicKeys& keys, MusicState& state) {
    for (int r = 0; r < kRows; ++r) {
        const std::int64_t v =
            group(bands, kOneSideGroups[static_cast<std::size_t>(kRows - 1 - r)]);
        // The last column lit: -3 (none) at silence, 20 at 2000, 0 for a band past loud.
        const std::int64_t n = kRowLength - ((clampedWeight(v) + 100) * kRowLength) / kSilentWeight;
        int i = state.colourPhase;
        for (int c = 0; c < kColumns; ++c) {
            i = nextColour(i, kOneSideColourStep);
            const std::uint8_t k = matrixKey(c, r);
            if (!kb::isKey(k))
                continue;
            if (c >= kRightEdge || !keys.holds(matrixKey(c + 1, r)))
                keys.fadeKey(k);
            if (c <= n)
                keys.light(k, i);
            else
                keys.drawUnlit(k, i);
        }
    }
}

void rowsFromBothSides(const Bands& bands, const MusicLook& look, MusicKeys& keys,
                       MusicState& state) {
    for (int r = 0; r < kRows; ++r) {
        const std::int64_t v = group(bands, kBothSidesGroups[static_cast<std::size_t>(r)]);
        // 23 at silence: odd rows keep column 0 lit, even rows light nothing.
        const std::int64_t n = (clampedWeight(v) * kRowLength) / kSilentWeight;
        const bool fromLeft = r % 2 == 1;
        int i = state.colourPhase;
        for (int c = 0; c < kColumns; ++c) {
            const std::uint8_t k = matrixKey(c, r);
            if (!kb::isKey(k))
                continue;
            bool lit;
            if (fromLeft) {
                if (c >= kRightEdge || !keys.holds(matrixKey(c + 1, r)))
                    keys.fadeKey(k);
                lit = c <= kRowLength - n;
            } else {
                if (c <= kLeftEdge || !keys.holds(matrixKey(c - 1, r)))
                    keys.fadeKey(k);
                lit = c >= n;
            }
            // The colour index moves only when a wheel colour is drawn.
            if (look.wheel && (lit || keys.fade(k) >= kDark))
                i = nextColour(i, kBothSidesColourStep);
            if (lit)
                keys.light(k, i);
            else
                keys.drawUnlit(k, i);
        }
    }
}

}  // namespace qm::light::music
