// quillmark-cli lighting run: the peripherals present attached, their host lighting rendered and
// streamed in the foreground, and per device the frames sent and dropped, the frames a second
// and the rate the link allows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cli_context.h"
#include "platform/clock.h"

namespace qm::cli {

struct LightingRunOptions {
    double seconds = -1;      // < 0: until Ctrl-C
    std::optional<int> mode;  // the keyboard's lighting mode, written as its settings write does
    // The colour mode 30 takes from outside.
    std::optional<std::array<std::uint8_t, 3>> colour;
    // Every peripheral follows the effect of this one ("keyboard", "mouse", ...).
    std::string sync;
    // The keyboard's music: "monitor" (the machine's sound) or a WAV file, through the audio
    // companion; and the music style (the profile's AudioMode) for this run.
    std::string audio;
    std::optional<int> musicStyle;
};

// Runs on clock (the system clock, or a FakeClock in tests: time then moves as the threads
// wait on it). Returns the exit status.
int runLighting(Context& context, const LightingRunOptions& options, Clock& clock);

// Thread-safe: ends the run in progress, or the next one at its start.
void requestLightingStop();

// "ff8000" or "#FF8000" into red, green, blue; false for anything else.
bool parseColour(const std::string& text, std::array<std::uint8_t, 3>& colour);

}  // namespace qm::cli
