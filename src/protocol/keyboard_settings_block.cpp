/*
 * Copies the named keyboard settings fields into a zeroed block at their fixed offsets and back,
 * with no conversion: speed and mode stay in the device's codes. Bytes no field names, such as 16
 * and 17, are zero on encode and dropped on decode, so decoding and re-encoding a read-back does
 * not keep them.
 */
#include "protocol/keyboard_settings_block.h"

namespace qm {

KeyboardSettingsBlock encodeKeyboardBlock(const KeyboardSettingsFields& f) {
    using B = KeyboardBlock;
    // Value-initialised, so every byte without a field below is sent as 0.
    KeyboardSettingsBlock block{};
    block[B::kFirstByte] = f.firstByte;
    block[B::kMode] = f.modeCode;
    block[B::kLight] = f.light;
    block[B::kSpeed] = f.speedCode;
    block[B::kFx] = f.fx;
    block[B::kMultiColor] = f.multiColor;
    block[B::kRed] = f.red;
    block[B::kGreen] = f.green;
    block[B::kBlue] = f.blue;
    block[B::kZZCCLedMode] = f.zzccLedMode;
    block[B::kWFlag] = f.wFlag;
    block[B::kKey6Flag] = f.key6Flag;
    block[B::kWinFlag] = f.winFlag;
    // Bytes 23, 24 and 26, between the polling rate, custom group and logo fields, are not named
    // and stay zero.
    block[B::kPollingRate] = f.pollingRate;
    block[B::kCustomGroup] = f.customGroup;
    block[B::kLogoledmode] = f.logoLedMode;
    block[B::kLogoledlight] = f.logoLedLight;
    block[B::kLogoledspeed] = f.logoLedSpeed;
    block[B::kLogoledMultiColor] = f.logoLedMultiColor;
    block[B::kLogoledColor] = f.logoLedColor;
    return block;
}

KeyboardSettingsFields decodeKeyboardBlock(const KeyboardSettingsBlock& block) {
    using B = KeyboardBlock;
    // Every field is overwritten below, so the result depends only on the twenty named bytes of
    // the block.
    KeyboardSettingsFields f;
    f.firstByte = block[B::kFirstByte];
    f.modeCode = block[B::kMode];
    f.light = block[B::kLight];
    f.speedCode = block[B::kSpeed];
    f.fx = block[B::kFx];
    f.multiColor = block[B::kMultiColor];
    f.red = block[B::kRed];
    f.green = block[B::kGreen];
    f.blue = block[B::kBlue];
    f.zzccLedMode = block[B::kZZCCLedMode];
    f.wFlag = block[B::kWFlag];
    f.key6Flag = block[B::kKey6Flag];
    f.winFlag = block[B::kWinFlag];
    f.pollingRate = block[B::kPollingRate];
    f.customGroup = block[B::kCustomGroup];
    f.logoLedMode = block[B::kLogoledmode];
    f.logoLedLight = block[B::kLogoledlight];
    f.logoLedSpeed = block[B::kLogoledspeed];
    f.logoLedMultiColor = block[B::kLogoledMultiColor];
    f.logoLedColor = block[B::kLogoledColor];
    return f;
}

}  // namespace qm
