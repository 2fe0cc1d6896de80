/*
 * Builds and parses the macro block. Encode sizes the block from each macro's event count, then
 * writes the header, one offset-table entry per macro pointing at its record, and each record's
 * count followed by its 4-byte events packed back to back. Decode walks the same layout, checking
 * the signature, declared length, offset table and each record against that length before reading.
 * macroOverflowEvents tells how many events must be dropped to fit a capacity. All 16-bit fields
 * are stored low byte first.
 */
#include "protocol/macro_block.h"

#include <limits>

namespace qm {
namespace {

// Bytes of a record before its first event: the event count and the reserved pair.
constexpr std::size_t kRecordHeader = MacroRecord::kEvents;
// Length, count and offsets are 16-bit fields, so a block holds at most 65535 bytes.
constexpr std::uint64_t kMaxBlock = std::numeric_limits<std::uint16_t>::max();

// Takes a 64-bit value so sizes pass without casts; only the low 16 bits are stored.
void put16(std::vector<std::uint8_t>& block, std::size_t at, std::uint64_t value) {
    block[at] = static_cast<std::uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::uint16_t get16(std::span<const std::uint8_t> block, std::size_t at) {
    return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

}  // namespace

// Example: macros of 3 and 5 events give 16 + 2 x (2 + 4) + 8 x 4 = 60 bytes. The 64-bit sum
// cannot wrap for any span a caller can build.
std::uint64_t macroBlockLength(std::span<const std::size_t> eventCounts) {
    std::uint64_t length = MacroBlock::kHeaderSize;
    for (std::size_t events : eventCounts)
        length += MacroBlock::kOffsetEntrySize + kRecordHeader +
                  std::uint64_t{events} * MacroEventRecord::kSize;
    return length;
}

std::uint64_t macroOverflowEvents(std::uint64_t length, std::uint32_t capacity) {
    if (length <= capacity)
        return 0;
    // Example: length 302, capacity 256 gives 46 / 4 + 1 = 12 events, which frees 48 bytes.
    return (length - capacity) / MacroEventRecord::kSize + 1;
}

void encodeMacroEvent(const MacroBlockEvent& event, std::span<std::uint8_t, 4> out) {
    out[MacroEventRecord::kDelay] = static_cast<std::uint8_t>(event.delay & 0xFF);
    out[MacroEventRecord::kDelay + 1] = static_cast<std::uint8_t>(event.delay >> 8);
    // Type bits above 6 are masked off so they cannot set the down bit; decode splits the byte the
    // same way.
    out[MacroEventRecord::kTypeAction] = static_cast<std::uint8_t>(
        (event.type & MacroEventRecord::kTypeMask) | (event.down ? MacroEventRecord::kDownBit : 0));
    out[MacroEventRecord::kButton] = event.button;
}

MacroBlockEvent decodeMacroEvent(std::span<const std::uint8_t, 4> bytes) {
    MacroBlockEvent event;
    event.delay = static_cast<std::uint16_t>(bytes[MacroEventRecord::kDelay] |
                                             (bytes[MacroEventRecord::kDelay + 1] << 8));
    event.type = bytes[MacroEventRecord::kTypeAction] & MacroEventRecord::kTypeMask;
    event.down = (bytes[MacroEventRecord::kTypeAction] & MacroEventRecord::kDownBit) != 0;
    event.button = bytes[MacroEventRecord::kButton];
    return event;
}

std::optional<std::vector<std::uint8_t>> encodeMacroBlock(std::span<const MacroBlockMacro> macros) {
    std::vector<std::size_t> counts;
    counts.reserve(macros.size());
    for (const MacroBlockMacro& macro : macros)
        counts.push_back(macro.size());
    const std::uint64_t length = macroBlockLength(counts);
    // Checking before allocation keeps put16 from truncating the length, the count or any offset,
    // since every offset is below length.
    if (length > kMaxBlock || macros.size() > kMaxBlock)
        return std::nullopt;
    // Zero-filled, so the reserved header bytes and each record's reserved pair stay zero.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(length), 0);
    put16(block, MacroBlock::kSignature, MacroBlock::kSignatureValue);
    put16(block, MacroBlock::kTotalLength, length);
    put16(block, MacroBlock::kMacroCount, macros.size());
    // The first record begins right after the offset table; with 2 macros it is at 20.
    std::size_t record = MacroBlock::kOffsetTable + MacroBlock::kOffsetEntrySize * macros.size();
    for (std::size_t k = 0; k < macros.size(); ++k) {
        put16(block, MacroBlock::kOffsetTable + MacroBlock::kOffsetEntrySize * k, record);
        put16(block, record + MacroRecord::kEventCount, macros[k].size());
        std::size_t at = record + MacroRecord::kEvents;
        for (const MacroBlockEvent& event : macros[k]) {
            encodeMacroEvent(event, std::span<std::uint8_t, 4>(block.data() + at, 4));
            at += MacroEventRecord::kSize;
        }
        // The next record starts where this one's events end, so records are contiguous and in
        // macro order.
        record = at;
    }
    return block;
}

std::optional<std::vector<MacroBlockMacro>> decodeMacroBlock(std::span<const std::uint8_t> block) {
    if (block.size() < MacroBlock::kHeaderSize ||
        get16(block, MacroBlock::kSignature) != MacroBlock::kSignatureValue)
        return std::nullopt;
    // The declared length may be shorter than the span; bytes past it are ignored.
    const std::size_t length = get16(block, MacroBlock::kTotalLength);
    const std::size_t count = get16(block, MacroBlock::kMacroCount);
    // The whole offset table must end within the declared length.
    if (length > block.size() ||
        MacroBlock::kOffsetTable + MacroBlock::kOffsetEntrySize * count > length)
        return std::nullopt;
    std::vector<MacroBlockMacro> macros(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t record =
            get16(block, MacroBlock::kOffsetTable + MacroBlock::kOffsetEntrySize * k);
        // The record header must fit before its event count is read.
        if (record + kRecordHeader > length)
            return std::nullopt;
        const std::size_t events = get16(block, record + MacroRecord::kEventCount);
        // All of a record's events must lie within the length, or the whole decode yields nothing.
        if (record + kRecordHeader + events * MacroEventRecord::kSize > length)
            return std::nullopt;
        for (std::size_t e = 0; e < events; ++e) {
            const std::size_t at = record + kRecordHeader + e * MacroEventRecord::kSize;
            macros[k].push_back(
                decodeMacroEvent(std::span<const std::uint8_t, 4>(block.data() + at, 4)));
        }
    }
    // On success, entry k holds the events of offset entry k in stored order.
    return macros;
}

}  // namespace qm
