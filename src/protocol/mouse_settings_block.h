// The mouse's settings block (commands 0x05 / 0x06): one 128-byte slot of settings memory per
// on-board profile, slot S at offset S x 128. The host writes the first 66 bytes of a slot and
// reads 71; device offset 0 (the first byte of slot 0) holds the number of the active slot.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm {

inline constexpr std::size_t kMouseSettingsWriteSize = 66;
inline constexpr std::size_t kMouseSettingsReadSize = 71;
inline constexpr std::uint16_t kMouseActiveSlotOffset = 0;
inline constexpr std::size_t kMouseSlotStride = 128;
static_assert(kMouseSettingsReadSize <= kMouseSlotStride);
using MouseSettingsBlock = std::array<std::uint8_t, kMouseSettingsWriteSize>;
using MouseSettingsReadBack = std::array<std::uint8_t, kMouseSettingsReadSize>;

inline constexpr std::size_t kMouseStageCount = 5;

// Byte offsets in the block.
struct MouseBlock {
    static constexpr std::size_t kFirstByte = 0;  // written as the caller's byte; read: the slot
    static constexpr std::size_t kMode = 1;
    static constexpr std::size_t kLight = 2;
    static constexpr std::size_t kSpeed = 3;  // 4 - Speed
    static constexpr std::size_t kFx = 4;
    static constexpr std::size_t kMultiColor = 5;
    static constexpr std::size_t kRed = 6;
    static constexpr std::size_t kGreen = 7;
    static constexpr std::size_t kBlue = 8;
    static constexpr std::size_t kCleared = 9;  // written 0, cleared in the mirror on every read
    static constexpr std::size_t kReportRate = 11;
    static constexpr std::size_t kActiveStage = 12;
    static constexpr std::size_t kStages = 14;  // five stage records, stage 0 first
    static constexpr std::size_t kFlag = 59;
    static constexpr std::size_t kScreenWidth = 60;   // 16-bit little-endian
    static constexpr std::size_t kScreenHeight = 62;  // 16-bit little-endian
    static constexpr std::size_t kCorrectMinSq = 64;
    static constexpr std::size_t kCorrectPixThresh = 65;
    // Bytes 66-70 are read back only; the host keeps them without meaning.
    static constexpr std::size_t kReadOnlyTail = kMouseSettingsWriteSize;
};

// One sensitivity stage record in the block.
struct MouseStageRecord {
    static constexpr std::size_t kEnabled = 0;
    static constexpr std::size_t kSeparateXY = 1;
    static constexpr std::size_t kDpiX = 2;  // 16-bit little-endian step number
    static constexpr std::size_t kDpiY = 4;  // 16-bit little-endian step number
    static constexpr std::size_t kRed = 6;
    static constexpr std::size_t kGreen = 7;
    static constexpr std::size_t kBlue = 8;
    static constexpr std::size_t kSize = 9;
};
static_assert(MouseBlock::kStages + kMouseStageCount * MouseStageRecord::kSize ==
              MouseBlock::kFlag);
static_assert(MouseBlock::kCorrectPixThresh + 1 == kMouseSettingsWriteSize);

// The device counts speed down from this: the block holds kMouseSpeedTop - Speed.
inline constexpr std::uint8_t kMouseSpeedTop = 4;
// The flag every writer passes in byte 59.
inline constexpr std::uint8_t kMouseBlockFlag = 1;

struct MouseStageFields {
    std::uint8_t enabled = 0;
    std::uint8_t separateXY = 0;
    std::uint16_t dpiX = 0;  // step numbers, not counts per inch
    std::uint16_t dpiY = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const MouseStageFields&) const = default;
};

// The fields the block carries, as the block holds them (speedCode is kMouseSpeedTop - Speed).
// Bytes the block does not name are 0 on encode and ignored on decode.
struct MouseSettingsFields {
    std::uint8_t firstByte = 0;
    std::uint8_t modeCode = 0;
    std::uint8_t light = 0;
    std::uint8_t speedCode = 0;
    std::uint8_t fx = 0;
    std::uint8_t multiColor = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t reportRate = 0;
    std::uint8_t activeStage = 0;
    std::array<MouseStageFields, kMouseStageCount> stages{};
    std::uint8_t flag = 0;
    std::uint16_t screenWidth = 0;
    std::uint16_t screenHeight = 0;
    std::uint8_t correctMinSq = 0;
    std::uint8_t correctPixThresh = 0;

    bool operator==(const MouseSettingsFields&) const = default;
};

MouseSettingsBlock encodeMouseBlock(const MouseSettingsFields& fields);
// Decodes the first 66 bytes of a block, written or read back.
MouseSettingsFields decodeMouseBlock(std::span<const std::uint8_t, kMouseSettingsWriteSize> block);
inline MouseSettingsFields decodeMouseBlock(const MouseSettingsReadBack& readBack) {
    return decodeMouseBlock(std::span<const std::uint8_t, kMouseSettingsWriteSize>(
        readBack.data(), kMouseSettingsWriteSize));
}

// Where slot S's block starts (slot 255 still within the commands' 16-bit offsets).
constexpr std::uint16_t mouseSlotOffset(std::uint8_t slot) {
    return static_cast<std::uint16_t>(slot * kMouseSlotStride);
}

}  // namespace qm
