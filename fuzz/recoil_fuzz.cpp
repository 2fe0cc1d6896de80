// Recoil pattern files from anywhere: an imported ".Shoot" file, or one a user or another program
// left in the data folder. Reading never fails or reads outside the text; an accepted import
// makes a block that parses back to its shots; a shot saved into any document reads back as
// saved, and the document's other shots keep what they read before.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mouse/recoil_pattern.h"
#include "profile/json_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    using namespace qm::mouse;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<RecoilPattern> imported = parseRecoilImport(text)) {
        std::array<RecoilPattern, kRecoilPatternCount> patterns{};
        patterns[size % kRecoilPatternCount] = *imported;
        const auto block = recoilBlock(patterns);
        if (!block || block->size() != 2920)
            std::abort();
        const auto records = decodeMacroBlock(*block);
        if (!records || records->size() != kRecoilPatternCount)
            std::abort();
        for (std::size_t n = 0; n < kRecoilPatternCount; ++n)
            for (std::size_t b = 0; b < kShotsPerPattern; ++b) {
                const std::span<const MacroBlockEvent, kEventsPerShot> shot(
                    (*records)[n].data() + b * kEventsPerShot, kEventsPerShot);
                if (decodeShot(shot) != patterns[n][b])
                    std::abort();
            }
    }

    Json::Value document;
    if (!parseJsonText(text, document))
        return 0;
    const RecoilPattern before = readRecoilPattern(document);
    const std::size_t b = size % kShotsPerPattern;
    const Shot shot{(size & 1) != 0, static_cast<std::uint8_t>(size), (size & 2) != 0,
                    static_cast<std::uint8_t>(size >> 8), static_cast<std::uint16_t>(size * 7)};
    writeRecoilShot(document, b, shot);
    const RecoilPattern after = readRecoilPattern(document);
    if (after[b] != shot)
        std::abort();
    // Shots before b that were whole stay; missing ones become neutral.
    for (std::size_t i = 0; i < b; ++i)
        if (after[i] != before[i] && after[i] != Shot{})
            std::abort();
    return 0;
}
