// What the audio bridge gives the keyboard's lighting: 25 level bands for the music renderers
// and up to 6 band values, the first three of which colour mode 30. Written on the UI thread,
// read on the lighting thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace qm::light::kb {

inline constexpr std::size_t kLevelBands = 25;
inline constexpr std::size_t kMaxLevelCount = 500;
inline constexpr std::size_t kBandValues = 6;

class KeyboardAudioInput {
public:
    using Levels = std::array<std::int32_t, kLevelBands>;
    using Bands = std::array<std::int32_t, kBandValues>;

    // OnAudioLevels: replaces the level store with the first 25 of at most 500 values (the rest
    // of the store zero).
    void setLevels(std::span<const std::int32_t> levels);
    // The renderer's copy of the store, which is cleared: a frame without fresh values renders
    // silence.
    Levels takeLevels();
    // OnAudioBands: keeps up to 6 values (the rest zero).
    void setBands(std::span<const std::int32_t> values);
    Bands bands() const;

    // Level updates stored so far, and how many of them had been stored when the renderer last
    // took the store: a frame rendered after that take includes every update up to it.
    std::uint64_t levelsStored() const;
    std::uint64_t levelsTaken() const;

private:
    mutable std::mutex m_Lock;
    Levels m_Levels{};
    Bands m_Bands{};
    std::uint64_t m_Stored = 0;
    std::uint64_t m_Taken = 0;
};

}  // namespace qm::light::kb
