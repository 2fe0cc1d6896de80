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
    }
}

LevelAnalyser::~LevelAnalyser() = default;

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
    for (std::size_t i = 0; i < m_Hop; ++i)
        m_Recent[m_Size - m_Hop + i] = i < hop.size() ? hop[i] : 0.0f;
    for (std::size_t i = 0; i < m_Size; ++i)
        m_Frame[i] = m_Recent[i] * m_Window[i];
    kiss_fftr(m_Fft->cfg, m_Frame.data(), m_Fft->out.data());

    audio_packets::Levels& levels = m_Hops[m_HopIndex];
    m_HopIndex = (m_HopIndex + 1) % m_Hops.size();
    for (std::size_t p = 0; p < audio_packets::kMaxLevels; ++p) {
        // Low places share their bins: one logarithm for each run of them.
        if (p > 0 && m_BinFrom[p] == m_BinFrom[p - 1] && m_BinTo[p] == m_BinTo[p - 1]) {
            levels[p] = levels[p - 1];
            continue;
        }
        double power = 0;
        for (std::size_t b = m_BinFrom[p]; b < m_BinTo[p]; ++b) {
            const kiss_fft_cpx c = m_Fft->out[b];
            power += static_cast<double>(c.r) * c.r + static_cast<double>(c.i) * c.i;
        }
        // A bin of white noise of variance v holds v times the window's power.
        power /= static_cast<double>(m_WindowPower) * (m_BinTo[p] - m_BinFrom[p]);
        const double db = power > 0 ? 10 * std::log10(power) : -1000;
        const double fraction = std::clamp((db + kLevelRangeDb) / kLevelRangeDb, 0.0, 1.2);
        levels[p] = static_cast<std::int32_t>(std::lround(fraction * kScale));
    }
    for (std::size_t p = 0; p < audio_packets::kMaxLevels; ++p) {
        const std::int64_t sum =
            static_cast<std::int64_t>(m_Hops[0][p]) + m_Hops[1][p] + m_Hops[2][p];
        m_Levels[p] = static_cast<std::int32_t>(sum / 3);
    }
    return m_Levels;
}

}  // namespace qm::music
