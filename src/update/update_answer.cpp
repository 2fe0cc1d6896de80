/*
 * Turns the update service's response body for one row into an UpdateOffer and classifies it as an
 * offer, nothing, or invalid with a one-line reason. ParseUpdateAnswer parses the body with
 * jsoncpp, reads the text members through textMember and converts the version with
 * ParseVersionText in the row's radix. It then validates the optional device id and digest, the
 * file name through IsPlainFileName and the address through isAllowedUrl. The offer is reset
 * first, so after Invalid it may hold partly filled values.
 */
#include "update/update_answer.h"

#include <json/json.h>

#include <memory>

#include "update/sha256.h"
#include "update/url_policy.h"

namespace qm::update {
namespace {

// Whitespace and NUL bytes count as blank, so a body of only newlines or zero padding is treated
// like an empty one; an empty view is blank too.
bool isBlank(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0')
            return false;
    }
    return true;
}

// A required text member; false (with why) when missing or not text.
bool textMember(const Json::Value& root, const char* name, std::string& value, std::string& why) {
    const Json::Value& member = root[name];
    if (!member.isString()) {
        // An absent member and a JSON null both read as missing; for example "name": 5 yields: the
        // answer's "name" is not text.
        why = std::string("the answer's \"") + name + "\" is " +
              (member.isNull() ? "missing" : "not text");
        return false;
    }
    value = member.asString();
    return true;
}

// A text from the answer as a message may show it: control bytes become '?'.
std::string printable(std::string_view text) {
    // Cut to 80 bytes so a long value cannot swamp the message; bytes below 0x20 and DEL become
    // '?', while bytes above 0x7F are kept.
    std::string shown(text.substr(0, 80));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return shown;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    // Refuses the two directory entries that would name the folder itself or its parent.
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Both separators are refused so the name cannot reach into another folder whichever
        // separator the platform uses.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool ParseVersionText(std::string_view text, VersionRadix radix, std::uint32_t& value) {
    // Eight digits keep the result within 32 bits in both radixes: "ffffffff" is 4294967295, and
    // "99999999" is far below that.
    if (text.empty() || text.size() > 8)
        return false;
    std::uint64_t result = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (radix == VersionRadix::Hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (radix == VersionRadix::Hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        // In hex, "1a" gives 1×16+10 = 26; in decimal, "1a" fails at the 'a'.
        result = result * (radix == VersionRadix::Hex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    value = static_cast<std::uint32_t>(result);
    return true;
}

AnswerKind ParseUpdateAnswer(std::string_view body, VersionRadix radix, UpdateOffer& offer,
                             std::string& why) {
    offer = UpdateOffer{};
    if (isBlank(body))
        return AnswerKind::Nothing;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Comments are tolerated in the body but discarded, and the depth cap of 100 stops deeply
    // nested input.
    builder["allowComments"] = true;
    builder["stackLimit"] = 100;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) {
        why = "the answer is not JSON";
        return AnswerKind::Invalid;
    }
    // Both null and {} mean nothing on offer, like a blank body; [] or a bare number is Invalid.
    if (root.isNull() || (root.isObject() && root.empty()))
        return AnswerKind::Nothing;
    if (!root.isObject()) {
        why = "the answer is not a JSON object";
        return AnswerKind::Invalid;
    }
    std::string versionText;
    // Short-circuiting means why names the first failing member, checked in the order path, name,
    // version.
    if (!textMember(root, "path", offer.path, why) || !textMember(root, "name", offer.name, why) ||
        !textMember(root, "version", versionText, why))
        return AnswerKind::Invalid;
    if (root.isMember("version_name") && !textMember(root, "version_name", offer.versionName, why))
        return AnswerKind::Invalid;
    if (!ParseVersionText(versionText, radix, offer.version)) {
        why = "the answer's \"version\" is not a version number";
        return AnswerKind::Invalid;
    }
    // Without a version_name, the version text is shown exactly as sent, for example "1a" for a
    // hex row.
    if (offer.versionName.empty())
        offer.versionName = versionText;
    if (root.isMember("device_id")) {
        const Json::Value& id = root["device_id"];
        if (!id.isIntegral()) {
            why = "the answer's \"device_id\" is not a whole number";
            return AnswerKind::Invalid;
        }
        // A whole number that does not fit in int64, such as a large unsigned one, is kept as -1
        // rather than refused.
        offer.deviceId = id.isInt64() ? id.asInt64() : static_cast<std::int64_t>(-1);
    }
    if (root.isMember("sha256")) {
        std::string digest;
        if (!textMember(root, "sha256", digest, why))
            return AnswerKind::Invalid;
        if (!isSha256Hex(digest)) {
            why = "the answer's \"sha256\" is not a SHA-256 digest";
            return AnswerKind::Invalid;
        }
        // Stored in lower case so it compares directly with the output of finishHex.
        offer.sha256 = lowerHex(digest);
    }
    if (!IsPlainFileName(offer.name)) {
        why = "the package name \"" + printable(offer.name) + "\" is not a plain file name";
        return AnswerKind::Invalid;
    }
    std::string urlWhy;
    if (!isAllowedUrl(offer.path, urlWhy)) {
        why = "the package's address is refused: " + urlWhy;
        return AnswerKind::Invalid;
    }
    return AnswerKind::Offer;
}

}  // namespace qm::update
