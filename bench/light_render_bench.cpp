// Host CPU time per rendered and encoded keyboard frame, for each keyboard lighting mode: one
// pass of the lighting engine (the mode's step, the LED list, the colour model) with the
// keyboard's preview renderer, then the frame the sender would stream (170 positions through
// the LED map, 3 x 104 bytes). Printed beside the goal, plain and with an LED list entry for
// every position. Modes 16 and 29 step on every third and second pass only; their figure is per
// pass, as frames are.
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "lighting/keyboard_preview.h"
#include "lighting/lighting_engine.h"
#include "lighting/tick_pacer.h"
#include "platform/clock.h"
#include "protocol/light_frame.h"

namespace {

using namespace qm;
using namespace qm::light;

constexpr int kModes = 31;
constexpr int kPasses = 20000;
constexpr double kGoalMicroseconds = 20.0;
constexpr std::size_t kKeys = 104;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A full LED list: every position has an entry, the five kinds in turn.
LightLists fullLedList() {
    LightLists lists;
    for (std::size_t i = 0; i < kLightFrameLeds; ++i) {
        LedEffectRecord entry;
        entry.mode = static_cast<std::uint8_t>(i % 5);
        entry.brightness = 3;
        entry.speed = 2;
        entry.multiColor = static_cast<std::uint8_t>(i % 2);
        entry.red = 200;
        entry.present = 1;
        lists.leds.push_back(entry);
    }
    CustomEffectStep wave;
    wave.mode = 4;
    wave.brightness = 4;
    wave.speed = 9;
    wave.multiColor = 1;
    wave.time = 1000;
    lists.steps.push_back(wave);
    return lists;
}

// Microseconds of CPU time per pass and frame.
double measure(int mode, bool withLedList, std::uint32_t& sink) {
    FakeClock clock;
    KeyboardPreview preview;
    LightingEngine engine(clock, LightingKind::Keyboard, &preview);
    engine.setLedCount(kLightFrameLeds);
    LightSettings settings;
    settings.mode = static_cast<std::uint8_t>(mode);
    settings.level = 4;
    settings.speed = 9;  // every pass steps (modes 16 and 29 keep their own pace)
    settings.direction = 1;
    settings.colourful = 1;
    settings.colour = {200, 100, 50};
    engine.setSettings(settings);
    engine.loadLists(withLedList ? fullLedList() : LightLists{});
    const std::array<std::int32_t, 3> bands{10, 200, 30};
    preview.audio().setBands(bands);

    std::array<std::uint8_t, kLightFrameLeds> ledMap{};
    for (std::size_t p = 0; p < ledMap.size(); ++p)
        ledMap[p] = static_cast<std::uint8_t>(p < kKeys ? p : 255);
    std::array<LedColour, kLightFrameLeds> colours{};
    LightFrame frame{};

    const double start = cpuSeconds();
    for (int i = 0; i < kPasses; ++i) {
        clock.advance(kLightTick);
        engine.tick();
        engine.colours().copyTo(colours);
        sink += static_cast<std::uint32_t>(encodeKeyboardFrame(colours, ledMap, kKeys, frame));
        sink += frame[static_cast<std::size_t>(i) % kLightFrameSize];
    }
    return (cpuSeconds() - start) * 1e6 / kPasses;
}

}  // namespace

int main() {
    std::uint32_t sink = 0;
    double worst = 0;
    std::printf("%-6s %14s %18s %10s\n", "mode", "us/frame", "us/frame+LEDlist", "goal us");
    for (int mode = 0; mode < kModes; ++mode) {
        const double plain = measure(mode, false, sink);
        const double listed = measure(mode, true, sink);
        worst = std::max({worst, plain, listed});
        std::printf("%-6d %14.2f %18.2f %10.1f%s\n", mode, plain, listed, kGoalMicroseconds,
                    std::max(plain, listed) <= kGoalMicroseconds ? "" : "  over the goal");
    }
    std::printf(
        "figures    worst %.2f us per rendered and encoded keyboard frame (goal <= %.1f us)%s\n",
        worst, kGoalMicroseconds, worst <= kGoalMicroseconds ? "" : ": over the goal");
    std::printf("(checksum %u)\n", static_cast<unsigned>(sink & 0xFF));
    return 0;
}
