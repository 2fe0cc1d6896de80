/*
 * Reads, writes and resets the four music styles kept under the "Device" member of a JSON
 * document. audioStylesFrom and audioStylesJson convert between that document and
 * AudioStyleSettings. loadAudioStyles and resetAudioStyles fall back from the user's file to the
 * shipped default, then to the built-in names, and write the result through saveAudioStyles.
 * captureColourValues turns the selected style into the values sent to the capture program.
 */
#include "app/audio_file.h"

#include <algorithm>
#include <filesystem>

#include "platform/atomic_file.h"
#include "profile/json_access.h"
#include "profile/json_file.h"

namespace qm::app {
namespace {

constexpr const char* kRoot = "Device";
constexpr const char* kSelected = "nAudioStyle";
// Names are numbered from 1 but colour channels from 0, so style 0 reads nStyleName1 and nStyleR0.
constexpr const char* kNamePrefix = "nStyleName";  // + 1..4
constexpr const char* kRedPrefix = "nStyleR";      // + 0..3
constexpr const char* kGreenPrefix = "nStyleG";
constexpr const char* kBluePrefix = "nStyleB";
constexpr const char* kBuiltInNames[kAudioStyles] = {"第一组", "第二组", "第三组", "第四组"};

std::string key(const char* prefix, int index) {
    return prefix + std::to_string(index);
}

// Out-of-range values are clamped, not wrapped: 300 reads as 255 and -5 as 0, where a plain cast
// of 300 would give 44.
std::uint8_t channel(const Json::Value& root, const std::string& name) {
    return static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(json::intAt(root, name.c_str(), 0), 0, 255));
}

// Only the names are filled; every colour and the selection stay 0.
AudioStyleSettings builtIn() {
    AudioStyleSettings settings;
    for (int i = 0; i < kAudioStyles; ++i)
        settings.names[static_cast<std::size_t>(i)] = kBuiltInNames[i];
    return settings;
}

}  // namespace

std::string defaultStyleName(int style) {
    // Style 0 and anything outside 1..3 get an empty name, so 0, 4 and -1 all return empty.
    return style >= 1 && style < kAudioStyles ? kBuiltInNames[style] : std::string();
}

AudioStyleSettings audioStylesFrom(const Json::Value& document) {
    AudioStyleSettings settings;
    const Json::Value& root = json::member(document, kRoot);
    const std::int64_t selected = json::intAt(root, kSelected, 0);
    settings.selected = selected >= 0 && selected < kAudioStyles ? static_cast<int>(selected) : 0;
    for (int i = 0; i < kAudioStyles; ++i) {
        const auto at = static_cast<std::size_t>(i);
        settings.names[at] = json::stringAt(root, key(kNamePrefix, i + 1).c_str());
        settings.colours[at] = {channel(root, key(kRedPrefix, i)),
                                channel(root, key(kGreenPrefix, i)),
                                channel(root, key(kBluePrefix, i))};
    }
    return settings;
}

Json::Value audioStylesJson(const AudioStyleSettings& settings) {
    Json::Value document;
    Json::Value& root = document[kRoot];
    root[kSelected] = settings.selected;
    for (int i = 0; i < kAudioStyles; ++i) {
        const auto at = static_cast<std::size_t>(i);
        root[key(kNamePrefix, i + 1)] = settings.names[at];
        root[key(kRedPrefix, i)] = settings.colours[at].red;
        root[key(kGreenPrefix, i)] = settings.colours[at].green;
        root[key(kBluePrefix, i)] = settings.colours[at].blue;
    }
    return document;
}

AudioStyleSettings loadAudioStyles(const std::string& userFile, const std::string& defaultFile) {
    JsonFileState state = JsonFileState::Missing;
    const Json::Value user = LoadJsonDocumentKeepingBad(userFile, &state);
    bool canWrite = true;
    if (state == JsonFileState::Ok) {
        // Only a parsed object whose Device member is an object counts as the user's. Other parsed
        // JSON goes to the fallback, which is written only once the file has been moved aside.
        if (user.isObject() && user[kRoot].isObject())
            return audioStylesFrom(user);
        // JSON, but not ours: kept aside like a file that does not parse.
        canWrite = !keepAside(userFile).empty();
    } else if (state == JsonFileState::Missing) {
        // If the state is Missing but a file still exists, or the check itself fails, nothing is
        // written, so an existing file the loader could not read is not overwritten.
        std::error_code error;
        canWrite = !std::filesystem::exists(userFile, error) && !error;
    }
    JsonFileState defaultState = JsonFileState::Missing;
    const Json::Value shipped = LoadJsonDocument(defaultFile, &defaultState);
    const AudioStyleSettings settings = defaultState == JsonFileState::Ok && shipped.isObject()
                                            ? audioStylesFrom(shipped)
                                            : builtIn();
    // The fallback becomes the user's file, so later loads read it directly. A failed save is
    // ignored, and the settings are still returned.
    if (canWrite)
        saveAudioStyles(userFile, settings);
    return settings;
}

bool saveAudioStyles(const std::string& userFile, const AudioStyleSettings& settings) {
    return SaveJsonDocument(userFile, audioStylesJson(settings)) == 0;
}

AudioStyleSettings resetAudioStyles(const std::string& userFile, const std::string& defaultFile) {
    JsonFileState defaultState = JsonFileState::Missing;
    const Json::Value shipped = LoadJsonDocument(defaultFile, &defaultState);
    const AudioStyleSettings settings = defaultState == JsonFileState::Ok && shipped.isObject()
                                            ? audioStylesFrom(shipped)
                                            : builtIn();
    // Unlike loadAudioStyles, this overwrites the user's file without keeping it aside, and it
    // returns the settings even if the save fails.
    saveAudioStyles(userFile, settings);
    return settings;
}

std::array<std::int32_t, 10> captureColourValues(const AudioStyleSettings& settings) {
    std::array<std::int32_t, 10> values{};
    // A selection outside 0..3 is clamped rather than rejected: 7 uses style 3 and -2 uses style
    // 0.
    const int at = std::clamp(settings.selected, 0, kAudioStyles - 1);
    const AudioStyleColour& colour = settings.colours[static_cast<std::size_t>(at)];
    values[0] = colour.red;
    // The capture program reads a green of 0 as "no colour".
    values[1] = colour.green == 0 ? 1 : colour.green;
    // Entries 3 to 9 stay zero from the value-initialised array.
    values[2] = colour.blue;
    return values;
}

}  // namespace qm::app
