// Host CPU time per rendered music frame, for each of the seven music styles: the bands handed
// over (OnAudioLevels), one frame of mode 29 through the keyboard's renderer and the lighting
// engine (the style, the colour model), and the frame the sender would stream. The bands follow
// a beat: bursts of loud bands between quiet ones. Printed beside the goal.
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "lighting/keyboard_preview.h"
#include "lighting/lighting_engine.h"
#include "platform/clock.h"
#include "protocol/light_frame.h"

namespace {

using namespace qm;
using namespace qm::light;

constexpr int kFrames = 20000;
constexpr double kGoalMicroseconds = 20.0;
constexpr std::size_t kKeys = 104;
constexpr const char* kStyleNames[] = {"rising columns",  "mirrored bars",    "beat ripples",
                                       "rings",           "draining columns", "rows, one side",
                                       "rows, both sides"};

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The bands of frame i: a burst every eighth frame, quieter between.
std::array<std::int32_t, 25> bandsAt(int i) {
    std::array<std::int32_t, 25> bands{};
    const bool burst = i % 8 < 2;
    for (std::size_t b = 0; b < bands.size(); ++b)
        bands[b] =
            burst ? static_cast<std::int32_t>(1200 + 40 * b) : static_cast<std::int32_t>(30 * b);
    return bands;
}

double measure(std::uint8_t style, std::uint32_t& sink) {
    FakeClock clock;
    KeyboardPreview preview(7);
    LightingEngine engine(clock, LightingKind::Keyboard, &preview);
    engine.setLedCount(kLightFrameLeds);
    LightSettings settings;
    settings.mode = kKbMusic;
    settings.level = 4;
    settings.direction = 1;
    settings.colourful = 1;
    engine.setSettings(settings);
    AudioLightInfo music;
    music.AudioMode = style;
    music.BkColorB = 40;
    music.FgColorR = 255;
    music.SevenColorFlags = 1;
    preview.setMusicInfo(music);
    engine.tick();  // the mode starts

    std::array<std::uint8_t, kLightFrameLeds> ledMap{};
    for (std::size_t p = 0; p < ledMap.size(); ++p)
        ledMap[p] = static_cast<std::uint8_t>(p < kKeys ? p : 255);
    std::array<LedColour, kLightFrameLeds> colours{};
    LightFrame frame{};
    const double start = cpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
        const auto bands = bandsAt(i);
        preview.onAudioLevels(bands);
        engine.stepOnInput();
        engine.colours().copyTo(colours);
        sink += static_cast<std::uint32_t>(encodeKeyboardFrame(colours, ledMap, kKeys, frame));
        sink += frame[static_cast<std::size_t>(i) % kKeys];
    }
    return (cpuSeconds() - start) * 1e6 / kFrames;
}

}  // namespace

int main() {
    std::uint32_t sink = 0;
    std::printf("music frame (bands in, style rendered, frame encoded), CPU per frame:\n");
    bool met = true;
    for (std::uint8_t style = 0; style < 7; ++style) {
        const double us = measure(style, sink);
        met = met && us <= kGoalMicroseconds;
        std::printf("  style %u (%-16s) %6.2f us   goal <= %.0f us  %s\n", style,
                    kStyleNames[style], us, kGoalMicroseconds,
                    us <= kGoalMicroseconds ? "met" : "MISSED");
    }
    std::printf("(checksum %u)\n", sink);
    return met ? 0 : 1;
}
