// Style 1: on each row a bar grows from column 8 toward column 0 and one from column 9 toward
// column 22.
#include "lighting/music_key_drawing.h"
#include "lighting/music_weights.h"

namespace qm::light::music {
namespace {

constexpr int kColumns = static_cast<int>(kb::kColumns);
constexpr int kRows = static_cast<int>(kb::kRows);
constexpr int kBandCount = static_cast<int>(kb::kLevelBands);
constexpr int kLeftEnd = 8;     // the left bar's columns are 0..8
constexpr int kRightEdge = 21;  // right bar keys from here on always fade
constexpr int kBarLength = 12;
constexpr int kRowBandStep = 3;
constexpr int kBarColourStep = 7;

// The bar's length measure: 14 (nothing lit) at silence.
std::int64_t barHeight(std::int32_t v) {
    return ((clampedWeight(v) + 100) * kBarLength) / kSilentWeight;
}

}  // namespace

void mirroredBars(const Bands& bands, MusicKeys& keys, MusicState& state) {
    int b = state.memory.offset;
    for (int r = 0; r < kRows; ++r) {
        b = (b + kRowBandStep) % kBandCount;
        const std::int64_t left = barHeight(bands[static_cast<std::size_t>(b)]);
        const std::int64_t right = barHeight(bands[static_cast<std::size_t>(1 + 2 * r)]);
        int i = state.colourPhase;
        for (int c = 0; c < kColumns; ++c) {
            i = nextColour(i, kBarColourStep);
            const std::uint8_t k = matrixKey(c, r);
            if (!kb::isKey(k))
                continue;
            bool lit;
            if (c <= kLeftEnd) {
                if (!keys.holds(matrixKey(c - 1, r)))
                    keys.fadeKey(k);
                lit = c >= left;
            } else {
                if (c >= kRightEdge || !keys.holds(matrixKey(c + 1, r)))
                    keys.fadeKey(k);
                lit = c - (kLeftEnd + 1) <= kBarLength - right;
            }
            if (lit)
                keys.light(k, i);
            else
                keys.drawUnlit(k, i);
        }
    }
}

}  // namespace qm::light::music
