/*
 * Reads and writes line-protocol messages. parseLine rejects any '/' outside strings, then hands
 * the line to a strict jsoncpp reader kept per thread, and accepts only an object; toLine writes a
 * message with no indentation. Fields wraps a parsed message and checks each read, keeping only
 * the first failure in m_Error; after that, field() returns null, so every later read gives an
 * empty value. The envelope helpers build and inspect id/ok/error objects and take only an
 * unsigned "id" from a request. The hex helpers write bytes as lower-case text and read either
 * case back.
 */
#include "platform/json_lines.h"

#include <exception>
#include <memory>

namespace qm::jsonl {
namespace {

// Gives the value of one hex digit of either case, or -1 for any other character, which makes
// fromHex reject the pair; 'B' gives 11 and 'g' gives -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A reader keeps state while it parses, so each thread has its own.
Json::CharReader& lineReader() {
    // The reader is built on the first call in each thread and kept for that thread's life.
    // strictMode is applied first because it sets its own stackLimit, which the line after it then
    // overrides.
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        // Nesting is never needed beyond a few levels; a deep one only costs stack.
        builder["stackLimit"] = kMaxNesting;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *reader;
}

// Whether text has a '/' outside its strings: JSON has none, but jsoncpp skips a comment after
// a value even in strict mode.
bool hasComment(std::string_view text) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the character after it, so the escaped quote in "a\"/b" does not
            // end the string and its '/' is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/') {
            // Any '/' outside a string counts, even a lone one, because strict JSON has none
            // there.
            return true;
        }
    }
    return false;
}

}  // namespace

// message and why are reset first, so no path returns leftovers from an earlier line, and every
// failure leaves message null.
bool parseLine(std::string_view line, Json::Value& message, std::string& why) {
    message = Json::Value();
    why.clear();
    // This check comes before parsing, because the reader would accept a line such as {"a":1} //
    // note.
    if (hasComment(line)) {
        why = "comments are not allowed";
        return false;
    }
    bool parsed = false;
    try {
        parsed = lineReader().parse(line.data(), line.data() + line.size(), &message, &why);
    } catch (const std::exception& e) {
        // jsoncpp throws, rather than fails, when nesting passes the stack limit.
        why = e.what();
    }
    if (!parsed) {
        // A throw or a failed parse may leave a partial value, so message is reset to null.
        message = Json::Value();
        if (why.empty())
            why = "not JSON";
        // Trailing line ends and spaces are trimmed so the reason fits inside a one-line answer.
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        return false;
    }
    // A well-formed array or number line is still refused here, because only objects are messages.
    if (!message.isObject()) {
        message = Json::Value();
        why = "not a JSON object";
        return false;
    }
    return true;
}

std::string toLine(const Json::Value& message) {
    // Built once on first use. Empty indentation makes writeString emit no line breaks, and the
    // caller adds the line end.
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        return b;
    }();
    return Json::writeString(builder, message);
}

// Each byte gives its high nibble, then its low one, so 0xA5 becomes "a5" and an empty span gives
// "".
std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

bool fromHex(std::string_view text, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Both limits are checked on the length before any decoding. With maxBytes 2, "abcd" passes
    // and "abcdef" (3 bytes) fails.
    if (text.size() % 2 != 0 || text.size() / 2 > maxBytes)
        return false;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            // Cleared so that a failure never leaves a partly decoded result behind.
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

// --- Fields ----------------------------------------------------------------------------------

void Fields::fail(const char* key, const char* what) {
    // Only the first failure is kept; for key "port" the error reads "port" is missing, with the
    // quotes.
    if (m_Error.empty())
        m_Error = std::string("\"") + key + "\" " + what;
}

const Json::Value* Fields::field(const char* key, bool required) {
    // Once a read has failed, every later read gets null here and returns its empty value without
    // looking at the message.
    if (!m_Error.empty())
        return nullptr;
    const Json::Value* value = m_Message.find(key, key + std::char_traits<char>::length(key));
    if (value == nullptr && required)
        fail(key, "is missing");
    return value;
}

std::string Fields::text(const char* key, std::size_t maxLength) {
    const Json::Value* value = field(key, true);
    if (value == nullptr)
        return {};
    if (!value->isString()) {
        fail(key, "must be a string");
        return {};
    }
    std::string result = value->asString();
    // The limit counts bytes of the string, not characters.
    if (result.size() > maxLength) {
        fail(key, "is too long");
        return {};
    }
    return result;
}

std::uint32_t Fields::number(const char* key, std::uint32_t max) {
    const Json::Value* value = field(key, true);
    if (value == nullptr)
        return 0;
    // jsoncpp's isUInt also accepts a whole-valued double such as 3.0, and refuses negatives and
    // fractions. With max 100, the value 101 fails with the range in the message.
    if (!value->isUInt() || value->asUInt() > max) {
        fail(key, ("must be a whole number from 0 to " + std::to_string(max)).c_str());
        return 0;
    }
    return value->asUInt();
}

std::uint32_t Fields::number(const char* key, std::uint32_t max, std::uint32_t fallback) {
    // An absent key gives the fallback only while no read has failed. After a failure the call
    // falls through and returns 0, like every other read; a key that is present must still pass
    // the strict overload.
    if (m_Error.empty() && !m_Message.isMember(key))
        return fallback;
    return number(key, max);
}

bool Fields::flag(const char* key) {
    const Json::Value* value = field(key, true);
    if (value == nullptr)
        return false;
    if (!value->isBool()) {
        fail(key, "must be true or false");
        return false;
    }
    return value->asBool();
}

bool Fields::flag(const char* key, bool fallback) {
    // Same rule as the number overload: a present key must be a bool, and after a failure this
    // returns false, not the fallback.
    if (m_Error.empty() && !m_Message.isMember(key))
        return fallback;
    return flag(key);
}

std::vector<std::uint8_t> Fields::bytes(const char* key, std::size_t minBytes,
                                        std::size_t maxBytes) {
    const Json::Value* value = field(key, true);
    if (value == nullptr)
        return {};
    std::vector<std::uint8_t> result;
    // fromHex already checks even length, hex digits and maxBytes, so one message covers a
    // non-string, odd, non-hex or too-long value.
    if (!value->isString() || !fromHex(value->asString(), maxBytes, result)) {
        fail(key, ("must be hex of at most " + std::to_string(maxBytes) + " bytes").c_str());
        return {};
    }
    // minBytes is checked only after decoding. With minBytes 4, "abcd" decodes to 2 bytes and
    // fails here.
    if (result.size() < minBytes) {
        fail(key, ("must hold at least " + std::to_string(minBytes) + " bytes").c_str());
        return {};
    }
    return result;
}

const Json::Value& Fields::array(const char* key, std::size_t minItems, std::size_t maxItems) {
    // A shared null returned by reference on failure, so callers still hold a valid value whose
    // size() is 0.
    static const Json::Value kNull;
    const Json::Value* value = field(key, true);
    if (value == nullptr)
        return kNull;
    // With minItems 1 and maxItems 8, both [] and a nine-entry array fail, and so does an object
    // of any size.
    if (!value->isArray() || value->size() < minItems || value->size() > maxItems) {
        fail(key, ("must be an array of " + std::to_string(minItems) + " to " +
                   std::to_string(maxItems) + " entries")
                      .c_str());
        return kNull;
    }
    return *value;
}

std::string textOf(const Json::Value& message, const char* key) {
    // jsoncpp throws on a member read of anything but an object or null.
    if (!message.isObject())
        return {};
    // message is const, so operator[] inserts nothing and gives a null value for an absent key.
    const Json::Value& value = message[key];
    return value.isString() ? value.asString() : std::string();
}

// --- The envelope ------------------------------------------------------------------------------

Json::Value requestId(const Json::Value& request) {
    if (!request.isObject())
        return Json::Value();
    const Json::Value& id = request["id"];
    // Only an unsigned 32-bit id is echoed. -1, 1.5 or "7" all become null, yet the answer still
    // carries an "id" key.
    return id.isUInt() ? Json::Value(id.asUInt()) : Json::Value();
}

Json::Value okAnswer(const Json::Value& request) {
    Json::Value answer(Json::objectValue);
    answer["id"] = requestId(request);
    answer["ok"] = true;
    return answer;
}

Json::Value errorAnswer(const Json::Value& request, const char* code, std::string message) {
    Json::Value answer(Json::objectValue);
    answer["id"] = requestId(request);
    answer["ok"] = false;
    answer["error"] = code;
    answer["message"] = std::move(message);
    return answer;
}

Json::Value event(const char* name) {
    Json::Value message(Json::objectValue);
    message["event"] = name;
    return message;
}

bool succeeded(const Json::Value& answer) {
    if (!answer.isObject())
        return false;
    const Json::Value& ok = answer["ok"];
    // Only a bool true counts; "ok": 1 or "ok": "true" means failure.
    return ok.isBool() && ok.asBool();
}

}  // namespace qm::jsonl
