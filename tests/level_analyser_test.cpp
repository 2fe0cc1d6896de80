// The companion's analysis: silence reads 0; full-scale white noise after silence gives band
// values of about 2000 at its onset, wherever the onset falls among the packets; WAV files read
// back as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "music/band_reducer.h"
#include "music/level_analyser.h"
#include "music/wav_file.h"

namespace {

using namespace qm::music;

struct Onset {
    std::size_t sample = 0;  // where the analyser heard it
    Bands bands{};           // the first bands whose levels include it
};

Onset firstBandsOfNoise(int rate, std::size_t silence) {
    LevelAnalyser analyser(rate);
    BandReducer reducer;
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> sound(silence + static_cast<std::size_t>(rate) / 5, 0);
    for (std::size_t i = silence; i < sound.size(); ++i)
        sound[i] = noise(random);
    Onset onset;
    bool heard = false;
    for (std::size_t at = 0; at + analyser.hop() <= sound.size(); at += analyser.hop()) {
        const auto& levels = analyser.analyse({sound.data() + at, analyser.hop()});
        if (analyser.onset() >= 0) {
            heard = true;
            onset.sample = at + static_cast<std::size_t>(analyser.onset());
        }
        const auto bands = reducer.add(levels);
        if (!heard) {
            if (bands) {
                EXPECT_EQ(*std::max_element(bands->begin(), bands->end()), 0);
            }
            continue;
        }
        if (bands) {
            onset.bands = *bands;
            return onset;
        }
    }
    ADD_FAILURE() << "no onset heard";
    return onset;
}

TEST(LevelAnalyser, FullScaleNoiseAfterSilenceGivesBandsOfAbout2000AtItsOnset) {
    for (int rate : {48000, 44100}) {
        // The onset at places across a band packet's three hops: the median band of the first
        // bands that include it is about 2000 (less when only its last samples are in them).
        const std::size_t hop = static_cast<std::size_t>(rate / 200);
        std::vector<std::int32_t> medians;
        for (std::size_t shift = 0; shift < 3 * hop; shift += hop / 4) {
            const std::size_t silence = static_cast<std::size_t>(rate) / 2 + shift;
            const Onset onset = firstBandsOfNoise(rate, silence);
            EXPECT_EQ(onset.sample, silence);
            Bands sorted = onset.bands;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_GT(sorted[12], 500) << rate << " Hz, shift " << shift;
            EXPECT_LT(sorted[12], 2600) << rate << " Hz, shift " << shift;
            medians.push_back(sorted[12]);
        }
        std::sort(medians.begin(), medians.end());
        EXPECT_NEAR(medians[medians.size() / 2], 2000, 300) << rate << " Hz";
    }
}

TEST(WavFile, ReadsWhatWasWrittenAndRefusesOtherFiles) {
    WavSound sound;
    sound.sampleRate = 22050;
    sound.samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f};
    const auto bytes = encodeWav16(sound);
    std::string error;
    const auto back = parseWav(bytes, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->sampleRate, 22050);
    ASSERT_EQ(back->samples.size(), sound.samples.size());
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        EXPECT_NEAR(back->samples[i], sound.samples[i], 1.0 / 16384);

    // Cut short in its data: what is there is kept.
    const auto cut = parseWav({bytes.data(), bytes.size() - 3}, error);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples.size(), 3u);

    for (std::size_t size : {std::size_t{0}, std::size_t{11}, std::size_t{40}})
        EXPECT_FALSE(parseWav({bytes.data(), size}, error)) << size;
    auto noFormat = bytes;
    noFormat[20] = 2;  // ADPCM
    EXPECT_FALSE(parseWav(noFormat, error));
}

}  // namespace
