/*
 * Converts one edited shot to its six macro events and back, and packs the four recoil patterns
 * into one block through encodeMacroBlock, refusing any other count of patterns.
 */
#include "protocol/shoot_block.h"

namespace qm {

ShotEvents encodeShot(const Shot& shot) {
    using E = ShotEvent;
    using C = ShotCodes;
    ShotEvents events{};
    events[E::kPress] = {C::kPressDelay, C::kMouseButton, true, C::kLeftButton};
    events[E::kRelease] = {0, C::kMouseButton, false, C::kLeftButton};
    events[E::kMoveX] = {C::kMoveXDelay, C::kMoveX, shot.left, shot.x};
    // The shot's pause is the Y move's delay, so it follows both corrections; decodeShot reads it
    // back from this event.
    events[E::kMoveY] = {shot.pause, C::kMoveY, shot.up, shot.y};
    events[E::kStopX] = {0, C::kMoveX, shot.left, 0};
    events[E::kStopY] = {0, C::kMoveY, shot.up, 0};
    return events;
}

Shot decodeShot(std::span<const MacroBlockEvent, kEventsPerShot> events) {
    const MacroBlockEvent& x = events[ShotEvent::kMoveX];
    const MacroBlockEvent& y = events[ShotEvent::kMoveY];
    // Fields follow Shot's order: left, x, up, y, pause.
    return {x.down, x.button, y.down, y.button, y.delay};
}

std::optional<std::vector<std::uint8_t>> encodeShootBlock(
    std::span<const MacroBlockMacro> patterns) {
    if (patterns.size() != kShootPatternCount)
        return std::nullopt;
    return encodeMacroBlock(patterns);
}

}  // namespace qm
