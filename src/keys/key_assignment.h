// A key position's assignment as the profile and the device object hold it: the current and the
// factory key code of each of the keyboard picture's positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm {

// Key and LED positions of the keyboard picture; no device has more.
constexpr std::size_t kLayoutPositions = 170;

// A key code with the layout position it belongs to.
struct KeyAssignment {
    std::uint16_t position = 0;
    std::uint8_t type = 0;
    std::uint8_t b1 = 0;
    std::uint8_t b2 = 0;
    std::uint8_t spare = 0;

    bool operator==(const KeyAssignment&) const = default;
};
static_assert(sizeof(KeyAssignment) == 6);

// One "KeyList" element: the current and the factory function of a key position.
struct KeyAssignmentRecord {
    KeyAssignment current;
    KeyAssignment defaults;

    bool operator==(const KeyAssignmentRecord&) const = default;
};
static_assert(sizeof(KeyAssignmentRecord) == 12);

// A key code in the profile is one integer: type x 65536 + b1 x 256 + b2.
constexpr std::int64_t packKeyCode(const KeyAssignment& a) {
    return std::int64_t{a.type} << 16 | std::int64_t{a.b1} << 8 | a.b2;
}
constexpr KeyAssignment unpackKeyCode(std::int64_t code, std::uint16_t position) {
    return {position, static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 8),
            static_cast<std::uint8_t>(code), 0};
}

}  // namespace qm
