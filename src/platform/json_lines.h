// JSON lines: one JSON object per line over a socket. Writing a line, reading one strictly, and
// reading a message's fields with type and range checks. The line protocols (the virtual bus, the
// app's control socket) build their names, limits and answers on top of this.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::jsonl {

// How deep a line may nest objects and arrays.
inline constexpr unsigned kMaxNesting = 16;

// Parses one line into message. False, with why, unless it is exactly one JSON object: strict
// JSON, no comments, no trailing text, no repeated keys, nesting at most kMaxNesting deep.
bool parseLine(std::string_view line, Json::Value& message, std::string& why);
// The message as one line, without the line end.
std::string toLine(const Json::Value& message);

// Lower-case hex, two digits per byte.
std::string toHex(std::span<const std::uint8_t> bytes);
// False for an odd length, a non-hex digit (either case is read) or more than maxBytes bytes.
bool fromHex(std::string_view text, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// Reads the fields of a message with type and range checks. The first failure is kept (naming
// the field) and every read after it returns an empty value, so a handler reads all its fields
// and then checks ok() once.
class Fields {
public:
    explicit Fields(const Json::Value& message) : m_Message(message) {}

    std::string text(const char* key, std::size_t maxLength);
    std::uint32_t number(const char* key, std::uint32_t max);
    // A number that may be absent (then fallback).
    std::uint32_t number(const char* key, std::uint32_t max, std::uint32_t fallback);
    bool flag(const char* key);
    bool flag(const char* key, bool fallback);
    // Hex bytes, between minBytes and maxBytes of them.
    std::vector<std::uint8_t> bytes(const char* key, std::size_t minBytes, std::size_t maxBytes);
    // An array of minItems to maxItems entries (null when the read failed).
    const Json::Value& array(const char* key, std::size_t minItems, std::size_t maxItems);

    bool ok() const { return m_Error.empty(); }
    const std::string& error() const { return m_Error; }

private:
    const Json::Value* field(const char* key, bool required);
    void fail(const char* key, const char* what);

    const Json::Value& m_Message;
    std::string m_Error;
};

// Reading what the other end sent, which may hold anything: a string field ("" when message is
// no object, or the field is absent or no string).
std::string textOf(const Json::Value& message, const char* key);

// The envelope both line protocols use for requests, answers and events.
// A request's "id" when it has a valid one (a number 0..4294967295), else null.
Json::Value requestId(const Json::Value& request);
// {"id": <the request's>, "ok": true}
Json::Value okAnswer(const Json::Value& request);
// {"id": <the request's>, "ok": false, "error": code, "message": message}
Json::Value errorAnswer(const Json::Value& request, const char* code, std::string message);
// {"event": name}
Json::Value event(const char* name);
// Whether an answer, which may hold anything, has "ok": true.
bool succeeded(const Json::Value& answer);

}  // namespace qm::jsonl
