/*
 * Tests the line codec in qm::jsonl. parseLine must accept exactly one JSON object per line; on
 * failure it leaves the value null and gives a one-line reason, and on success it clears the
 * reason. toLine writes compact single-line JSON that parses back equal. toHex and fromHex convert
 * bytes to and from hex within a byte limit. The Fields reader checks typed values against limits
 * and keeps only its first error, after which every read returns empty. textOf gives a string
 * field or nothing.
 */
#include "platform/json_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qm::jsonl::Fields;

// Builds an object whose "a" holds depth-1 nested arrays, so the nesting counts the object too:
// nested(4) gives {"a":[[[]]]}, which is the object plus three arrays.
std::string nested(int depth) {
    return R"({"a":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(JsonLines, ReadsExactlyOneObjectPerLine) {
    struct Case {
        std::string line;
        bool ok;
    };
    // Surrounding whitespace is allowed. Comment markers inside strings are plain text. Every
    // other case fails: a non-object top level, a second value or trailing text, comments,
    // duplicate keys, a trailing comma, single quotes, an unterminated object, nesting 200 deep,
    // and a long run of brackets.
    const std::vector<Case> cases = {
        {R"({"op":"raise","id":3})", true},
        {"{}", true},
        {R"(  {"a":[1,{"b":null}]}  )", true},
        {nested(4), true},
        {"", false},
        {"[1,2]", false},
        {R"("text")", false},
        {"42", false},
        {R"({"a":1} {"b":2})", false},
        {R"({"a":1}x)", false},
        {R"({"a":1 /* note */})", false},
        {R"({"a":1 // note)", false},
        {R"({"a":[1 /* note */]})", false},
        {R"({"a/b":"/* in text */ //"})", true},
        {R"({"a":"\"/*"})", true},
        {R"({"a":1,"a":2})", false},
        {R"({"a":1,})", false},
        {R"({'a':1})", false},
        {R"({"a":1)", false},
        {nested(200), false},
        {std::string(100000, '['), false},
    };
    for (const Case& c : cases) {
        // The message starts with a stale member and why with stale text, so the checks show that
        // parseLine replaces both rather than adding to them.
        Json::Value message(Json::objectValue);
        message["left"] = "over";
        std::string why = "stale";
        const bool ok = qm::jsonl::parseLine(c.line, message, why);
        EXPECT_EQ(ok, c.ok) << c.line.substr(0, 60);
        if (ok) {
            EXPECT_TRUE(message.isObject());
            EXPECT_FALSE(message.isMember("left"));
            EXPECT_TRUE(why.empty());
        } else {
            EXPECT_TRUE(message.isNull()) << c.line.substr(0, 60);
            EXPECT_FALSE(why.empty());
            // The reason stays one line with no trailing newline, so it can be embedded in another
            // line.
            EXPECT_NE(why.back(), '\n');
        }
    }
}

TEST(JsonLines, NestingStopsAtItsLimit) {
    Json::Value message;
    std::string why;
    // Pins only the sides of the limit: one below passes and two above fails. The exact boundary
    // is left open.
    EXPECT_TRUE(qm::jsonl::parseLine(nested(qm::jsonl::kMaxNesting - 1), message, why)) << why;
    EXPECT_FALSE(qm::jsonl::parseLine(nested(qm::jsonl::kMaxNesting + 2), message, why));
}

TEST(JsonLines, WritesOneLineThatReadsBack) {
    Json::Value message(Json::objectValue);
    message["op"] = "run";
    message["text"] = "two\nlines \"quoted\"";
    message["list"].append(1);
    message["list"].append(Json::Value(Json::objectValue));
    const std::string line = qm::jsonl::toLine(message);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The only space is the one inside the text value, so toLine puts no spaces after colons or
    // commas.
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 1);  // no indentation: the text's space
    Json::Value back;
    std::string why;
    ASSERT_TRUE(qm::jsonl::parseLine(line, back, why)) << why;
    EXPECT_EQ(back, message);
}

TEST(JsonLines, Hex) {
    const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(qm::jsonl::toHex(bytes), "000fa5ff");
    EXPECT_EQ(qm::jsonl::toHex({}), "");

    struct Case {
        std::string text;
        std::size_t max;
        bool ok;
        std::vector<std::uint8_t> bytes;
    };
    // max is a byte limit: "000fa5ff" is 4 bytes, so it fails with max 3. Uppercase is accepted.
    // Odd length, non-hex digits, a space and a minus sign are rejected.
    const std::vector<Case> cases = {
        {"000fa5ff", 4, true, bytes}, {"000FA5FF", 4, true, bytes}, {"", 0, true, {}},
        {"000fa5ff", 3, false, {}},   {"0", 4, false, {}},          {"0g", 4, false, {}},
        {"0 ", 4, false, {}},         {"00-1", 4, false, {}},
    };
    for (const Case& c : cases) {
        // out starts non-empty, so each case shows that success replaces it and failure leaves it
        // empty.
        std::vector<std::uint8_t> out = {1, 2, 3};
        EXPECT_EQ(qm::jsonl::fromHex(c.text, c.max, out), c.ok) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

// Records a test failure if the line is rejected, and returns the null value in that case.
Json::Value parsed(const std::string& line) {
    Json::Value message;
    std::string why;
    EXPECT_TRUE(qm::jsonl::parseLine(line, message, why)) << why;
    return message;
}

// The limits given are inclusive: "kbd" passes a length limit of 3, and 7 passes a maximum of 7. A
// third number argument is the value returned when the field is absent.
TEST(JsonLines, FieldsReadTypedValues) {
    const Json::Value message =
        parsed(R"({"name":"kbd","n":7,"on":true,"data":"0102","list":[1,2]})");
    Fields fields(message);
    EXPECT_EQ(fields.text("name", 3), "kbd");
    EXPECT_EQ(fields.number("n", 7), 7u);
    EXPECT_EQ(fields.number("absent", 9, 5), 5u);
    EXPECT_TRUE(fields.flag("on"));
    EXPECT_FALSE(fields.flag("absent", false));
    EXPECT_EQ(fields.bytes("data", 2, 2), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(fields.array("list", 1, 2).size(), 2u);
    EXPECT_TRUE(fields.ok()) << fields.error();
}

TEST(JsonLines, FieldsKeepTheFirstFailure) {
    const Json::Value message =
        parsed(R"({"name":"keyboard","n":-1,"big":8,"on":1,"data":"010","list":{}})");
    struct Case {
        const char* what;
        std::string error;
        bool (*read)(Fields&);
    };
    const std::vector<Case> cases = {
        {"missing", R"("x" is missing)", [](Fields& f) { return !f.text("x", 8).empty(); }},
        {"too long", R"("name" is too long)", [](Fields& f) { return !f.text("name", 3).empty(); }},
        {"not a string", R"("n" must be a string)",
         [](Fields& f) { return !f.text("n", 9).empty(); }},
        {"negative", R"("n" must be a whole number from 0 to 9)",
         [](Fields& f) { return f.number("n", 9) != 0; }},
        {"above max", R"("big" must be a whole number from 0 to 7)",
         [](Fields& f) { return f.number("big", 7, 1) != 0; }},
        {"not a flag", R"("on" must be true or false)", [](Fields& f) { return f.flag("on"); }},
        {"odd hex", R"("data" must be hex of at most 4 bytes)",
         [](Fields& f) { return !f.bytes("data", 0, 4).empty(); }},
        {"not an array", R"("list" must be an array of 0 to 4 entries)",
         [](Fields& f) { return !f.array("list", 0, 4).isNull(); }},
    };
    for (const Case& c : cases) {
        // A fresh Fields for each case makes the case's own failure the first error.
        Fields fields(message);
        EXPECT_FALSE(c.read(fields)) << c.what;
        EXPECT_EQ(fields.error(), c.error) << c.what;
        // Every read after a failure is empty and keeps the first error.
        EXPECT_EQ(fields.number("big", 9), 0u) << c.what;
        EXPECT_EQ(fields.number("absent", 9, 4), 0u) << c.what;
        EXPECT_TRUE(fields.text("name", 99).empty()) << c.what;
        EXPECT_EQ(fields.error(), c.error) << c.what;
        EXPECT_FALSE(fields.ok());
    }
}

// textOf gives empty text for a non-string member, a missing member, or a value that is not an
// object.
TEST(JsonLines, TextOfAnything) {
    EXPECT_EQ(qm::jsonl::textOf(parsed(R"({"m":"hi"})"), "m"), "hi");
    EXPECT_EQ(qm::jsonl::textOf(parsed(R"({"m":1})"), "m"), "");
    EXPECT_EQ(qm::jsonl::textOf(parsed("{}"), "m"), "");
    EXPECT_EQ(qm::jsonl::textOf(Json::Value(), "m"), "");
    EXPECT_EQ(qm::jsonl::textOf(Json::Value(5), "m"), "");
    EXPECT_EQ(qm::jsonl::textOf(Json::Value(Json::arrayValue), "m"), "");
}

}  // namespace
