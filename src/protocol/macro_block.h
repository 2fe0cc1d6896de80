// The macro block the keyboard and the mouse take with command 0x15: a header, an offset table
// and one record per macro, every multi-byte field little-endian. The block is also the layout
// of the mouse's recoil data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm {

// Header.
struct MacroBlock {
    static constexpr std::uint16_t kSignatureValue = 0x55AA;
    static constexpr std::size_t kSignature = 0;     // 2 bytes: AA 55
    static constexpr std::size_t kTotalLength = 2;   // 2 bytes: the whole block
    static constexpr std::size_t kMacroCount = 4;    // 2 bytes
    static constexpr std::size_t kReserved = 6;      // 10 zero bytes
    static constexpr std::size_t kOffsetTable = 16;  // 2 bytes per macro: its record's offset
    static constexpr std::size_t kHeaderSize = kOffsetTable;
    static constexpr std::size_t kOffsetEntrySize = 2;
};

// One record per macro.
struct MacroRecord {
    static constexpr std::size_t kEventCount = 0;  // 2 bytes
    static constexpr std::size_t kReserved = 2;    // 2 zero bytes
    static constexpr std::size_t kEvents = 4;      // 4 bytes per event
};

// One event: the pause after it, its kind with the press bit, and what it acts on.
struct MacroEventRecord {
    static constexpr std::size_t kDelay = 0;       // 2 bytes, milliseconds
    static constexpr std::size_t kTypeAction = 2;  // bits 0-6 type, bit 7 set for "down"
    static constexpr std::size_t kButton = 3;
    static constexpr std::size_t kSize = 4;
    static constexpr std::uint8_t kTypeMask = 0x7F;
    static constexpr std::uint8_t kDownBit = 0x80;
};

struct MacroBlockEvent {
    std::uint16_t delay = 0;
    std::uint8_t type = 0;  // only bits 0-6 are sent
    bool down = false;
    std::uint8_t button = 0;

    bool operator==(const MacroBlockEvent&) const = default;
};

using MacroBlockMacro = std::vector<MacroBlockEvent>;

// The block's length for macros of these event counts: 16 + 6 x n + 4 x (sum of the counts).
std::uint64_t macroBlockLength(std::span<const std::size_t> eventCounts);

// Macro memory in the information block's 128-byte units.
inline constexpr std::uint32_t kMacroMemoryUnit = 128;

// How many events must go for a block of this length to fit: (length - capacity) / 4 + 1, or 0
// when it fits.
std::uint64_t macroOverflowEvents(std::uint64_t length, std::uint32_t capacity);

// The block of these macros in order (device macro k is macros[k]). Nothing when it would not
// fit the 16-bit length and offsets.
std::optional<std::vector<std::uint8_t>> encodeMacroBlock(std::span<const MacroBlockMacro> macros);

// The macros of a block; nothing when the signature, the length or an offset or record is not
// within the block.
std::optional<std::vector<MacroBlockMacro>> decodeMacroBlock(std::span<const std::uint8_t> block);

// One event's 4 bytes.
void encodeMacroEvent(const MacroBlockEvent& event, std::span<std::uint8_t, 4> out);
MacroBlockEvent decodeMacroEvent(std::span<const std::uint8_t, 4> bytes);

}  // namespace qm
