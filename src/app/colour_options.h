// The colour picker's preset and collected colours, "color_option_info.config" in the user's
// product folder (a copy ships in the default data folder): 20 presets and 20 collected colours
// as ARGB hexadecimal texts, and the selected one of each.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::app {

inline constexpr int kColourOptions = 20;
inline constexpr const char* kColourOptionsFile = "color_option_info.config";

struct ColourOptions {
    std::array<std::uint32_t, kColourOptions> presets{};  // ARGB; 0 where the file has none
    int presetSelected = -1;                              // -1: none
    // Collected colours; none where the slot holds no colour (UserData not "1").
    std::array<std::optional<std::uint32_t>, kColourOptions> collected{};
    int collectedSelected = -1;

    bool operator==(const ColourOptions&) const = default;
};

// A colour as the file writes it: "FF0A141E".
std::string colourText(std::uint32_t argb);
// Hexadecimal digits (an optional "#" or "0x" first); anything else reads as 0.
std::uint32_t parseColourText(const std::string& text);

// The document's options; missing or wrong members read as none. Selections outside 0-19 read
// as none.
ColourOptions colourOptionsFrom(const Json::Value& document);
Json::Value colourOptionsJson(const ColourOptions& options);

// The user's file; when it is missing or unreadable, the default copy (written to the user's
// folder, an unreadable file being kept aside first). Without either, all black and nothing
// selected. writable: false when the user's file is there but could be neither read nor kept
// aside, so that nothing replaces it unread.
ColourOptions loadColourOptions(const std::string& userFile, const std::string& defaultFile,
                                bool* writable = nullptr);
// Written whole and atomically; false when the file could not be written.
bool saveColourOptions(const std::string& userFile, const ColourOptions& options);

}  // namespace qm::app
