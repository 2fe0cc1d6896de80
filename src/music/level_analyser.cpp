#include "music/level_analyser.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::music {
namespace {

constexpr float kLowestHz = 30;
constexpr float kHighestHz = 16000;
constexpr float kSilence = 0.00316f;  // -50 dBFS
constexpr float kBurst = 0.0316f;     // -30 dBFS
constexpr int kQuietMillis = 100;
// Full-scale uniform noise has a power of 1/3 (-4.8 dB) in every bin once normalised.
constexpr double kNoiseDb = -4.771;
constexpr double kScale = kFullScaleNoiseLevel * kLevelRangeDb / (kLevelRangeDb + kNoiseDb);
// Levels stop at 1.2 times the scale (10 dB above full-scale noise).
constexpr double kMaxFraction = 1.2;
constexpr float kDbPerLog2 = 3.0103f;  // 10 * log10(2)

}  // namespace

struct LevelAnalyser::Fft {
    kiss_fftr_cfg cfg = nullptr;
    std::vector<kiss_fft_cpx> out;
    ~Fft() { kiss_fftr_free(cfg); }
};

LevelAnalyser::LevelAnalyser(int sampleRate)
    : m_Rate(std::max(sampleRate, 8000)),
      m_Hop(static_cast<std::size_t>(m_Rate * kHopMillis / 1000)),
      m_Fft(std::make_unique<Fft>()) {
    m_Size = 64;
    while (m_Size < 2 * m_Hop)
        m_Size *= 2;
    m_Fft->cfg = kiss_fftr_alloc(static_cast<int>(m_Size), 0, nullptr, nullptr);
    m_Fft->out.resize(m_Size / 2 + 1);
    m_Window.resize(m_Size);
    m_WindowPower = 0;
    // The older samples rise as half a Hann window; the newest hop counts whole, so that a
    // sound shows in the first packet that holds it.
    const std::size_t rise = m_Size - m_Hop;
    for (std::size_t i = 0; i < m_Size; ++i) {
        const double s = i < rise ? std::sin(std::numbers::pi / 2 * static_cast<double>(i) /
                                             static_cast<double>(rise))
                                  : 1.0;
        m_Window[i] = static_cast<float>(s * s);
        m_WindowPower += m_Window[i] * m_Window[i];
    }
    m_Recent.assign(m_Size, 0);
    m_ZeroSamples = m_Size;
    m_Frame.resize(m_Size);

    const double binHz = static_cast<double>(m_Rate) / static_cast<double>(m_Size);
    const double top = std::min<double>(kHighestHz, m_Rate / 2.0);
    const std::size_t lastBin = m_Size / 2;
    for (std::size_t p = 0; p < audio_packets::kMaxLevels; ++p) {
        const double ratio = top / kLowestHz;
        const double from = kLowestHz * std::pow(ratio, static_cast<double>(p) / 500.0);
        const double to = kLowestHz * std::pow(ratio, static_cast<double>(p + 1) / 500.0);
        auto first = static_cast<std::size_t>(std::lround(from / binHz));
        auto last = static_cast<std::size_t>(std::lround(to / binHz));
        first = std::clamp<std::size_t>(first, 1, lastBin);
        last = std::clamp<std::size_t>(std::max(last, first + 1), first + 1, lastBin + 1);
        m_BinFrom[p] = static_cast<std::uint16_t>(first);
        m_BinTo[p] = static_cast<std::uint16_t>(last);
        m_PlaceScale[p] = 1.0f / (m_WindowPower * static_cast<float>(last - first));
    }
    // The powers whose levels round to 0 and to the top.
    m_PowerFloor =
        static_cast<float>(std::pow(10.0, (0.5 / kScale * kLevelRangeDb - kLevelRangeDb) / 10.0));
    m_PowerCeiling =
        static_cast<float>(std::pow(10.0, ((kMaxFraction * kLevelRangeDb) - kLevelRangeDb) / 10.0));
}

LevelAnalyser::~LevelAnalyser() = default;

void LevelAnalyser::placeLevels(audio_packets::Levels& levels) const {
    // Powers at or below the range's floor read 0, at or above its top the ceiling: only the
    // places between need a logarithm (in float: a level step is 0.0075 dB).
    const auto top = static_cast<std::int32_t>(std::lround(kMaxFraction * kScale));
    const kiss_fft_cpx* bins = m_Fft->out.data();
    for (std::size_t p = 0; p < audio_packets::kMaxLevels; ++p) {
        // Low places share their bins: one logarithm for each run of them.
        if (p > 0 && m_BinFrom[p] == m_BinFrom[p - 1] && m_BinTo[p] == m_BinTo[p - 1]) {
            levels[p] = levels[p - 1];
            continue;
        }
        float power = 0;
        for (std::size_t b = m_BinFrom[p]; b < m_BinTo[p]; ++b)
            power += bins[b].r * bins[b].r + bins[b].i * bins[b].i;
        // A bin of white noise of variance v holds v times the window's power.
        power *= m_PlaceScale[p];
        if (power <= m_PowerFloor) {
            levels[p] = 0;
        } else if (power >= m_PowerCeiling) {
            levels[p] = top;
        } else {
            const float db = kDbPerLog2 * std::log2(power);
            levels[p] = static_cast<std::int32_t>(
                std::lround((db + kLevelRangeDb) * static_cast<float>(kScale / kLevelRangeDb)));
        }
    }
}

const audio_packets::Levels& LevelAnalyser::analyse(std::span<const float> hop) {
    // The onset: the first loud sample after enough quiet ones.
    m_Onset = -1;
    const int quietNeeded = m_Rate * kQuietMillis / 1000;
    for (std::size_t i = 0; i < m_Hop; ++i) {
        const float v = i < hop.size() ? std::fabs(hop[i]) : 0.0f;
        if (v > kBurst && m_QuietSamples >= quietNeeded && m_Onset < 0)
            m_Onset = static_cast<int>(i);
        m_QuietSamples = v < kSilence ? m_QuietSamples + 1 : 0;
    }

    std::copy(m_Recent.begin() + static_cast<std::ptrdiff_t>(m_Hop), m_Recent.end(),
              m_Recent.begin());
    bool silent = true;
    for (std::size_t i = 0; i < m_Hop; ++i) {
        const float v = i < hop.size() ? hop[i] : 0.0f;
        m_Recent[m_Size - m_Hop + i] = v;
        silent = silent && v == 0.0f;
    }
    // Digital silence (an idle output's monitor, the gaps of a file) has an empty spectrum:
    // once it fills the FFT's span, every level is 0 without an FFT.
    m_ZeroSamples = silent ? std::min(m_ZeroSamples + m_Hop, m_Size) : 0;

    if (m_ZeroSamples >= m_Size && m_ZeroHops >= m_Hops.size())
        return m_Levels;  // the three hops' levels, and so their mean, are all 0
    audio_packets::Levels& levels = m_Hops[m_HopIndex];
    m_HopIndex = (m_HopIndex + 1) % m_Hops.size();
    if (m_ZeroSamples >= m_Size) {
        ++m_ZeroHops;
        levels.fill(0);
    } else {
        m_ZeroHops = 0;
        for (std::size_t i = 0; i < m_Size; ++i)
            m_Frame[i] = m_Recent[i] * m_Window[i];
        kiss_fftr(m_Fft->cfg, m_Frame.data(), m_Fft->out.data());
        placeLevels(levels);
    }
    for (std::size_t p = 0; p < audio_packets::kMaxLevels; ++p) {
        const std::int64_t sum =
            static_cast<std::int64_t>(m_Hops[0][p]) + m_Hops[1][p] + m_Hops[2][p];
        m_Levels[p] = static_cast<std::int32_t>(sum / 3);
    }
    return m_Levels;
}

}  // namespace qm::music
