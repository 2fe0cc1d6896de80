#include "emulator/shoot_intake.h"

#include "platform/trace.h"

namespace qm::emu {
namespace {

// The firmware's recoil block header.
constexpr std::size_t kChunk = 56;
constexpr std::uint8_t kSignature0 = 0xAA;
constexpr std::uint8_t kSignature1 = 0x55;
constexpr std::size_t kTotalAt = 2;  // 16-bit little-endian
constexpr std::size_t kCountAt = 4;
constexpr std::uint16_t kPatterns = 4;
constexpr std::size_t kHeader = 16 + 2 * kPatterns;  // header and the offsets of the patterns

std::uint16_t word(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

}  // namespace

bool ShootIntake::accept(std::size_t offset, std::span<const std::uint8_t> data,
                         std::size_t capacity) {
    if (offset == 0) {
        // A new block: its header must come whole in the first chunk.
        if (data.size() < kCountAt + 2 || data[0] != kSignature0 || data[1] != kSignature1) {
            trace("mouse: recoil data refused: no block signature");
            return false;
        }
        const std::size_t total = word(data, kTotalAt);
        if (word(data, kCountAt) != kPatterns || total < kHeader || total > capacity) {
            tracef("mouse: recoil data refused: %u patterns, %zu bytes", word(data, kCountAt),
                   total);
            return false;
        }
        m_Total = total;
        m_Next = 0;
    } else if (m_Total == 0 || offset != m_Next) {
        tracef("mouse: recoil data refused: chunk at %zu, %zu expected", offset, m_Next);
        return false;
    }
    const std::size_t end = offset + data.size();
    // Every chunk but the block's last carries 56 bytes; none goes past the block.
    if (end > m_Total || (end < m_Total && data.size() != kChunk)) {
        tracef("mouse: recoil data refused: %zu bytes at %zu of a block of %zu", data.size(),
               offset, m_Total);
        return false;
    }
    if (end == m_Total) {
        ++m_BlocksDone;
        m_Total = 0;
        m_Next = 0;
    } else {
        m_Next = end;
    }
    return true;
}

}  // namespace qm::emu
