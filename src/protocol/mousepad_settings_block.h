// The mousepad's settings block (commands 0x05 / 0x06): one 64-byte slot of settings memory per
// on-board profile, slot S at offset S x 64. The host writes the first 21 bytes of a slot and
// reads 55, of which it keeps those 21; device offset 0 holds the number of the active slot.
#pragma once

#include <array>
#include <cstdint>

namespace qm {

inline constexpr std::size_t kMousepadSettingsSize = 21;
inline constexpr std::size_t kMousepadSettingsReadSize = 55;
inline constexpr std::uint16_t kMousepadActiveSlotOffset = 0;
inline constexpr std::size_t kMousepadSlotStride = 64;
static_assert(kMousepadSettingsSize <= kMousepadSettingsReadSize);
static_assert(kMousepadSettingsReadSize <= kMousepadSlotStride);
using MousepadSettingsBlock = std::array<std::uint8_t, kMousepadSettingsSize>;

// Byte offsets in the block.
struct MousepadBlock {
    static constexpr std::size_t kSlot = 0;  // written back as held: the active slot
    static constexpr std::size_t kMode = 1;
    static constexpr std::size_t kLight = 2;
    static constexpr std::size_t kSpeed = 3;  // 4 - Speed
    static constexpr std::size_t kFx = 4;
    static constexpr std::size_t kMultiColor = 5;
    static constexpr std::size_t kRed = 6;
    static constexpr std::size_t kGreen = 7;
    static constexpr std::size_t kBlue = 8;
    // Bytes 9-20 carry nothing the host knows; they go back as they were read.
    static constexpr std::size_t kKept = 9;
    static constexpr std::size_t kKeptSize = kMousepadSettingsSize - kKept;
};

// The device counts speed down from this: the block holds kMousepadSpeedTop - Speed.
inline constexpr std::uint8_t kMousepadSpeedTop = 4;

// The fields as the block holds them (speedCode is kMousepadSpeedTop - Speed).
struct MousepadSettingsFields {
    std::uint8_t slot = 0;
    std::uint8_t modeCode = 0;
    std::uint8_t light = 0;
    std::uint8_t speedCode = 0;
    std::uint8_t fx = 0;
    std::uint8_t multiColor = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::array<std::uint8_t, MousepadBlock::kKeptSize> kept{};

    bool operator==(const MousepadSettingsFields&) const = default;
};

MousepadSettingsBlock encodeMousepadBlock(const MousepadSettingsFields& fields);
MousepadSettingsFields decodeMousepadBlock(const MousepadSettingsBlock& block);

constexpr std::uint16_t mousepadSlotOffset(std::uint8_t slot) {
    return static_cast<std::uint16_t>(slot * kMousepadSlotStride);
}

}  // namespace qm
