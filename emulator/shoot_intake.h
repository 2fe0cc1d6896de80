// How the mouse's firmware takes its recoil data (0x17): the block arrives in order, in reports of
// 56 data bytes (the last one shorter), and starts with its header: the signature AA 55, its total
// length, which must fit the recoil memory, and four patterns. Anything else is refused (status
// 0xFF) and leaves the memory as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::emu {

class ShootIntake {
public:
    // Whether the chunk of data at offset may be written into a recoil memory of capacity bytes;
    // accepting it moves the intake on (the next chunk must follow it).
    bool accept(std::size_t offset, std::span<const std::uint8_t> data, std::size_t capacity);
    // Blocks received whole since the firmware started.
    std::uint64_t blocksDone() const { return m_BlocksDone; }

private:
    std::size_t m_Total = 0;  // the length the block's header announced
    std::size_t m_Next = 0;   // the offset the next chunk must have; 0: a new block
    std::uint64_t m_BlocksDone = 0;
};

}  // namespace qm::emu
