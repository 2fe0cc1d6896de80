// The mouse's recoil data (command 0x17): four patterns of 30 shots, sent as one block in the
// macro block's layout (macro_block.h) with one record per pattern. A shot is six events: a left
// click, the correction's X and Y moves (the Y move carries the shot's pause) and two moves of 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/macro_block.h"

namespace qm {

inline constexpr std::size_t kShootPatternCount = 4;
inline constexpr std::size_t kShotsPerPattern = 30;
inline constexpr std::size_t kEventsPerShot = 6;
inline constexpr std::size_t kEventsPerPattern = kShotsPerPattern * kEventsPerShot;

// The events of one shot, in order.
struct ShotEvent {
    static constexpr std::size_t kPress = 0;    // left button down, 10 ms
    static constexpr std::size_t kRelease = 1;  // left button up
    static constexpr std::size_t kMoveX = 2;    // X correction, 5 ms
    static constexpr std::size_t kMoveY = 3;    // Y correction, then the shot's pause
    static constexpr std::size_t kStopX = 4;    // X move of 0
    static constexpr std::size_t kStopY = 5;    // Y move of 0
};

// Event kinds and fixed values of a shot.
struct ShotCodes {
    static constexpr std::uint8_t kMouseButton = 1;
    static constexpr std::uint8_t kMoveX = 4;  // "down" moves left, "up" right
    static constexpr std::uint8_t kMoveY = 5;  // "down" moves up, "up" down
    static constexpr std::uint8_t kLeftButton = 0x01;
    static constexpr std::uint16_t kPressDelay = 10;
    static constexpr std::uint16_t kMoveXDelay = 5;
};

// One shot as the page edits it. A default shot moves nothing and pauses for nothing.
struct Shot {
    bool left = false;  // the X correction moves left (else right)
    std::uint8_t x = 0;
    bool up = false;  // the Y correction moves up (else down)
    std::uint8_t y = 0;
    std::uint16_t pause = 0;  // milliseconds after the shot

    bool operator==(const Shot&) const = default;
};

using ShotEvents = std::array<MacroBlockEvent, kEventsPerShot>;
ShotEvents encodeShot(const Shot& shot);
// The shot the events carry; only the X and Y moves are read.
Shot decodeShot(std::span<const MacroBlockEvent, kEventsPerShot> events);

// The block of four patterns, each its events in order. Nothing unless there are exactly four
// patterns and the block fits the 16-bit length and offsets.
std::optional<std::vector<std::uint8_t>> encodeShootBlock(
    std::span<const MacroBlockMacro> patterns);

}  // namespace qm
