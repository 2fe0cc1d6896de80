/*
 * Serializes one Controller into the SDK controller data block at the negotiated version.
 * encodeController writes the identity strings, then each mode through writeMode, each zone
 * through writeZone, then the LEDs and one colour per LED. Version checks decide which fields
 * appear. Every list count goes through count16, and each loop runs over that capped count, so a
 * count always matches the entries after it. The leading size word is written as 0 and patched
 * once the whole block is built.
 */
#include "protocol/sdk_controller.h"

#include <algorithm>

namespace qm::sdk {
namespace {

constexpr std::size_t kMaxCount = 0xFFFF;

// A list longer than 0xFFFF entries is written as its first 65535 entries.
std::uint16_t count16(std::size_t count) {
    return static_cast<std::uint16_t>(std::min(count, kMaxCount));
}

void writeMode(Writer& out, const Mode& mode, std::uint32_t version) {
    out.string(mode.name);
    out.i32(mode.value);
    out.u32(mode.flags & kModeFlagsMask);
    out.u32(mode.speedMin);
    out.u32(mode.speedMax);
    // The brightness range and value are written only from version 3, so a lower-version block
    // leaves them out entirely.
    if (version >= 3) {
        out.u32(mode.brightnessMin);
        out.u32(mode.brightnessMax);
    }
    out.u32(mode.coloursMin);
    out.u32(mode.coloursMax);
    out.u32(mode.speed);
    if (version >= 3)
        out.u32(mode.brightness);
    out.u32(mode.direction);
    out.u32(mode.colourMode);
    // Clients read mode colours only of a mode with a colour flag.
    const bool coloured = (mode.flags & kModeColourFlags) != 0;
    // A mode without any colour flag sends count 0, even if its colours list is filled.
    const std::uint16_t colours = coloured ? count16(mode.colours.size()) : 0;
    out.u16(colours);
    for (std::uint16_t i = 0; i < colours; ++i)
        out.colour(mode.colours[i]);
}

void writeZone(Writer& out, const Zone& zone, std::uint32_t version) {
    out.string(zone.name);
    out.i32(zone.type);
    out.u32(zone.ledsMin);
    out.u32(zone.ledsMax);
    out.u32(zone.ledsCount);
    const std::size_t cells = std::size_t{zone.matrixHeight} * zone.matrixWidth;
    // The matrix is sent only when it is non-empty, holds exactly height x width cells and fits
    // the u16 length. Otherwise matrix_len 0 stands for no matrix, and height and width are not
    // written.
    if (zone.matrix.empty() || cells == 0 || cells != zone.matrix.size() ||
        cells > kMaxMatrixCells) {
        out.u16(0);
    } else {
        // For example, a 2 x 3 matrix has 6 cells, so matrix_len is 8 + 24 = 32: two u32
        // dimensions plus 4 bytes per cell. The kMaxMatrixCells limit keeps this below 0x10000.
        out.u16(static_cast<std::uint16_t>(8 + 4 * cells));
        out.u32(zone.matrixHeight);
        out.u32(zone.matrixWidth);
        // A cell naming an LED at or beyond the zone's ledsCount goes out as kNoMatrixLed.
        for (const std::uint32_t cell : zone.matrix)
            out.u32(cell < zone.ledsCount ? cell : kNoMatrixLed);
    }
    if (version >= 4)
        out.u16(0);  // no segments
    if (version >= 5)
        out.u32(0);  // zone flags
}

}  // namespace

std::vector<std::uint8_t> encodeController(const Controller& controller, std::uint32_t version) {
    // A requested version above kHighestVersion is written as kHighestVersion.
    version = negotiatedVersion(version);
    Writer out;
    out.u32(0);  // data_size, once known
    out.i32(controller.type);
    out.string(controller.name);
    if (version >= 1)
        out.string(controller.vendor);
    out.string(controller.description);
    out.string(controller.version);
    out.string(controller.serial);
    out.string(controller.location);
    const std::uint16_t modes = count16(controller.modes.size());
    out.u16(modes);
    // An index outside the modes actually written, which includes any index when there are no
    // modes, is sent as 0.
    const bool activeValid = controller.activeMode >= 0 && controller.activeMode < modes;
    out.i32(activeValid ? controller.activeMode : 0);
    for (std::uint16_t i = 0; i < modes; ++i)
        writeMode(out, controller.modes[i], version);
    const std::uint16_t zones = count16(controller.zones.size());
    out.u16(zones);
    for (std::uint16_t i = 0; i < zones; ++i)
        writeZone(out, controller.zones[i], version);
    const std::uint16_t leds = count16(controller.leds.size());
    out.u16(leds);
    for (std::uint16_t i = 0; i < leds; ++i) {
        out.string(controller.leds[i].name);
        out.u32(controller.leds[i].value);
    }
    // One colour per LED, whatever the colour list holds.
    out.u16(leds);
    // LEDs past the end of the colour list get black (all zero), and surplus colours are dropped.
    for (std::uint16_t i = 0; i < leds; ++i)
        out.colour(i < controller.colours.size() ? controller.colours[i] : Rgb{});
    if (version >= 5) {
        out.u16(0);  // no alternative LED names
        out.u32(0);  // controller flags
    }
    // data_size counts the whole block, including its own four bytes.
    out.patchU32(0, static_cast<std::uint32_t>(out.size()));
    return std::move(out.bytes());
}

}  // namespace qm::sdk
