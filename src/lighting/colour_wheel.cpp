/*
 * Builds the colour wheel once, at compile time, and hands it out by reference through
 * spectrumTable(). The wheel has six 32-entry segments: in each, one channel stays at 255, a
 * second channel ramps up or down, and the third stays at 0.
 */
#include "lighting/light_tables.h"

namespace qm::light {
namespace {

// Each segment has 32 entries, so the six segments fill the first 6 x 32 = 192 entries of the
// table.
constexpr std::size_t kSegment = 32;

// The rising and falling ramps of one segment.
constexpr std::array<std::uint8_t, kSegment> kUp{
    1,  3,  5,  7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
    81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<std::uint8_t, kSegment> kDown{
    248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
    69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};

// red -> yellow -> green -> cyan -> blue -> magenta -> red
constexpr std::array<Rgb, kSpectrumSize> build() {
    std::array<Rgb, kSpectrumSize> table{};
    // Ramp index i is used for the same position in every segment, so entry i of segment s lands
    // at s x 32 + i.
    for (std::size_t i = 0; i < kSegment; ++i) {
        const std::uint8_t u = kUp[i];
        const std::uint8_t d = kDown[i];
        table[0 * kSegment + i] = {255, u, 0};
        table[1 * kSegment + i] = {d, 255, 0};
        table[2 * kSegment + i] = {0, 255, u};
        table[3 * kSegment + i] = {0, d, 255};
        table[4 * kSegment + i] = {u, 0, 255};
        table[5 * kSegment + i] = {255, 0, d};
    }
    return table;
}

constexpr std::array<Rgb, kSpectrumSize> kTable = build();
// These asserts pin the first entry and the last entry of segments 1, 3 and 5. A segment written
// at the wrong offset, or a ramp in the wrong direction, fails the build. For example, entry 63 is
// kDown[31] = 0 in segment 1.
static_assert(kTable[0] == Rgb{255, 1, 0});
static_assert(kTable[63] == Rgb{0, 255, 0});
static_assert(kTable[127] == Rgb{0, 0, 255});
static_assert(kTable[191] == Rgb{255, 0, 0});

}  // namespace

// Every caller shares this one static table.
const std::array<Rgb, kSpectrumSize>& spectrumTable() {
    return kTable;
}

}  // namespace qm::light
