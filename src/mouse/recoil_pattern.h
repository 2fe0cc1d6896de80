// A recoil pattern: the 30 shots of one gun, as its file holds them. The file ("ShootData_" n
// ".Shoot") is a macro-style event file, {"Events": [...]}, six events a shot with "Delay" as a
// number; only each shot's X and Y moves carry what the page edits.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/shoot_block.h"

namespace qm::mouse {

using RecoilPattern = std::array<Shot, kShotsPerPattern>;
inline constexpr std::size_t kRecoilPatternCount = kShootPatternCount;

// The shots of a pattern file's document. A shot whose moves the file lacks is neutral: no
// correction, no pause. Values are read as the mouse receives them (low 8 bits of a correction,
// a pause within 0-65535).
RecoilPattern readRecoilPattern(const Json::Value& document);

// Writes shot b's six events into the document's "Events", keeping every other member and event;
// shots missing before b are written as neutral ones. b past the last shot changes nothing.
void writeRecoilShot(Json::Value& document, std::size_t b, const Shot& shot);

// A pattern file of 30 neutral shots.
Json::Value neutralRecoilDocument();

// An imported file's text: an object whose "Events" is an array of exactly 180 event objects
// (anything else is refused), read as readRecoilPattern does.
std::optional<RecoilPattern> parseRecoilImport(std::string_view text);

// The events the mouse receives for a pattern, six a shot.
MacroBlockMacro recoilEvents(const RecoilPattern& pattern);
// The block of the four patterns (command 0x17).
std::optional<std::vector<std::uint8_t>> recoilBlock(
    std::span<const RecoilPattern, kRecoilPatternCount> patterns);

}  // namespace qm::mouse
