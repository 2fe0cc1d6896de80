#include "lighting/keyboard_audio_input.h"

#include <algorithm>

namespace qm::light::kb {

void KeyboardAudioInput::setLevels(std::span<const std::int32_t> levels) {
    const std::size_t count = std::min({levels.size(), kMaxLevelCount, kLevelBands});
    std::lock_guard lock(m_Lock);
    m_Levels.fill(0);
    std::copy_n(levels.begin(), count, m_Levels.begin());
    ++m_Stored;
}

KeyboardAudioInput::Levels KeyboardAudioInput::takeLevels() {
    std::lock_guard lock(m_Lock);
    const Levels copy = m_Levels;
    m_Levels.fill(0);
    m_Taken = m_Stored;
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

std::uint64_t KeyboardAudioInput::levelsStored() const {
    std::lock_guard lock(m_Lock);
    return m_Stored;
}

std::uint64_t KeyboardAudioInput::levelsTaken() const {
    std::lock_guard lock(m_Lock);
    return m_Taken;
}

}  // namespace qm::light::kb
