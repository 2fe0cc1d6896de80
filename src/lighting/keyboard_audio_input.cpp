/*
 * Guards every field with m_Lock so that producer threads and the lighting thread can share them.
 * The setters copy values in under the lock. The take methods hand values out and clear them.
 * m_Stored and m_Taken let a caller tell whether a rendered frame includes a given update. The
 * wake-up callback is copied under the lock and called only after the lock is released.
 */
#include "lighting/keyboard_audio_input.h"

#include <algorithm>
#include <utility>

namespace qm::light::kb {

void KeyboardAudioInput::setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(m_Lock);
    m_WakeUp = std::move(wakeUp);
}

// The caller must hold m_Lock. Given 10 values, store copies 10 and leaves the other 15 at zero.
void KeyboardAudioInput::store(std::span<const std::int32_t> levels) {
    // Never more than the 25 bands, whatever count the caller gives.
    const std::size_t count = std::min({levels.size(), kMaxLevelCount, kLevelBands});
    m_Levels.fill(0);
    std::copy_n(levels.begin(), count, m_Levels.begin());
    ++m_Stored;
}

void KeyboardAudioInput::wake() {
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(m_Lock);
        // The callback runs on a copy, outside the lock. A callback that calls back into this
        // object would otherwise try to lock the non-recursive mutex it already holds.
        wakeUp = m_WakeUp;
    }
    if (wakeUp)
        wakeUp();
}

void KeyboardAudioInput::setLevels(std::span<const std::int32_t> levels) {
    {
        std::lock_guard lock(m_Lock);
        store(levels);
        m_Fresh = true;
    }
    wake();
}

bool KeyboardAudioInput::triggerBeat(std::span<const std::int32_t> levels) {
    bool started;
    {
        std::lock_guard lock(m_Lock);
        store(levels);
        // The trigger consumes the levels. Clearing the store means a takeLevels call afterwards
        // sees zeros rather than the same values again.
        const Levels taken = m_Levels;
        m_Levels.fill(0);
        started = m_Trigger.feed(taken);
        // Once set, the ripple flag stays set until takeRipple reads it, even if later beats start
        // nothing.
        m_Ripple = m_Ripple || started;
        m_Fresh = true;
    }
    wake();
    return started;
}

KeyboardAudioInput::Levels KeyboardAudioInput::takeLevels() {
    std::lock_guard lock(m_Lock);
    const Levels copy = m_Levels;
    m_Levels.fill(0);
    // Recording the count at the take is what lets levelsTaken tell which updates the next frame
    // includes.
    m_Taken = m_Stored;
    return copy;
}

bool KeyboardAudioInput::takeFresh() {
    std::lock_guard lock(m_Lock);
    return std::exchange(m_Fresh, false);
}

bool KeyboardAudioInput::takeRipple() {
    std::lock_guard lock(m_Lock);
    // In the beat ripples style the trigger took the levels; the frame rendered now follows
    // every update stored so far.
    m_Taken = m_Stored;
    return std::exchange(m_Ripple, false);
}

void KeyboardAudioInput::setBands(std::span<const std::int32_t> values) {
    // The count is worked out before locking because it depends only on the argument.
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
