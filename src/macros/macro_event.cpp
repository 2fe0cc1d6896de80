/*
 * Converts macro events to and from their JSON objects and to block events. Every delay, whether
 * string, integer or double, is read through decimal text and delayFromText, so all forms are
 * clamped the same way.
 */
#include "macros/macro_event.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "profile/json_access.h"

namespace qm::macros {
namespace {

constexpr const char* kDown = "down";
constexpr const char* kUp = "up";

// Doubles are converted by json::toInt just as integers are. Any other JSON kind gives no text and
// so a delay of 0.
std::string delayText(const Json::Value& delay) {
    if (delay.isString())
        return delay.asString();
    if (delay.isIntegral())
        return std::to_string(json::toInt(delay));
    if (delay.isDouble())
        return std::to_string(json::toInt(delay));
    return {};
}

}  // namespace

std::uint16_t delayFromText(const char* text) {
    errno = 0;
    char* end = nullptr;
    // Negative text such as "-5" clamps to 0, and "70000" clamps to 65535.
    const long value = std::strtol(text, &end, 10);
    // Out of range: strtol gives LONG_MIN or LONG_MAX, which the clamp turns into 0 or 65535.
    return static_cast<std::uint16_t>(std::clamp<long>(value, 0, kMaxDelay));
}

MacroEvent readMacroEvent(const Json::Value& object) {
    MacroEvent event;
    event.type =
        static_cast<std::uint8_t>(json::intAt(object, "Type") & MacroEventRecord::kTypeMask);
    event.button = static_cast<std::uint8_t>(json::intAt(object, "Button") & 0xFF);
    // Only an Action of exactly "down" is a press; "Down" or a missing member is a release.
    event.down = json::stringAt(object, "Action") == kDown;
    event.delay = delayFromText(delayText(json::member(object, "Delay")).c_str());
    return event;
}

Json::Value writeMacroEvent(const MacroEvent& event) {
    Json::Value object(Json::objectValue);
    object["Type"] = event.type;
    object["Button"] = event.button;
    object["Action"] = event.down ? kDown : kUp;
    object["Delay"] = std::to_string(event.delay);
    return object;
}

MacroBlockEvent toBlockEvent(const MacroEvent& event) {
    return {event.delay, event.type, event.down, event.button};
}

}  // namespace qm::macros
