/*
 * Turns the profile folder and the virtual keyboard's memory into forms the soak can compare.
 * FolderReader::read lists the folder, reports leftover, unreadable or unparsable files, then
 * walks ProfileList.ini and keeps the parsed content of each listed profile. parseProfile flattens
 * a profile into one vector of optional ints: the checked settings first, in table order, then one
 * key code per layout position. modelOf and anyModel turn such content into per-field sets of
 * allowed values. readDevice, devicePositions and deviceMismatches read the emulator and compare
 * it with the active profile's content.
 */
#include "soak_state.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "device/model/key_position_table.h"
#include "platform/atomic_file.h"
#include "protocol/keyboard_settings_block.h"

namespace qm::soak {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListFile = "ProfileList.ini";

// Returns nullopt on any syntax error, so a truncated or half-written file counts as not parsing.
std::optional<Json::Value> parseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        return std::nullopt;
    return value;
}

// Gives nullopt when the holder is not an object, lacks the member, or holds a non-int such as the
// string "3"; that empty field is what modelOf later treats as "any".
std::optional<int> intMember(const Json::Value& object, const char* name) {
    if (!object.isObject() || !object.isMember(name))
        return std::nullopt;
    const Json::Value& value = object[name];
    if (!value.isInt())
        return std::nullopt;
    return value.asInt();
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The order of this table fixes the field indices: setting s is field s, and every key field comes
// after the last setting. byte -1 marks a value that lives only in the profile, and readBack false
// marks one the block does not bring back.
const std::vector<CheckedSetting>& checkedSettings() {
    using B = KeyboardBlock;
    static const std::vector<CheckedSetting> settings = {
        {"Light", "LightInfo", 0, 4, static_cast<int>(B::kLight), true},
        {"Speed", "LightInfo", 0, 4, static_cast<int>(B::kSpeed), true},
        {"Fx", "LightInfo", 0, 1, static_cast<int>(B::kFx), true},
        {"MultiColor", "LightInfo", 0, 1, static_cast<int>(B::kMultiColor), true},
        {"Red", "LightInfo", 0, 255, static_cast<int>(B::kRed), true},
        {"Green", "LightInfo", 0, 255, static_cast<int>(B::kGreen), true},
        {"Blue", "LightInfo", 0, 255, static_cast<int>(B::kBlue), true},
        {"Logoledlight", "LightInfo", 0, 255, static_cast<int>(B::kLogoledlight), true},
        {"LogoledColor", "LightInfo", 0, 255, static_cast<int>(B::kLogoledColor), true},
        {"WFlag", "SystemStages", 0, 1, static_cast<int>(B::kWFlag), true},
        {"Key6Flag", "SystemStages", 0, 1, static_cast<int>(B::kKey6Flag), true},
        {"WinFlag", "SystemStages", 0, 1, static_cast<int>(B::kWinFlag), true},
        {"PollingRate", "SystemStages", 0, 3, static_cast<int>(B::kPollingRate), false},
        {"Repeat", "SystemStages", 0, 31, -1, false},
        {"RepeatDelay", "SystemStages", 0, 3, -1, false},
    };
    return settings;
}

// Speed goes out inverted around kKeyboardSpeedTop; every other setting is sent as its value.
std::uint8_t encodeSetting(const CheckedSetting& setting, int value) {
    if (setting.byte == static_cast<int>(KeyboardBlock::kSpeed))
        return static_cast<std::uint8_t>(kKeyboardSpeedTop - value);
    return static_cast<std::uint8_t>(value);
}

int decodeSetting(const CheckedSetting& setting, std::uint8_t byte) {
    // The byte is clamped to kKeyboardSpeedTop first, so a byte above it reads back as 0 rather
    // than as a negative value.
    if (setting.byte == static_cast<int>(KeyboardBlock::kSpeed))
        return kKeyboardSpeedTop - std::min<int>(byte, kKeyboardSpeedTop);
    return byte;
}

std::size_t settingField(std::size_t setting) {
    return setting;
}
std::size_t keyField(std::size_t position) {
    // With the 15 settings in the table, layout position 0 is field 15 and position p is field 15
    // + p.
    return checkedSettings().size() + position;
}
std::size_t fieldCount() {
    return checkedSettings().size() + kLayoutPositions;
}

// Gives nullopt only for bad JSON or a non-object top level. A missing or empty Device array
// yields content with every field empty, and only Device[0] is read.
std::optional<ProfileContent> FolderReader::parseProfile(const std::string& text) {
    const std::optional<Json::Value> document = parseJson(text);
    if (!document || !document->isObject())
        return std::nullopt;
    ProfileContent content;
    content.fields.resize(fieldCount());
    const Json::Value& devices = (*document)["Device"];
    if (!devices.isArray() || devices.empty() || !devices[0].isObject())
        return content;
    const Json::Value& device = devices[0];
    const std::vector<CheckedSetting>& settings = checkedSettings();
    for (std::size_t s = 0; s < settings.size(); ++s) {
        if (device.isMember(settings[s].section))
            content.fields[settingField(s)] =
                intMember(device[settings[s].section], settings[s].name);
    }
    if (device.isMember("KeyList") && device["KeyList"].isArray()) {
        const Json::Value& keys = device["KeyList"];
        // A KeyList longer than kLayoutPositions is cut off; a shorter one leaves the remaining
        // key fields empty.
        for (Json::ArrayIndex p = 0; p < keys.size() && p < kLayoutPositions; ++p)
            content.fields[keyField(p)] = intMember(keys[p], "Assignment");
    }
    return content;
}

FolderSnapshot FolderReader::read() {
    FolderSnapshot snapshot;
    std::error_code error;
    std::map<std::string, std::string> texts;
    // A directory error ends the listing without adding a line to unparsable.
    for (fs::directory_iterator it(m_Folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Files kept aside are the program's record of what it could not read.
        if (name.find(".bad") != std::string::npos || !it->is_regular_file())
            continue;
        std::string text;
        if (!readFile(it->path().string(), text)) {
            snapshot.unparsable.push_back(name + " cannot be read");
            continue;
        }
        // Temporary files are reported even when their content would parse, because one left
        // behind means a write did not finish.
        if (name.find(".tmp") != std::string::npos) {
            snapshot.unparsable.push_back(name + " is a temporary file left behind");
            continue;
        }
        texts[name] = std::move(text);
    }
    // Only profile files, the list and .config files are parsed; other names are read but ignored.
    for (const auto& [name, text] : texts) {
        if (!endsWith(name, ".Json") && name != kListFile && !endsWith(name, ".config"))
            continue;
        auto cached = m_Cache.find(name);
        // The cache is keyed on the exact bytes, so a file is parsed again only when its text
        // changed. A .config or list file only has to be valid JSON, and an empty ProfileContent
        // marks that it parsed.
        if (cached == m_Cache.end() || cached->second.first != text) {
            std::optional<ProfileContent> content;
            if (endsWith(name, ".Json"))
                content = parseProfile(text);
            else if (parseJson(text))
                content = ProfileContent{};
            cached = m_Cache.insert_or_assign(name, std::make_pair(text, content)).first;
        }
        // A cached nullopt marks a failed parse; it is reported on every read until the file's
        // bytes change.
        if (!cached->second.second)
            snapshot.unparsable.push_back(name + " does not parse");
    }
    // On either early return, list stays empty and selected stays -1.
    const auto list = texts.find(kListFile);
    if (list == texts.end()) {
        snapshot.unparsable.push_back(std::string(kListFile) + " is missing");
        return snapshot;
    }
    const std::optional<Json::Value> document = parseJson(list->second);
    if (!document || !document->isObject() || !(*document)["profilelist"].isArray()) {
        snapshot.unparsable.push_back(std::string(kListFile) + " is not a profile list");
        return snapshot;
    }
    const Json::Value& entries = (*document)["profilelist"];
    // A malformed entry is reported and skipped, and the remaining entries are still read.
    for (const Json::Value& entry : entries) {
        if (!entry.isObject() || !entry["profilename"].isString() ||
            !entry["profileUUID"].isString()) {
            snapshot.unparsable.push_back(std::string(kListFile) + " has a malformed entry");
            continue;
        }
        const std::string id = entry["profileUUID"].asString();
        snapshot.list.push_back({entry["profilename"].asString(), id});
        const auto file = m_Cache.find(id + ".Json");
        // The texts check keeps a stale cache entry of a deleted file from passing as present.
        if (texts.count(id + ".Json") == 0 || file == m_Cache.end())
            snapshot.unparsable.push_back("the listed profile " + id + ".Json is missing");
        else if (file->second.second)
            snapshot.profiles[id] = *file->second.second;
    }
    // Not range-checked against the list; a non-int value becomes -1.
    snapshot.selected =
        (*document)["profileselect"].isInt() ? (*document)["profileselect"].asInt() : -1;
    return snapshot;
}

// A field marked any accepts even an empty value; otherwise an empty value is always rejected.
bool FieldModel::accepts(const std::optional<int>& value) const {
    if (any)
        return true;
    if (!value)
        return false;
    return std::find(values.begin(), values.end(), *value) != values.end();
}

// Adding to an any field does nothing, and repeated values are kept once.
void FieldModel::add(int value) {
    if (!any && std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

// Each field is pinned to the file's exact value where the file holds one, and is any where it is
// empty or beyond the content's length.
ProfileModel modelOf(const ProfileContent& content) {
    ProfileModel model(fieldCount());
    for (std::size_t f = 0; f < model.size(); ++f) {
        if (f < content.fields.size() && content.fields[f])
            model[f].set(*content.fields[f]);
        else
            model[f].any = true;  // the program fills it in as it likes
    }
    return model;
}

ProfileModel anyModel() {
    ProfileModel model(fieldCount());
    for (FieldModel& field : model)
        field.any = true;
    return model;
}

// block is the active slot's settings, read byte by byte through setting(); params is the whole
// parameter area, for otherSlotChanges.
DeviceSnapshot readDevice(const emu::Peripheral& keyboard) {
    DeviceSnapshot device;
    device.activeSlot = keyboard.activeProfile();
    device.keyCodes = keyboard.area(emu::Area::KeyCodes);
    for (std::size_t byte = 0; byte < kKeyboardSettingsSize; ++byte)
        device.block.push_back(keyboard.setting(device.activeSlot, byte));
    device.params = keyboard.area(emu::Area::Params);
    return device;
}

std::vector<std::string> otherSlotChanges(const DeviceSnapshot& before,
                                          const DeviceSnapshot& after) {
    std::vector<std::string> lines;
    // The active slot's block starts at slot times stride: slot 2 with stride S covers bytes 2S up
    // to 2S + kKeyboardSettingsSize. Only the length both snapshots share is compared.
    const std::size_t from = std::size_t{before.activeSlot} * kKeyboardSlotStride;
    const std::size_t to = from + kKeyboardSettingsSize;
    for (std::size_t at = 0; at < before.params.size() && at < after.params.size(); ++at) {
        if ((at >= from && at < to) || before.params[at] == after.params[at])
            continue;
        lines.push_back("parameter byte " + std::to_string(at) + " outside the active slot " +
                        std::to_string(before.activeSlot) + " changed from " +
                        std::to_string(before.params[at]) + " to " +
                        std::to_string(after.params[at]));
    }
    return lines;
}

// For each layout position, the factory KeyCodes area is searched in 3-byte triples for the
// position's code from keyPositionTable. The first match's triple index becomes the device key.
// Positions with the empty code, or no match, stay -1, and an incomplete trailing triple is never
// read.
std::vector<int> devicePositions(const emu::Peripheral& keyboard) {
    const std::vector<std::uint8_t>& factory = keyboard.factoryMemory()[emu::Area::KeyCodes];
    std::vector<int> positions(kLayoutPositions, -1);
    for (std::size_t p = 0; p < kLayoutPositions; ++p) {
        const PositionKeyCode code = keyPositionTable()[p];
        if (code == kEmptyKeyCode)
            continue;
        for (std::size_t k = 0; k + 2 < factory.size(); k += 3) {
            if (factory[k] == code.type && factory[k + 1] == code.b1 && factory[k + 2] == code.b2) {
                positions[p] = static_cast<int>(k / 3);
                break;
            }
        }
    }
    return positions;
}

std::vector<std::string> deviceMismatches(const DeviceSnapshot& device,
                                          const ProfileContent& active,
                                          const std::vector<int>& positions,
                                          const std::vector<std::uint8_t>& factoryKeys, bool keys,
                                          bool settings) {
    std::vector<std::string> lines;
    if (keys) {
        for (std::size_t p = 0; p < positions.size(); ++p) {
            const std::optional<int> value = active.fields[keyField(p)];
            // Positions without a device key, with no value in the file, or outside 24 bits are
            // not compared.
            if (positions[p] < 0 || !value || *value < 0 || *value > 0xFFFFFF)
                continue;
            // Device key 5, for example, occupies key-table bytes 15 to 17.
            const auto at = static_cast<std::size_t>(positions[p]) * 3;
            // A field value of 0x041A2B splits into the bytes 04 1A 2B.
            std::uint8_t want[3] = {static_cast<std::uint8_t>(*value >> 16),
                                    static_cast<std::uint8_t>(*value >> 8),
                                    static_cast<std::uint8_t>(*value)};
            // For a macro code, the keyboard is expected to keep its factory triple at that key,
            // so that is what gets compared.
            if (isMacroCode(want[0]))
                std::copy(factoryKeys.begin() + static_cast<long>(at),
                          factoryKeys.begin() + static_cast<long>(at) + 3, want);
            if (at + 2 >= device.keyCodes.size() || device.keyCodes[at] != want[0] ||
                device.keyCodes[at + 1] != want[1] || device.keyCodes[at + 2] != want[2]) {
                char line[160];
                std::snprintf(line, sizeof line,
                              "key position %zu: the keyboard holds %02x %02x %02x, the profile "
                              "%02x %02x %02x",
                              p, device.keyCodes[at], device.keyCodes[at + 1],
                              device.keyCodes[at + 2], want[0], want[1], want[2]);
                lines.emplace_back(line);
            }
        }
    }
    if (settings) {
        const std::vector<CheckedSetting>& all = checkedSettings();
        for (std::size_t s = 0; s < all.size(); ++s) {
            const std::optional<int> value = active.fields[settingField(s)];
            // Profile-only settings, empty values and values outside min..max are not compared,
            // since they have no single expected byte.
            if (all[s].byte < 0 || !value || *value < all[s].min || *value > all[s].max)
                continue;
            const std::uint8_t held = device.block[static_cast<std::size_t>(all[s].byte)];
            // The comparison is made on the encoded byte, so Speed is checked in its inverted
            // form.
            if (held != encodeSetting(all[s], *value)) {
                lines.push_back(std::string("setting ") + all[s].name + ": the keyboard holds " +
                                std::to_string(held) + ", the profile " + std::to_string(*value));
            }
        }
    }
    return lines;
}

}  // namespace qm::soak
