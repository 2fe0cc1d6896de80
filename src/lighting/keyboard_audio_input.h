// What the audio bridge gives the keyboard's lighting: 25 level bands for the music renderers
// and up to 6 band values, the first three of which colour mode 30. Written on any thread (the
// audio client's, the UI thread), read on the lighting thread.
//
// Every new set of levels wakes the lighting thread (setWakeUp), so that the music frame follows
// the bands at once rather than on the next lighting tick.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "lighting/music_beat_trigger.h"

namespace qm::light::kb {

inline constexpr std::size_t kLevelBands = 25;
inline constexpr std::size_t kMaxLevelCount = 500;
inline constexpr std::size_t kBandValues = 6;

class KeyboardAudioInput {
public:
    using Levels = std::array<std::int32_t, kLevelBands>;
    using Bands = std::array<std::int32_t, kBandValues>;

    // Called (outside the input's lock) after each new set of levels or a ripple started.
    void setWakeUp(std::function<void()> wakeUp);

    // OnAudioLevels: replaces the level store with the first 25 of the values (the rest of the
    // store zero).
    void setLevels(std::span<const std::int32_t> levels);
    // OnAudioLevels in music style 2: the values are stored, then taken at once by the beat
    // trigger; true when they start a ripple (takeRipple gives it to the renderer).
    bool triggerBeat(std::span<const std::int32_t> levels);
    // The renderer's copy of the store, which is cleared: a frame without fresh values renders
    // silence.
    Levels takeLevels();
    // True once after each setLevels or started ripple: a music frame is due now.
    bool takeFresh();
    // True once after a beat started a ripple.
    bool takeRipple();
    // OnAudioBands: keeps up to 6 values (the rest zero).
    void setBands(std::span<const std::int32_t> values);
    Bands bands() const;

    // Level updates stored so far, and how many of them had been stored when the renderer last
    // took the store: a frame rendered after that take includes every update up to it.
    std::uint64_t levelsStored() const;
    std::uint64_t levelsTaken() const;

private:
    void store(std::span<const std::int32_t> levels);
    void wake();

    mutable std::mutex m_Lock;
    Levels m_Levels{};
    Bands m_Bands{};
    bool m_Fresh = false;
    bool m_Ripple = false;
    music::BeatTrigger m_Trigger;
    std::function<void()> m_WakeUp;
    std::uint64_t m_Stored = 0;
    std::uint64_t m_Taken = 0;
};

}  // namespace qm::light::kb
