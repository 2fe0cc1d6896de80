// The keyboard's own lighting modes, rendered on the host into its per-key colour buffer (170
// positions): the page's preview of every on-board mode, and in modes 29 (music) and 30 (a
// colour from outside) what the frame sender streams to the keyboard. One step() is one run of
// the mode's generator; restart() is the mode's initialiser.
//
// Threads: step and restart run on the lighting thread only. The inputs (audio, custom colours,
// key presses) may come from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <vector>

#include "lighting/keyboard_audio_input.h"
#include "lighting/keyboard_layout_tables.h"
#include "lighting/music_renderers.h"
#include "lighting/own_effects.h"
#include "lighting/ripple_fronts.h"

namespace qm::light {

// Keyboard lighting modes with a meaning of their own here.
enum KeyboardMode : std::uint8_t {
    kKbColumnWave = 1,
    kKbColumnSweep = 2,
    kKbLightOrderWave = 3,
    kKbBreathing = 5,
    kKbStatic = 6,
    kKbReactive = 7,
    kKbRipple = 8,
    kKbFlash = 9,
    kKbSparkle = 10,
    kKbKeyRainbow = 11,
    kKbRowWave = 12,
    kKbBouncingRipple = 13,
    kKbShow = 14,
    kKbPulse = 15,
    kKbSideRipples = 16,
    kKbPreset = 17,
    kKbRingRainbow = 18,
    kKbCustomColours = 19,
    kKbPulseSlow = 22,
    kKbRain = 24,
    kKbReactive2 = 25,
    kKbFill = 28,
    kKbMusic = 29,
    kKbOutsideColour = 30,
};

class KeyboardPreview final : public OwnEffects {
public:
    // seed feeds the random choices (sparkles, random colours), so a test sees the same run.
    explicit KeyboardPreview(std::uint32_t seed = 1);

    void restart(const LightSettings& settings) override;
    void step(const LightSettings& settings, std::span<LedColour> leds,
              Clock::time_point now) override;
    // In mode 29, fresh bands (or a beat) are due at once.
    bool inputArrived(const LightSettings& settings) override;

    // Inputs from other threads.
    kb::KeyboardAudioInput& audio() { return m_Audio; }
    // OnAudioLevels, from any thread: while mode 29 runs in music style 2 the bands feed the
    // beat trigger, otherwise they wait for the next music frame.
    void onAudioLevels(std::span<const std::int32_t> levels);
    // The music settings the renderers draw with: the device's copy, kept under a lock.
    void setMusicInfo(const AudioLightInfo& info);
    AudioLightInfo musicInfo() const;
    // Mode 19's colours, by position (alpha unused).
    void setCustomColours(std::span<const LedColour> colours);
    // A key went down at position (the reactive modes); nothing feeds this yet.
    void pressKey(std::uint8_t position);

    // State, for tests and the music renderers.
    std::uint8_t fade(std::size_t k) const { return m_Fade[k]; }
    std::uint8_t colourPhase(std::size_t k) const { return m_Phase[k]; }
    std::uint8_t pulsePhase(std::size_t k) const { return m_PulsePhase[k]; }
    int stepCounter() const { return m_P; }
    std::uint8_t stage() const { return m_Fronts.stage; }
    const kb::RippleFronts& fronts() const { return m_Fronts; }
    const music::MusicMemory& musicMemory() const { return m_Music; }

private:
    using PerKey = std::array<std::uint8_t, kb::kPositions>;

    void drawKey(const LightSettings& s, std::span<LedColour> leds, std::size_t k);
    void paint(std::span<LedColour> leds, std::size_t k, const LedColour& colour);
    void fadeAndDraw(const LightSettings& s, std::span<LedColour> leds);
    void lightKey(const LightSettings& s, std::uint8_t k);
    std::uint8_t randomPhase();
    void takePresses(const LightSettings& s);

    void columnWave(const LightSettings& s, std::span<LedColour> leds, int multiSpacing,
                    bool pulse);
    void lightOrderWave(const LightSettings& s, std::span<LedColour> leds);
    void breathing(const LightSettings& s, std::span<LedColour> leds);
    void staticColour(const LightSettings& s, std::span<LedColour> leds);
    void rowWave(const LightSettings& s, std::span<LedColour> leds);
    void ringRainbow(const LightSettings& s, std::span<LedColour> leds);
    void bouncingRipple(const LightSettings& s, std::span<LedColour> leds);
    void show(const LightSettings& s, std::span<LedColour> leds);
    void pulse(const LightSettings& s, std::span<LedColour> leds, int stepSize);
    void sideRipples(const LightSettings& s, std::span<LedColour> leds);
    void rain(const LightSettings& s, std::span<LedColour> leds);
    void fill(const LightSettings& s, std::span<LedColour> leds);
    void lightOrderFadeAndDraw(const LightSettings& s, std::span<LedColour> leds);
    void musicFrame(const LightSettings& s, std::span<LedColour> leds);

    PerKey m_Fade{};
    PerKey m_Phase{};       // colour phase p[k]
    PerKey m_PulsePhase{};  // modes 15 and 22
    int m_P = 0;            // the moving patterns' phase; the fill's and the show's step counter
    std::size_t m_RainRow = 0;
    kb::RippleFronts m_Fronts;
    std::minstd_rand m_Random;
    bool m_ClearCanvas = true;
    std::array<LedColour, kb::kPositions> m_CustomColours{};

    std::mutex m_InputLock;  // m_Pressed, m_NewCustomColours
    std::vector<std::uint8_t> m_Pressed;
    std::array<LedColour, kb::kPositions> m_NewCustomColours{};
    bool m_CustomColoursChanged = false;

    kb::KeyboardAudioInput m_Audio;
    music::MusicMemory m_Music;  // lighting thread only
    std::atomic<std::uint8_t> m_RunningMode{0};
    mutable std::mutex m_MusicLock;  // m_MusicInfo
    AudioLightInfo m_MusicInfo;
};

}  // namespace qm::light
