/*
 * Copies mouse settings fields into the mouse settings block and back. Single bytes go to fixed
 * offsets. Each DPI stage is a record of MouseStageRecord::kSize bytes, placed one after another
 * from MouseBlock::kStages. The 16-bit DPI and screen size fields are stored low byte first.
 * Decode reads exactly the offsets encode writes, so every named field round-trips unchanged.
 */
#include "protocol/mouse_settings_block.h"

namespace qm {
namespace {

// Example: 1600 (0x0640) is stored as 0x40 then 0x06.
void put16(std::span<std::uint8_t> block, std::size_t at, std::uint16_t value) {
    block[at] = static_cast<std::uint8_t>(value & 0xFF);
    block[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t get16(std::span<const std::uint8_t> block, std::size_t at) {
    return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

// Stage s starts s x kSize bytes past the first stage record; stage 0 is at kStages itself.
std::size_t stageAt(std::size_t stage) {
    return MouseBlock::kStages + stage * MouseStageRecord::kSize;
}

}  // namespace

MouseSettingsBlock encodeMouseBlock(const MouseSettingsFields& f) {
    using B = MouseBlock;
    using R = MouseStageRecord;
    // Value-initialised, so bytes no field names are sent as zero.
    MouseSettingsBlock block{};
    block[B::kFirstByte] = f.firstByte;
    block[B::kMode] = f.modeCode;
    block[B::kLight] = f.light;
    block[B::kSpeed] = f.speedCode;
    block[B::kFx] = f.fx;
    block[B::kMultiColor] = f.multiColor;
    block[B::kRed] = f.red;
    block[B::kGreen] = f.green;
    block[B::kBlue] = f.blue;
    block[B::kReportRate] = f.reportRate;
    block[B::kActiveStage] = f.activeStage;
    // All kMouseStageCount records are written, whatever their enabled byte, so each stage's DPI
    // and colour reach the device.
    for (std::size_t s = 0; s < kMouseStageCount; ++s) {
        const MouseStageFields& stage = f.stages[s];
        const std::size_t at = stageAt(s);
        block[at + R::kEnabled] = stage.enabled;
        block[at + R::kSeparateXY] = stage.separateXY;
        put16(block, at + R::kDpiX, stage.dpiX);
        put16(block, at + R::kDpiY, stage.dpiY);
        block[at + R::kRed] = stage.red;
        block[at + R::kGreen] = stage.green;
        block[at + R::kBlue] = stage.blue;
    }
    block[B::kFlag] = f.flag;
    put16(block, B::kScreenWidth, f.screenWidth);
    put16(block, B::kScreenHeight, f.screenHeight);
    block[B::kCorrectMinSq] = f.correctMinSq;
    block[B::kCorrectPixThresh] = f.correctPixThresh;
    return block;
}

// The fixed-extent span means callers must pass exactly kMouseSettingsWriteSize bytes; a shorter
// read-back cannot bind to it.
MouseSettingsFields decodeMouseBlock(std::span<const std::uint8_t, kMouseSettingsWriteSize> block) {
    using B = MouseBlock;
    using R = MouseStageRecord;
    MouseSettingsFields f;
    f.firstByte = block[B::kFirstByte];
    f.modeCode = block[B::kMode];
    f.light = block[B::kLight];
    f.speedCode = block[B::kSpeed];
    f.fx = block[B::kFx];
    f.multiColor = block[B::kMultiColor];
    f.red = block[B::kRed];
    f.green = block[B::kGreen];
    f.blue = block[B::kBlue];
    f.reportRate = block[B::kReportRate];
    f.activeStage = block[B::kActiveStage];
    for (std::size_t s = 0; s < kMouseStageCount; ++s) {
        MouseStageFields& stage = f.stages[s];
        const std::size_t at = stageAt(s);
        stage.enabled = block[at + R::kEnabled];
        stage.separateXY = block[at + R::kSeparateXY];
        // Read low byte first, matching put16, so a DPI of 1600 written by encode decodes back to
        // 1600.
        stage.dpiX = get16(block, at + R::kDpiX);
        stage.dpiY = get16(block, at + R::kDpiY);
        stage.red = block[at + R::kRed];
        stage.green = block[at + R::kGreen];
        stage.blue = block[at + R::kBlue];
    }
    // The fields after the stage table are read from the same offsets encode writes them to.
    f.flag = block[B::kFlag];
    f.screenWidth = get16(block, B::kScreenWidth);
    f.screenHeight = get16(block, B::kScreenHeight);
    f.correctMinSq = block[B::kCorrectMinSq];
    f.correctPixThresh = block[B::kCorrectPixThresh];
    return f;
}

}  // namespace qm
