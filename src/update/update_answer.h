// The update service's answer for one row: a JSON object naming the package on offer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_table.h"

namespace qm::update {

struct UpdateOffer {
    std::string path;         // where the package is: https, or http to this machine
    std::string name;         // the package's file name: a plain base name
    std::string versionName;  // shown as "V" + it
    std::uint32_t version = 0;
    std::optional<std::int64_t> deviceId;
    std::string sha256;  // lower-case hex when the service gave one, else empty
};

enum class AnswerKind {
    Offer,    // a package is on offer
    Nothing,  // an empty body, null or {}: nothing for this row
    Invalid,  // anything else: not JSON, a member missing or of the wrong type, a refused value
};

// Reads an answer; the version in the row's radix. For Invalid, why says what was wrong.
AnswerKind ParseUpdateAnswer(std::string_view body, VersionRadix radix, UpdateOffer& offer,
                             std::string& why);

// A name that can be a file in the update folder as it is: not empty, not "." or "..", no '/',
// '\\' or control character, at most 255 bytes.
bool IsPlainFileName(std::string_view name);

// A version text in a radix: 1 to 8 digits, nothing else. False when it is not one.
bool ParseVersionText(std::string_view text, VersionRadix radix, std::uint32_t& value);

}  // namespace qm::update
