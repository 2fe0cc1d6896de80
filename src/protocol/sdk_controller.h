// The OpenRGB SDK controller data block (the answer to id 1), written at each protocol version
// 0-5: fields join at the version that brought them (vendor at 1, brightness at 3, segments at 4,
// zone and controller flags and alternative LED names at 5).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/sdk_packets.h"

namespace qm::sdk {

enum DeviceType : std::int32_t {
    kTypeKeyboard = 5,
    kTypeMouse = 6,
    kTypeMousemat = 7,
    kTypeHeadset = 8,
};

// Mode flags; clients reject wider words, so every flag stays below 0x400.
enum ModeFlag : std::uint32_t {
    kModeHasSpeed = 0x001,
    kModeHasDirectionLR = 0x002,
    kModeHasDirectionUD = 0x004,
    kModeHasDirectionHV = 0x008,
    kModeHasBrightness = 0x010,
    kModeHasPerLedColour = 0x020,
    kModeHasModeColours = 0x040,
    kModeHasRandomColour = 0x080,
    kModeManualSave = 0x100,
    kModeAutomaticSave = 0x200,
};
inline constexpr std::uint32_t kModeFlagsMask = 0x3FF;
inline constexpr std::uint32_t kModeColourFlags =
    kModeHasPerLedColour | kModeHasModeColours | kModeHasRandomColour;

enum ColourMode : std::uint32_t {
    kColourNone = 0,
    kColourPerLed = 1,
    kColourModeSpecific = 2,
    kColourRandom = 3,
};

enum ZoneType : std::int32_t {
    kZoneSingle = 0,
    kZoneLinear = 1,
    kZoneMatrix = 2,
};
inline constexpr std::uint32_t kNoMatrixLed = 0xFFFFFFFF;
// matrix_len is a u16: 8 + 4 x height x width.
inline constexpr std::size_t kMaxMatrixCells = (0xFFFF - 8) / 4;

struct Mode {
    std::string name;
    std::int32_t value = 0;
    std::uint32_t flags = 0;
    std::uint32_t speedMin = 0;
    std::uint32_t speedMax = 0;
    std::uint32_t brightnessMin = 0;
    std::uint32_t brightnessMax = 0;
    std::uint32_t coloursMin = 0;
    std::uint32_t coloursMax = 0;
    std::uint32_t speed = 0;
    std::uint32_t brightness = 0;
    std::uint32_t direction = 0;
    std::uint32_t colourMode = kColourNone;
    // Sent only for a mode with a colour flag: clients misread mode colours of any other.
    std::vector<Rgb> colours;
};

struct Zone {
    std::string name;
    std::int32_t type = kZoneLinear;
    std::uint32_t ledsMin = 0;
    std::uint32_t ledsMax = 0;
    std::uint32_t ledsCount = 0;
    // Row-major, zone-relative LED indexes or kNoMatrixLed; empty for no matrix.
    std::uint32_t matrixHeight = 0;
    std::uint32_t matrixWidth = 0;
    std::vector<std::uint32_t> matrix;
};

struct Led {
    std::string name;
    std::uint32_t value = 0;
};

// One controller. LEDs and colours run zone by zone, so leds.size() is the sum of the zones'
// counts; colours has one per LED.
struct Controller {
    std::int32_t type = kTypeKeyboard;
    std::string name;
    std::string vendor;
    std::string description;
    std::string version;
    std::string serial;
    std::string location;
    std::int32_t activeMode = 0;
    std::vector<Mode> modes;
    std::vector<Zone> zones;
    std::vector<Led> leds;
    std::vector<Rgb> colours;
};

// The block `u32 data_size` first, at version min(version, kHighestVersion). Counts beyond a
// u16 and matrices beyond their field are cut, so the block always parses.
std::vector<std::uint8_t> encodeController(const Controller& controller, std::uint32_t version);

}  // namespace qm::sdk
