// Styles 0 and 4: columns rising from the bottom, and columns that light whole and drain.
#include "lighting/music_key_drawing.h"
#include "lighting/music_weights.h"

namespace qm::light::music {
namespace {

constexpr int kColumns = static_cast<int>(kb::kColumns);
constexpr int kRows = static_cast<int>(kb::kRows);
constexpr int kBandCount = static_cast<int>(kb::kLevelBands);
constexpr int kColumnColourStep = 10;
constexpr std::uint8_t kDrainDark = 5;  // style 4: a key drains once the key above is below this

// The first row a band value lights: 7 (none) at silence, 1 at 2000, 0 past 2004.
std::int64_t columnHeight(std::int32_t v) {
    return ((weight(v) + 100) * kRows) / kSilentWeight;
}

}  // namespace

void risingColumns(const Bands& bands, MusicKeys& keys, MusicState& state) {
    int i = state.colourPhase;
    for (int c = 0; c < kColumns; ++c) {
        const std::int64_t h = columnHeight(bands[static_cast<std::size_t>(c % kBandCount)]);
        i = nextColour(i, kColumnColourStep);
        for (int r = 0; r < kRows; ++r) {
            const std::uint8_t k = matrixKey(c, r);
            if (!kb::isKey(k))
                continue;
            // Bars fade from their tip: a key fades once the key above it is dark or missing.
            if (!keys.holds(matrixKey(c, r - 1)))
                keys.fadeKey(k);
            if (r >= h)
                keys.light(k, i);
            else
                keys.drawUnlit(k, i);
        }
    }
}

void drainingColumns(const Bands& bands, const MusicLook& look, MusicKeys& keys,
                     MusicState& state) {
    (void)look;
    int b = state.memory.offset;
    for (int c = 0; c < kColumns; ++c) {
        b = (b + 1) % kBandCount;
        const std::int64_t h = columnHeight(bands[static_cast<std::size_t>(b)]);
        const std::uint8_t bottom = matrixKey(c, kRows - 1);
        if (!kb::isKey(bottom))
            continue;
        bool& peak = state.memory.peaks[static_cast<std::size_t>(c)];
        for (int r = 0; r < kRows; ++r) {
            // Checked on every row: a column whose bottom is dark lights from h to the bottom.
            if (peak && keys.fade(bottom) < kDark)
                peak = false;
            const std::uint8_t k = matrixKey(c, r);
            if (!kb::isKey(k))
                continue;
            if (!keys.holds(matrixKey(c, r - 1), kDrainDark))
                keys.fadeKey(k);
            // The colour is chosen before the key is lit: it shows its light from the next frame.
            const LedColour colour = keys.unlitColour(k, state.phase[k]);
            if (r >= h && !peak) {
                keys.setFade(k, kLit);
                peak = true;
            }
            keys.paint(k, colour);
        }
    }
}

}  // namespace qm::light::music
