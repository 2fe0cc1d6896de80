/*
 * Converts between the host's mode index and speed level and the mousepad's device codes. The
 * mirror stores the index and the level. block() translates both on the way out, and takeReadBack
 * translates both back on the way in, each using the mode value list it is given.
 */
#include "device/model/mousepad_settings.h"

#include <algorithm>

namespace qm {
namespace {

// The speed counts down from the top on the device; a value above it has no level to stand for.
std::uint8_t flippedSpeed(std::uint8_t value) {
    // Applying it twice gives back any value up to the top, so the same function serves both
    // directions. With a top of 4, for instance, level 1 becomes 3, and 7 clamps to 0.
    return static_cast<std::uint8_t>(kMousepadSpeedTop -
                                     std::min<std::uint8_t>(value, kMousepadSpeedTop));
}

}  // namespace

std::uint8_t mousepadModeCode(int selectItem, std::span<const int> modeValues) {
    int index = selectItem;
    // An own effect (index 9 and on) or a negative index falls back to entry 0 before the list is
    // consulted.
    if (index < 0 || index >= kMousepadModeLimit)
        index = 0;
    if (modeValues.empty())
        return static_cast<std::uint8_t>(index);
    if (static_cast<std::size_t>(index) >= modeValues.size())
        index = 0;
    return static_cast<std::uint8_t>(modeValues[static_cast<std::size_t>(index)]);
}

void MousepadMirror::applyLight(const LightInfo& light) {
    m_Fields.modeCode = light.SelectItem;
    m_Fields.light = light.Light;
    m_Fields.speedCode = light.Speed;
    m_Fields.fx = light.Fx;
    m_Fields.multiColor = light.MultiColor;
    m_Fields.red = light.Red;
    m_Fields.green = light.Green;
    m_Fields.blue = light.Blue;
}

MousepadSettingsBlock MousepadMirror::block(std::span<const int> modeValues) const {
    MousepadSettingsFields sent = m_Fields;
    sent.modeCode = mousepadModeCode(m_Fields.modeCode, modeValues);
    sent.speedCode = flippedSpeed(m_Fields.speedCode);
    return encodeMousepadBlock(sent);
}

void MousepadMirror::takeReadBack(std::span<const std::uint8_t, kMousepadSettingsSize> readBack,
                                  std::uint8_t activeSlot, std::span<const int> modeValues) {
    MousepadSettingsBlock bytes{};
    std::copy(readBack.begin(), readBack.end(), bytes.begin());
    MousepadSettingsFields read = decodeMousepadBlock(bytes);
    read.slot = activeSlot;
    // The first entry holding the code wins; with no match, the raw code stays as the index.
    for (std::size_t i = 0; i < modeValues.size(); ++i) {
        if (modeValues[i] == read.modeCode) {
            read.modeCode = static_cast<std::uint8_t>(i);
            break;
        }
    }
    read.speedCode = flippedSpeed(read.speedCode);
    m_Fields = read;
}

}  // namespace qm
