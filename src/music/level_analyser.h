// Sound into level packets: every 5 ms of audio (one hop) a packet of 500 level values, one per
// place of a logarithmic frequency scale (30 Hz up to 16 kHz or half the sample rate), from an
// FFT over the last two hops or so.
//
// The level scale: each place's power in decibels over a 50 dB range, 0 below it; full-scale
// white noise (uniform in -1..1) reads about 6000. Each packet carries the mean of the last
// three hops' levels, so that the core's reducer, which compares every third packet with the
// one before, sees a third of any change whichever packet it falls in: a full-scale white-noise
// burst after silence gives band values of about 2000 at its onset.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "protocol/audio_packets.h"

namespace qm::music {

inline constexpr int kHopMillis = 5;
inline constexpr int kLevelRangeDb = 50;
inline constexpr int kFullScaleNoiseLevel = 6000;

class LevelAnalyser {
public:
    explicit LevelAnalyser(int sampleRate);
    ~LevelAnalyser();
    LevelAnalyser(const LevelAnalyser&) = delete;
    LevelAnalyser& operator=(const LevelAnalyser&) = delete;

    int sampleRate() const { return m_Rate; }
    // Samples in one hop (5 ms).
    std::size_t hop() const { return m_Hop; }

    // One hop of mono samples (hop() of them; fewer are padded with silence) into the levels of
    // the packet it completes.
    const audio_packets::Levels& analyse(std::span<const float> hop);
    // After analyse: the index within the hop of the first sample of a burst after silence (at
    // least 100 ms below -50 dBFS, then a sample above -30 dBFS), or -1.
    int onset() const { return m_Onset; }

private:
    struct Fft;
    void placeLevels(audio_packets::Levels& levels) const;
    int m_Rate;
    std::size_t m_Hop;
    std::size_t m_Size;  // FFT length
    std::unique_ptr<Fft> m_Fft;
    std::vector<float> m_Window;
    std::vector<float> m_Recent;  // the last m_Size samples
    std::vector<float> m_Frame;
    float m_WindowPower = 1;
    // Per place: its first and one-past-last FFT bin.
    std::array<std::uint16_t, audio_packets::kMaxLevels> m_BinFrom{};
    std::array<std::uint16_t, audio_packets::kMaxLevels> m_BinTo{};
    // Per place: what turns its bins' summed power into a noise-relative power.
    std::array<float, audio_packets::kMaxLevels> m_PlaceScale{};
    float m_PowerFloor = 0;
    float m_PowerCeiling = 0;
    std::size_t m_ZeroSamples = 0;  // how many of the newest samples are exactly 0
    std::size_t m_ZeroHops = 0;     // hops in a row whose levels were all 0 from that
    // The last three hops' levels, for the packet's mean.
    std::array<audio_packets::Levels, 3> m_Hops{};
    std::size_t m_HopIndex = 0;
    audio_packets::Levels m_Levels{};
    int m_QuietSamples = 0;
    int m_Onset = -1;
};

}  // namespace qm::music
