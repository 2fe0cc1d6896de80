/*
 * Converts the headset settings block between the host's form and the device's. Encode maps the
 * held mode index to its device code and inverts the speed level. Decode copies a read-back,
 * stamps the given active profile into byte 0, maps the code back to an index and inverts the
 * speed again.
 */
#include "protocol/headset_settings_block.h"

#include <algorithm>

namespace qm {

HeadsetSettingsBlock encodeHeadsetSettings(const HeadsetSettingsBlock& held,
                                           std::span<const int> modeValues) {
    HeadsetSettingsBlock sent = held;
    std::size_t index = held[HeadsetBlock::kMode];
    // Example: held index 10 becomes 0. With a list of 5 codes, index 6 also falls back to 0.
    if (index > kHeadsetLastListedMode)
        index = 0;
    if (!modeValues.empty()) {
        if (index >= modeValues.size())
            index = 0;
        sent[HeadsetBlock::kMode] = static_cast<std::uint8_t>(modeValues[index]);
    } else {
        sent[HeadsetBlock::kMode] = static_cast<std::uint8_t>(index);
    }
    // Clamping before subtracting keeps the result within 0-4: held speed 7 is sent as 0, speed 1
    // as 3.
    const std::uint8_t speed = std::min(held[HeadsetBlock::kSpeed], kHeadsetSpeedTop);
    sent[HeadsetBlock::kSpeed] = static_cast<std::uint8_t>(kHeadsetSpeedTop - speed);
    return sent;
}

HeadsetSettingsBlock decodeHeadsetSettings(std::span<const std::uint8_t> readBack,
                                           std::uint8_t activeProfile,
                                           std::span<const int> modeValues) {
    HeadsetSettingsBlock held{};
    // A read-back shorter than 21 bytes leaves the rest of the block zero; longer ones are cut to
    // 21.
    std::copy_n(readBack.begin(), std::min(readBack.size(), held.size()), held.begin());
    held[HeadsetBlock::kActiveProfile] = activeProfile;
    const std::uint8_t code = held[HeadsetBlock::kMode];
    for (std::size_t i = 0; i < modeValues.size(); ++i) {
        if (modeValues[i] == code) {
            held[HeadsetBlock::kMode] = static_cast<std::uint8_t>(i);
            break;
        }
    }
    held[HeadsetBlock::kSpeed] = static_cast<std::uint8_t>(
        kHeadsetSpeedTop - std::min(held[HeadsetBlock::kSpeed], kHeadsetSpeedTop));
    return held;
}

}  // namespace qm
