/*
 * Reads and writes recoil patterns in their JSON event files and turns patterns into the events
 * sent to the mouse. Each shot occupies kEventsPerShot consecutive entries of "Events", with shot
 * b starting at b x kEventsPerShot. Reading looks only at a shot's X and Y move events; writing
 * replaces all of a shot's events with encodeShot's output. recoilBlock encodes each pattern's
 * shots in order and passes the resulting event lists to encodeShootBlock.
 */
#include "mouse/recoil_pattern.h"

#include "macros/macro_event.h"
#include "profile/json_access.h"
#include "profile/json_file.h"

namespace qm::mouse {
namespace {

constexpr const char* kEvents = "Events";

Json::Value eventObject(const MacroBlockEvent& event) {
    Json::Value object(Json::objectValue);
    // Every event is written with exactly these four members, so any extra members a shot's events
    // held in the file are dropped when that shot is rewritten.
    object["Action"] = event.down ? "down" : "up";
    object["Button"] = event.button;
    object["Delay"] = event.delay;
    object["Type"] = event.type;
    return object;
}

Shot shotAt(const Json::Value& events, std::size_t b) {
    const auto at = static_cast<Json::ArrayIndex>(b * kEventsPerShot);
    const Json::Value& x = json::element(events, at + ShotEvent::kMoveX);
    const Json::Value& y = json::element(events, at + ShotEvent::kMoveY);
    // A shot whose X or Y entry is missing or not an object reads as a default Shot instead of
    // failing the whole pattern.
    if (!x.isObject() || !y.isObject())
        return {};
    const macros::MacroEvent moveX = macros::readMacroEvent(x);
    const macros::MacroEvent moveY = macros::readMacroEvent(y);
    // Only the Y move's delay becomes the shot's pause; the X move's delay and the shot's other
    // events are not read.
    return {moveX.down, moveX.button, moveY.down, moveY.button, moveY.delay};
}

void putShot(Json::Value& events, std::size_t b, const Shot& shot) {
    const ShotEvents encoded = encodeShot(shot);
    for (std::size_t e = 0; e < kEventsPerShot; ++e)
        events[static_cast<Json::ArrayIndex>(b * kEventsPerShot + e)] = eventObject(encoded[e]);
}

}  // namespace

RecoilPattern readRecoilPattern(const Json::Value& document) {
    RecoilPattern pattern{};
    const Json::Value& events = json::member(document, kEvents);
    for (std::size_t b = 0; b < kShotsPerPattern; ++b)
        pattern[b] = shotAt(events, b);
    return pattern;
}

void writeRecoilShot(Json::Value& document, std::size_t b, const Shot& shot) {
    if (b >= kShotsPerPattern)
        return;
    Json::Value& events = json::ensureArray(json::ensureObject(document)[kEvents]);
    // Shots before b that the file lacks are filled in, so that b's events sit where they belong.
    for (std::size_t missing = events.size() / kEventsPerShot; missing < b; ++missing)
        putShot(events, missing, {});
    putShot(events, b, shot);
}

Json::Value neutralRecoilDocument() {
    Json::Value document(Json::objectValue);
    Json::Value& events = document[kEvents] = Json::Value(Json::arrayValue);
    for (std::size_t b = 0; b < kShotsPerPattern; ++b)
        putShot(events, b, {});
    return document;
}

std::optional<RecoilPattern> parseRecoilImport(std::string_view text) {
    Json::Value document;
    if (!parseJsonText(text, document) || !document.isObject())
        return std::nullopt;
    const Json::Value& events = json::member(document, kEvents);
    // The count is checked here and each entry's type below, so a short or malformed file is
    // refused instead of being padded with neutral shots, as readRecoilPattern would do.
    if (!events.isArray() || events.size() != kEventsPerPattern)
        return std::nullopt;
    for (const Json::Value& event : events) {
        if (!event.isObject())
            return std::nullopt;
    }
    return readRecoilPattern(document);
}

MacroBlockMacro recoilEvents(const RecoilPattern& pattern) {
    MacroBlockMacro events;
    events.reserve(kEventsPerPattern);
    for (const Shot& shot : pattern) {
        const ShotEvents encoded = encodeShot(shot);
        events.insert(events.end(), encoded.begin(), encoded.end());
    }
    return events;
}

std::optional<std::vector<std::uint8_t>> recoilBlock(
    std::span<const RecoilPattern, kRecoilPatternCount> patterns) {
    std::vector<MacroBlockMacro> records;
    for (const RecoilPattern& pattern : patterns)
        records.push_back(recoilEvents(pattern));
    // An empty result from encodeShootBlock is passed through unchanged.
    return encodeShootBlock(records);
}

}  // namespace qm::mouse
