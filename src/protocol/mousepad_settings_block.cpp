/*
 * Copies each named field to its fixed offset and carries bytes 9-20 through unchanged, so between
 * them the two functions cover all 21 bytes. Decoding an encoded block gives back the same fields,
 * and encoding decoded fields gives back the same block.
 */
#include "protocol/mousepad_settings_block.h"

#include <algorithm>

namespace qm {

MousepadSettingsBlock encodeMousepadBlock(const MousepadSettingsFields& f) {
    using B = MousepadBlock;
    MousepadSettingsBlock block{};
    block[B::kSlot] = f.slot;
    block[B::kMode] = f.modeCode;
    block[B::kLight] = f.light;
    block[B::kSpeed] = f.speedCode;
    block[B::kFx] = f.fx;
    block[B::kMultiColor] = f.multiColor;
    block[B::kRed] = f.red;
    block[B::kGreen] = f.green;
    block[B::kBlue] = f.blue;
    // kept holds kKeptSize (12) bytes, which fill offsets 9 through 20 to the block's end.
    std::copy(f.kept.begin(), f.kept.end(), block.begin() + B::kKept);
    return block;
}

MousepadSettingsFields decodeMousepadBlock(const MousepadSettingsBlock& block) {
    using B = MousepadBlock;
    MousepadSettingsFields f;
    f.slot = block[B::kSlot];
    f.modeCode = block[B::kMode];
    f.light = block[B::kLight];
    f.speedCode = block[B::kSpeed];
    f.fx = block[B::kFx];
    f.multiColor = block[B::kMultiColor];
    f.red = block[B::kRed];
    f.green = block[B::kGreen];
    f.blue = block[B::kBlue];
    std::copy_n(block.begin() + B::kKept, B::kKeptSize, f.kept.begin());
    return f;
}

}  // namespace qm
