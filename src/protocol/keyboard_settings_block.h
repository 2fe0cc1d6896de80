// The keyboard's 55-byte settings block (commands 0x05 / 0x06): one 64-byte slot of settings
// memory per on-board profile, slot P at offset P x 64. Device offset 0 (the first byte of slot 0)
// holds the number of the active slot.
#pragma once

#include <array>
#include <cstdint>

namespace qm {

inline constexpr std::size_t kKeyboardSettingsSize = 55;
// Where the number of the active slot is read: the first byte of slot 0.
inline constexpr std::uint16_t kKeyboardActiveSlotOffset = 0;
inline constexpr std::size_t kKeyboardSlotStride = 64;
static_assert(kKeyboardSettingsSize <= kKeyboardSlotStride);
using KeyboardSettingsBlock = std::array<std::uint8_t, kKeyboardSettingsSize>;

// Byte offsets in the block.
struct KeyboardBlock {
    static constexpr std::size_t kFirstByte = 0;  // written as the caller's byte; read: the slot
    static constexpr std::size_t kMode = 1;
    static constexpr std::size_t kLight = 2;
    static constexpr std::size_t kSpeed = 3;  // 4 - Speed
    static constexpr std::size_t kFx = 4;
    static constexpr std::size_t kMultiColor = 5;
    static constexpr std::size_t kRed = 6;
    static constexpr std::size_t kGreen = 7;
    static constexpr std::size_t kBlue = 8;
    static constexpr std::size_t kCleared = 16;      // cleared in the mirror on every read
    static constexpr std::size_t kSecondValue = 17;  // set by notification 0x11xx
    static constexpr std::size_t kZZCCLedMode = 18;
    static constexpr std::size_t kWFlag = 19;
    static constexpr std::size_t kKey6Flag = 20;
    static constexpr std::size_t kWinFlag = 21;
    static constexpr std::size_t kPollingRate = 22;
    static constexpr std::size_t kCustomGroup = 25;
    static constexpr std::size_t kLogoledmode = 27;
    static constexpr std::size_t kLogoledlight = 28;
    static constexpr std::size_t kLogoledspeed = 29;
    static constexpr std::size_t kLogoledMultiColor = 30;
    static constexpr std::size_t kLogoledColor = 31;
};
static_assert(KeyboardBlock::kLogoledColor < kKeyboardSettingsSize);

// Mode device code of the two host-streamed modes.
inline constexpr std::uint8_t kHostStreamedModeCode = 0xFE;
// The device counts speed down from this: the block holds kKeyboardSpeedTop - Speed.
inline constexpr std::uint8_t kKeyboardSpeedTop = 4;

// The fields the block carries, as the block holds them (speedCode is kKeyboardSpeedTop - Speed).
// Bytes the block does not name are 0 on encode and ignored on decode.
struct KeyboardSettingsFields {
    std::uint8_t firstByte = 0;
    std::uint8_t modeCode = 0;
    std::uint8_t light = 0;
    std::uint8_t speedCode = 0;
    std::uint8_t fx = 0;
    std::uint8_t multiColor = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t zzccLedMode = 0;
    std::uint8_t wFlag = 0;
    std::uint8_t key6Flag = 0;
    std::uint8_t winFlag = 0;
    std::uint8_t pollingRate = 0;
    std::uint8_t customGroup = 0;
    std::uint8_t logoLedMode = 0;
    std::uint8_t logoLedLight = 0;
    std::uint8_t logoLedSpeed = 0;
    std::uint8_t logoLedMultiColor = 0;
    std::uint8_t logoLedColor = 0;

    bool operator==(const KeyboardSettingsFields&) const = default;
};

KeyboardSettingsBlock encodeKeyboardBlock(const KeyboardSettingsFields& fields);
KeyboardSettingsFields decodeKeyboardBlock(const KeyboardSettingsBlock& block);

}  // namespace qm
