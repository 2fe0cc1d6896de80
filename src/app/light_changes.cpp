/*
 * Applies one lighting control change to a copy of the stored LightInfo and flags the follow-up
 * work the page must do. reduceLight copies the input into the result and writes only the fields
 * the control names. It then sets endsSync, modeChanged, colourShown, editText or
 * loadsCustomGroup. channelValue parses a channel edit's text. setColour fills all three channels
 * and clears MultiColor for the palette and the preset colours. Nothing is kept between calls.
 */
#include "app/light_changes.h"

#include <algorithm>

namespace qm::app {
namespace {

constexpr int kChannelMax = 255;

std::uint8_t byteOf(int value) {
    // Out-of-range values saturate rather than wrap: 300 becomes 255 and -4 becomes 0.
    return static_cast<std::uint8_t>(std::clamp(value, 0, kChannelMax));
}

void setColour(LightChangeResult& result, Rgb8 colour) {
    result.info.Red = colour.red;
    result.info.Green = colour.green;
    result.info.Blue = colour.blue;
    result.info.MultiColor = 0;
    result.colourShown = true;
}

}  // namespace

std::uint8_t channelValue(std::string_view text) {
    // Only spaces and tabs are trimmed. A sign, a decimal point or an inner space fails the digit
    // check below and gives 0.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
        // Stopping as soon as the running value passes 255 keeps a long run of digits from
        // overflowing int. For example, "99999999999" returns 255 after its third digit.
        if (value > kChannelMax)
            return kChannelMax;
    }
    return static_cast<std::uint8_t>(value);
}

LightChangeResult reduceLight(const LightInfo& info, const LightChange& change) {
    LightChangeResult result;
    result.info = info;
    LightInfo& out = result.info;
    switch (change.control) {
        case LightControl::Mode:
            out.SelectItem = byteOf(change.value);
            result.endsSync = true;
            result.modeChanged = true;
            break;
        case LightControl::Brightness:
            out.Light = byteOf(change.value);
            result.endsSync = true;
            break;
        case LightControl::Speed:
            out.Speed = byteOf(change.value);
            result.endsSync = true;
            break;
        case LightControl::ChannelEdit: {
            const std::uint8_t value = channelValue(change.text);
            // Any channel other than 0 or 1 lands on blue, negative ones included.
            if (change.channel == 0)
                out.Red = value;
            else if (change.channel == 1)
                out.Green = value;
            else
                out.Blue = value;
            out.MultiColor = 0;
            // The edit shows the parsed value, so " 042 " reads back as "42" and "abc" as "0".
            result.editText = std::to_string(value);
            result.colourShown = true;
            result.endsSync = true;
            break;
        }
        case LightControl::Palette:
            setColour(result, change.colour);
            result.endsSync = true;
            break;
        // Unlike Palette, a preset colour leaves endsSync false.
        case LightControl::PresetColour:
            setColour(result, change.colour);
            break;
        case LightControl::MultiColour:
            out.MultiColor = change.value != 0 ? 1 : 0;
            result.endsSync = true;
            break;
        case LightControl::DirectionLeft:
            out.Fx = 1;
            result.endsSync = true;
            break;
        case LightControl::DirectionRight:
            out.Fx = 0;
            result.endsSync = true;
            break;
        // Only the item is stored. No flag is set, so synchronised lighting is kept.
        case LightControl::Zzcc:
            out.ZZCCLedMode = byteOf(change.value);
            break;
        case LightControl::CustomGroup:
            out.CustomGroup = byteOf(change.value);
            result.loadsCustomGroup = true;
            break;
    }
    return result;
}

}  // namespace qm::app
