// The headset's 21-byte settings block (commands 0x05 / 0x06): one 64-byte slot of parameter
// memory per on-board profile. Device offset 0 (the first byte of slot 0) holds the active
// profile index, so the block is always written as slot 0's; a read-back reads the active slot.
//
// The host holds the block with the mode index in byte 1 and the speed level in byte 3; the
// headset keeps the mode's device code and 4 - speed there.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm {

inline constexpr std::size_t kHeadsetSettingsSize = 21;
// A read-back reads this many bytes of the active slot and keeps the first 21.
inline constexpr std::size_t kHeadsetReadBackSize = 55;
inline constexpr std::size_t kHeadsetSlotStride = 64;
inline constexpr std::uint16_t kHeadsetActiveProfileOffset = 0;
static_assert(kHeadsetReadBackSize <= kHeadsetSlotStride);
using HeadsetSettingsBlock = std::array<std::uint8_t, kHeadsetSettingsSize>;

// Byte offsets in the block.
struct HeadsetBlock {
    static constexpr std::size_t kActiveProfile = 0;
    static constexpr std::size_t kMode = 1;        // held: mode index; sent: its device code
    static constexpr std::size_t kBrightness = 2;  // level 0-4
    static constexpr std::size_t kSpeed = 3;       // held: speed level; sent: 4 - speed
    static constexpr std::size_t kMultiColour = 5;
    static constexpr std::size_t kRed = 6;
    static constexpr std::size_t kGreen = 7;
    static constexpr std::size_t kBlue = 8;
};
static_assert(HeadsetBlock::kBlue < kHeadsetSettingsSize);

// Mode indexes the device code list covers; a higher index is sent as index 0's code.
inline constexpr std::uint8_t kHeadsetLastListedMode = 8;
inline constexpr std::uint8_t kHeadsetSpeedTop = 4;

// The block as it is sent: byte 1 the device code of the held mode index (entry i of
// modeValues; index 0's entry for an index above 8 or past the list; the index itself when the
// list is empty), byte 3 = 4 - the held speed (a speed above 4 counts as 4).
HeadsetSettingsBlock encodeHeadsetSettings(const HeadsetSettingsBlock& held,
                                           std::span<const int> modeValues);

// The held block from what a read-back gave (the first 21 of its bytes are used): byte 0 the
// active profile index, byte 1 the position of the first list entry equal to the device code
// (the code itself when none is), byte 3 = 4 - the byte.
HeadsetSettingsBlock decodeHeadsetSettings(std::span<const std::uint8_t> readBack,
                                           std::uint8_t activeProfile,
                                           std::span<const int> modeValues);

}  // namespace qm
