// What the soak compares: the keyboard's profile folder as read from disk (every file parsed, the
// list, each profile's checked settings and key codes), the values each profile may hold after
// the operations so far, and the virtual keyboard's memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/peripheral.h"
#include "profile/profile_list.h"

namespace qm::soak {

// A setting the soak checks: its record in the profile, where the settings block holds it and
// whether a read of the block brings it back into the profile.
struct CheckedSetting {
    const char* name;
    const char* section;  // "LightInfo" or "SystemStages"
    int min;
    int max;
    int byte;  // in the settings block; -1: profile only
    bool readBack;
};
const std::vector<CheckedSetting>& checkedSettings();
// The block byte a value goes out as.
std::uint8_t encodeSetting(const CheckedSetting& setting, int value);
// The value a block byte reads back as.
int decodeSetting(const CheckedSetting& setting, std::uint8_t byte);

// A profile as the soak compares it: checked settings, then the key codes of every position
// (type << 16 | b1 << 8 | b2). Empty where the file lacks the value or holds another type.
struct ProfileContent {
    std::vector<std::optional<int>> fields;
};
std::size_t settingField(std::size_t setting);
std::size_t keyField(std::size_t position);
std::size_t fieldCount();

// The folder as it is on disk.
struct FolderSnapshot {
    std::vector<std::string> unparsable;  // files that do not parse, one line each
    std::vector<ProfileEntry> list;
    int selected = -1;
    std::map<std::string, ProfileContent> profiles;  // by id: the listed ones whose file parses
};

class FolderReader {
public:
    explicit FolderReader(std::string folder) : m_Folder(std::move(folder)) {}
    FolderSnapshot read();
    // A profile file's content, parsed as the soak compares it.
    static std::optional<ProfileContent> parseProfile(const std::string& text);

private:
    std::string m_Folder;
    // Parsed profiles by file, kept while the file's bytes stay the same.
    std::map<std::string, std::pair<std::string, std::optional<ProfileContent>>> m_Cache;
};

// The values one field may hold: any, or one of a few.
struct FieldModel {
    bool any = false;
    std::vector<int> values;

    bool accepts(const std::optional<int>& value) const;
    void set(int value) {
        any = false;
        values = {value};
    }
    void add(int value);
};
using ProfileModel = std::vector<FieldModel>;
ProfileModel modelOf(const ProfileContent& content);
ProfileModel anyModel();

// The keyboard's memory, read from the emulator.
struct DeviceSnapshot {
    std::uint8_t activeSlot = 0;
    std::vector<std::uint8_t> keyCodes;
    std::vector<std::uint8_t> block;   // the active slot's settings block
    std::vector<std::uint8_t> params;  // every slot's block
};
// Where params differ outside the active slot's block, one line each: a write must never reach
// another slot.
std::vector<std::string> otherSlotChanges(const DeviceSnapshot& before,
                                          const DeviceSnapshot& after);
DeviceSnapshot readDevice(const emu::Peripheral& keyboard);

// Device key of each layout position, from the emulator's factory key table; -1 where none.
std::vector<int> devicePositions(const emu::Peripheral& keyboard);

// What differs between the device and the active profile's file, one line each: keys (only
// positions whose code in the file is a plain one; a macro key holds its default) and settings.
std::vector<std::string> deviceMismatches(const DeviceSnapshot& device,
                                          const ProfileContent& active,
                                          const std::vector<int>& positions,
                                          const std::vector<std::uint8_t>& factoryKeys, bool keys,
                                          bool settings);

}  // namespace qm::soak
