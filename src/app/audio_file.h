// The capture program's four named music styles and their colours: "AudioFile.json" in the
// user's product folder, under "Device" (a copy ships in the default data folder). The style
// window ("MusicWnd") edits them; the selected style's colour goes to the capture program.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <string>

namespace qm::app {

inline constexpr int kAudioStyles = 4;
inline constexpr const char* kAudioFile = "AudioFile.json";

struct AudioStyleColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const AudioStyleColour&) const = default;
};

// AudioStyleSettings.
struct AudioStyleSettings {
    int selected = 0;  // "nAudioStyle", 0..3
    std::array<std::string, kAudioStyles> names;
    std::array<AudioStyleColour, kAudioStyles> colours{};

    bool operator==(const AudioStyleSettings&) const = default;
};

// The name an emptied name edit of style 1, 2 or 3 (the second to fourth) gets back; empty for
// style 0, whose edit may stay empty.
std::string defaultStyleName(int style);

// The document's settings; missing or wrong members read as 0 or empty, a selection outside 0..3
// as 0, channels are kept to 0..255.
AudioStyleSettings audioStylesFrom(const Json::Value& document);
Json::Value audioStylesJson(const AudioStyleSettings& settings);

// The user's file; when it is missing or unreadable, the default copy (written to the user's
// folder, an unreadable file being kept aside first). Without either, the built-in names.
AudioStyleSettings loadAudioStyles(const std::string& userFile, const std::string& defaultFile);
// Written whole and atomically; false when the file could not be written.
bool saveAudioStyles(const std::string& userFile, const AudioStyleSettings& settings);
// The factory settings: the default copy replaces the user's file, and is returned.
AudioStyleSettings resetAudioStyles(const std::string& userFile, const std::string& defaultFile);

// What the capture program is sent for the selected style's colour (data 10): ten 32-bit values,
// red, green, blue, then zeros; a green of 0 goes as 1.
std::array<std::int32_t, 10> captureColourValues(const AudioStyleSettings& settings);

}  // namespace qm::app
