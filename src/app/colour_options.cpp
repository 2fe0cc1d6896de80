/*
 * Converts the colour picker's preset and collected colours between ColourOptions and the JSON
 * layout of their config file, and loads or saves that file. colourOptionsFrom reads twenty
 * presets and twenty collected slots under one root object, and colourOptionsJson writes the same
 * shape back. loadColourOptions prefers the user's file and otherwise falls back to the shipped
 * default, copying it into the user's folder when that replaces nothing unread. saveColourOptions
 * writes the whole document.
 */
#include "app/colour_options.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/atomic_file.h"
#include "profile/json_access.h"
#include "profile/json_file.h"

namespace qm::app {
namespace {

constexpr const char* kRoot = "coloroptioninfo";
constexpr const char* kPresets = "palletDialogcoloroption";
constexpr const char* kPresetSelected = "palletDialogcoloroption_selectitem";
constexpr const char* kCollected = "palletDialogcollectcoloroption";
constexpr const char* kCollectedSelected = "palletDialogcollectcoloroption_selectitem";
constexpr const char* kColour = "color";
constexpr const char* kUserData = "UserData";
// The UserData text that marks a collected slot as holding a colour; any other value leaves the
// slot empty.
constexpr const char* kHolds = "1";

int selection(const Json::Value& root, const char* key) {
    // A missing key reads as -1; only values 0 to 19 are kept, so 25 becomes -1 (none).
    const std::int64_t value = json::intAt(root, key, -1);
    return value >= 0 && value < kColourOptions ? static_cast<int>(value) : -1;
}

}  // namespace

std::string colourText(std::uint32_t argb) {
    char text[9];
    // Always eight upper-case digits with leading zeros, so 0x00FF00 gives "0000FF00"; the buffer
    // holds eight digits plus the terminator.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(argb));
    return text;
}

std::uint32_t parseColourText(const std::string& text) {
    std::string_view digits = text;
    if (digits.starts_with('#'))
        digits.remove_prefix(1);
    else if (digits.starts_with("0x") || digits.starts_with("0X"))
        digits.remove_prefix(2);
    // More than eight digits would not fit in 32 bits, so such text reads as 0, like empty text.
    if (digits.empty() || digits.size() > 8)
        return 0;
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // Each digit shifts the value four bits left, so "1A" gives 1, then 0x1A = 26; with fewer
        // than eight digits the high bits stay zero, and "FF" is 0x000000FF, with alpha 0.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

ColourOptions colourOptionsFrom(const Json::Value& document) {
    ColourOptions options;
    const Json::Value& root = json::member(document, kRoot);
    const Json::Value& presets = json::member(root, kPresets);
    const Json::Value& collected = json::member(root, kCollected);
    for (int i = 0; i < kColourOptions; ++i) {
        const auto at = static_cast<Json::ArrayIndex>(i);
        options.presets[static_cast<std::size_t>(i)] =
            parseColourText(json::stringAt(json::element(presets, at), kColour));
        const Json::Value& slot = json::element(collected, at);
        // A slot not marked with "1" stays empty even when it carries a colour text.
        if (json::stringAt(slot, kUserData) == kHolds)
            options.collected[static_cast<std::size_t>(i)] =
                parseColourText(json::stringAt(slot, kColour));
    }
    options.presetSelected = selection(root, kPresetSelected);
    options.collectedSelected = selection(root, kCollectedSelected);
    return options;
}

Json::Value colourOptionsJson(const ColourOptions& options) {
    Json::Value document;
    Json::Value& root = document[kRoot];
    Json::Value& presets = root[kPresets] = Json::Value(Json::arrayValue);
    Json::Value& collected = root[kCollected] = Json::Value(Json::arrayValue);
    for (int i = 0; i < kColourOptions; ++i) {
        const auto at = static_cast<std::size_t>(i);
        Json::Value preset;
        preset[kColour] = colourText(options.presets[at]);
        presets.append(preset);
        Json::Value slot;
        // Empty slots are still written, as 00000000 with UserData "0", so both arrays always have
        // twenty elements and each colour keeps its position.
        slot[kColour] = colourText(options.collected[at].value_or(0));
        slot[kUserData] = options.collected[at] ? kHolds : "0";
        collected.append(slot);
    }
    root[kPresetSelected] = options.presetSelected;
    root[kCollectedSelected] = options.collectedSelected;
    return document;
}

ColourOptions loadColourOptions(const std::string& userFile, const std::string& defaultFile,
                                bool* writable) {
    JsonFileState state = JsonFileState::Missing;
    const Json::Value user = LoadJsonDocumentKeepingBad(userFile, &state);
    bool canWrite = true;
    // Only a parsed JSON object is read as the user's options; the file is then left as it is and
    // counts as writable.
    if (state == JsonFileState::Ok) {
        if (user.isObject()) {
            if (writable != nullptr)
                *writable = true;
            return colourOptionsFrom(user);
        }
        // JSON, but not ours: kept aside like a file that does not parse.
        canWrite = !keepAside(userFile).empty();
    } else if (state == JsonFileState::Missing) {
        // Missing, or there but neither readable nor movable: then it is left alone.
        std::error_code error;
        // An error from the existence check also counts as not writable, so an unexaminable file
        // is never overwritten.
        canWrite = !std::filesystem::exists(userFile, error) && !error;
    }
    if (writable != nullptr)
        *writable = canWrite;
    JsonFileState defaultState = JsonFileState::Missing;
    const Json::Value shipped = LoadJsonDocument(defaultFile, &defaultState);
    // Without a usable default, the result is all zeros with nothing selected, and nothing is
    // written.
    if (defaultState != JsonFileState::Ok || !shipped.isObject())
        return {};
    ColourOptions options = colourOptionsFrom(shipped);
    // The save's result is ignored: the default options are returned even when the copy could not
    // be written.
    if (canWrite)
        saveColourOptions(userFile, options);
    return options;
}

bool saveColourOptions(const std::string& userFile, const ColourOptions& options) {
    // SaveJsonDocument reports success as 0.
    return SaveJsonDocument(userFile, colourOptionsJson(options)) == 0;
}

}  // namespace qm::app
