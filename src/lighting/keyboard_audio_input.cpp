#include "lighting/keyboard_audio_input.h"

#include <algorithm>

namespace qm::light::kb {

void KeyboardAudioInput::setLevels(std::span<const std::int32_t> levels) {
    const std::size_t count = std::min({levels.size(), kMaxLevelCount, kLevelBands});
    std::lock_guard lock(m_Lock);
    m_Levels.fill(0);
    std::copy_n(levels.begin(), count, m_Levels.begin());
}

KeyboardAudioInput::Levels KeyboardAudioInput::takeLevels() {
    std::lock_guard lock(m_Lock);
    const Levels copy = m_Levels;
    m_Levels.fill(0);
    return copy;
}

void KeyboardAudioInput::setBands(std::span<const std::int32_t> values) {
    const std::size_t count = std::min(values.size(), kBandValues);
    std::lock_guard lock(m_Lock);
    m_Bands.fill(0);
    std::copy_n(values.begin(), count, m_Bands.begin());
}

KeyboardAudioInput::Bands KeyboardAudioInput::bands() const {
    std::lock_guard lock(m_Lock);
    return m_Bands;
}

}  // namespace qm::light::kb
