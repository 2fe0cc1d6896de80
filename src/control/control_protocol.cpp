/*
 * Encodes and decodes every message of the control protocol as jsoncpp values: requests in both
 * directions, and the answers and events the server sends back. Request names map to RequestKind
 * through one table, which both encodeRequest and decodeRequest search, so the two use the same
 * names. Each decoder resets its output first and checks every member against the limits of the
 * header. On failure it leaves a reason in why and its output empty or default. Answer encoders
 * start from okAnswer of the request and copy in the members of a state encoder, so those members
 * can also be built outside an answer.
 */
#include "control/control_protocol.h"

#include <algorithm>

#include "platform/ascii_text.h"
#include "platform/json_lines.h"
#include "platform/paths.h"

namespace qm::control {
namespace {

struct OpName {
    const char* name;
    RequestKind kind;
};
// Holds one entry for each RequestKind enumerator, so the lookup by kind in encodeRequest always
// finds one. Names are compared exactly, so "Raise" is an unknown op.
constexpr OpName kOps[] = {
    {op::kRaise, RequestKind::Raise},
    {op::kHostLighting, RequestKind::HostLighting},
    {op::kGameEvent, RequestKind::GameEvent},
    {op::kDeviceReport, RequestKind::DeviceReport},
    {op::kSubscribe, RequestKind::Subscribe},
    {op::kLanguage, RequestKind::Language},
    {op::kRun, RequestKind::Run},
};

// A command's exit status is that of a process.
constexpr int kMaxStatus = 255;

// The string members of a command request; false with why.
bool decodeCommand(const Json::Value& message, CommandRequest& command, std::string& why) {
    // A missing "args" reads as null and fails isArray, as does an object. An empty list is
    // refused too, so a decoded command always has a first argument.
    const Json::Value& args = message["args"];
    if (!args.isArray() || args.empty() || args.size() > kMaxCommandArgs) {
        why = "\"args\" must be a list of 1 to " + std::to_string(kMaxCommandArgs) + " strings";
        return false;
    }
    // Each argument is checked for type and size before it is appended, and a number or null
    // anywhere in the list fails the whole list.
    for (const Json::Value& arg : args) {
        if (!arg.isString() || arg.asString().size() > kMaxCommandArg) {
            why = "each of \"args\" must be a string of at most " + std::to_string(kMaxCommandArg) +
                  " bytes";
            return false;
        }
        command.args.push_back(arg.asString());
    }
    return true;
}

// Keeps at most the first kMaxCommandOutput bytes (256 KiB) of text, the same bound
// decodeCommandResult checks, so a cut stream passes that check.
std::string cut(const std::string& text) {
    return text.size() > kMaxCommandOutput ? text.substr(0, kMaxCommandOutput) : text;
}

// The longest op name accepted, and also the bound on a game event's name.
constexpr std::size_t kMaxOpName = 32;

// A table value that must be a 32-bit integer.
bool readInt(const Json::Value& value, std::int32_t& out) {
    // Only values jsoncpp counts as int pass; a string such as "3" or a missing member does not.
    if (!value.isInt())
        return false;
    out = value.asInt();
    return true;
}

// "en_US" -> "en".
std::string_view languageOf(std::string_view name) {
    // With neither separator, find gives npos and the whole name is kept: "en" -> "en", "pt-BR" ->
    // "pt".
    return name.substr(0, name.find_first_of("_-"));
}

}  // namespace

std::string defaultSocketPath() {
    return runtimeDir() + "/quillmark/control";
}

bool isGameEventName(std::string_view name) {
    // Exact, case-sensitive comparison, so "game_start" is not a game event name.
    return std::find(kGameEventNames.begin(), kGameEventNames.end(), name) != kGameEventNames.end();
}

std::vector<DeviceReportRow> deviceReportRows(std::span<const DeviceOptionRow> options) {
    // Copies the three identifying columns of each option row and keeps their order.
    std::vector<DeviceReportRow> rows;
    rows.reserve(options.size());
    for (const DeviceOptionRow& option : options)
        rows.push_back({option.VendorId, option.ProductId, option.Kind});
    return rows;
}

int matchLanguage(std::span<const std::string> names, std::string_view wanted) {
    // An empty wanted never matches, not even an empty name.
    if (wanted.empty())
        return -1;
    // The first pass compares whole names, ignoring ASCII case, so "EN_us" finds "en_US".
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equalsIgnoringAsciiCase(names[i], wanted))
            return static_cast<int>(i);
    }
    // A wanted name with a territory gets no fallback: with names {"en_US"}, "en_GB" returns -1.
    if (languageOf(wanted).size() != wanted.size())
        return -1;
    // The second pass handles a bare language, and the first name whose language part matches
    // wins: {"de_DE", "en_US", "en_GB"} with "EN" gives 1.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (equalsIgnoringAsciiCase(languageOf(names[i]), wanted))
            return static_cast<int>(i);
    }
    return -1;
}

// --- Requests ---------------------------------------------------------------------------------

Json::Value encodeRequest(const Request& request) {
    // Every RequestKind has an entry in kOps, so this search finds one.
    const auto entry = std::find_if(std::begin(kOps), std::end(kOps),
                                    [&](const OpName& o) { return o.kind == request.kind; });
    Json::Value message(Json::objectValue);
    message["op"] = entry->name;
    // Only the members of the request's own kind are written; Raise, DeviceReport and Subscribe
    // carry "op" alone.
    if (request.kind == RequestKind::HostLighting)
        message["on"] = request.on;
    if (request.kind == RequestKind::GameEvent) {
        message["name"] = request.game.name;
        message["wparam"] = request.game.wparam;
        message["lparam"] = request.game.lparam;
    }
    if (request.kind == RequestKind::Language) {
        // With neither member set, the message asks for the list; with both set, decodeRequest
        // refuses it.
        if (request.language.index)
            message["index"] = *request.language.index;
        if (request.language.name)
            message["name"] = *request.language.name;
    }
    if (request.kind == RequestKind::Run) {
        Json::Value& args = message["args"] = Json::Value(Json::arrayValue);
        for (const std::string& arg : request.command.args)
            args.append(arg);
        message["json"] = request.command.json;
        message["backend"] = request.command.backend;
    }
    return message;
}

bool decodeRequest(const Json::Value& message, Request& request, const char*& code,
                   std::string& why) {
    // Reset first, so no member of an earlier request survives a failure or a change of kind.
    request = Request();
    // Every failure below reports malformed, except an unknown op.
    code = error::kMalformed;
    jsonl::Fields fields(message);
    // The op is read through fields, whose ok() and error() report a failed read. It is checked at
    // once because the op decides what is read next.
    const std::string name = fields.text("op", kMaxOpName);
    if (!fields.ok()) {
        why = fields.error();
        return false;
    }
    const auto entry = std::find_if(std::begin(kOps), std::end(kOps),
                                    [&](const OpName& o) { return name == o.name; });
    // A missing or non-text op has already failed above; here only an unrecognized name gets its
    // own code.
    if (entry == std::end(kOps)) {
        code = error::kUnknownOp;
        why = "unknown request \"" + name + "\"";
        return false;
    }
    request.kind = entry->kind;
    if (request.kind == RequestKind::HostLighting)
        request.on = fields.flag("on");
    if (request.kind == RequestKind::GameEvent) {
        request.game.name = fields.text("name", kMaxOpName);
        // The maxima passed to number limit wparam to 0..2 and lparam to 0..255.
        request.game.wparam = fields.number("wparam", kMaxGameWparam);
        request.game.lparam = fields.number("lparam", kMaxGameMode);
        // The name is tested only after the fields read cleanly, so a bad field reports its own
        // error first.
        if (fields.ok() && !isGameEventName(request.game.name)) {
            why = "\"name\" must be Game_Start, Game_End, Game_Kill or Game_Death";
            return false;
        }
    }
    if (request.kind == RequestKind::Language) {
        // Presence alone picks the form; the value itself is read and checked through fields
        // afterwards.
        const bool byIndex = message.isMember("index");
        const bool byName = message.isMember("name");
        if (byIndex && byName) {
            why = "a language is chosen by \"index\" or by \"name\", not both";
            return false;
        }
        // The index is limited to kMaxLanguages - 1 (63). Whether the app has that many languages
        // is decided by the server.
        if (byIndex)
            request.language.index = fields.number("index", kMaxLanguages - 1);
        if (byName) {
            request.language.name = fields.text("name", kMaxLanguageName);
            // The name is tested only after a clean read, so a wrong type reports the field's own
            // error.
            if (fields.ok() && request.language.name->empty()) {
                why = "\"name\" must not be empty";
                return false;
            }
        }
    }
    // json and backend are read first; the args list is decoded only if both read cleanly.
    if (request.kind == RequestKind::Run) {
        request.command.json = fields.flag("json");
        request.command.backend = fields.text("backend", kMaxBackendName);
        if (fields.ok() && !decodeCommand(message, request.command, why))
            return false;
    }
    // Catches a failed read of any kind's members that no earlier check returned on.
    if (!fields.ok()) {
        why = fields.error();
        return false;
    }
    return true;
}

// --- Answers and events -------------------------------------------------------------------------

Json::Value hostLightingAnswer(const Json::Value& request, bool on) {
    Json::Value answer = okAnswer(request);
    answer["on"] = on;
    return answer;
}

Json::Value encodeDeviceReport(std::span<const DeviceReportRow> rows) {
    Json::Value report(Json::objectValue);
    // The header constants come first; decodeDeviceReport refuses a report whose four values
    // differ.
    Json::Value& header = report["header"] = Json::Value(Json::arrayValue);
    for (std::int32_t value : kDeviceReportHeader)
        header.append(value);
    // count repeats the number of rows, and the decoder requires it to equal the list's length.
    report["count"] = static_cast<Json::UInt>(rows.size());
    Json::Value& list = report["rows"] = Json::Value(Json::arrayValue);
    for (const DeviceReportRow& row : rows) {
        Json::Value item(Json::objectValue);
        item["vendorId"] = row.vendorId;
        item["productId"] = row.productId;
        item["kind"] = row.kind;
        list.append(item);
    }
    return report;
}

Json::Value deviceReportAnswer(const Json::Value& request, std::span<const DeviceReportRow> rows) {
    Json::Value answer = okAnswer(request);
    const Json::Value report = encodeDeviceReport(rows);
    // Copies each top-level member of the report (header, count, rows) into the answer, beside its
    // id and ok.
    for (const std::string& key : report.getMemberNames())
        answer[key] = report[key];
    return answer;
}

bool decodeDeviceReport(const Json::Value& answer, std::vector<DeviceReportRow>& rows,
                        std::string& why) {
    // Cleared here and again on a bad row, so on failure the caller never sees partial rows.
    rows.clear();
    const Json::Value& header = answer["header"];
    bool headerOk = header.isArray() && header.size() == kDeviceReportHeader.size();
    // Stops at the first mismatch: [2, 3, 1, 2] fails at index 2, and a header of three values
    // fails before the loop.
    for (Json::ArrayIndex i = 0; headerOk && i < header.size(); ++i) {
        std::int32_t value = 0;
        headerOk = readInt(header[i], value) && value == kDeviceReportHeader[i];
    }
    if (!headerOk) {
        why = "the device report does not start with 2, 3, 0, 2";
        return false;
    }
    const Json::Value& count = answer["count"];
    const Json::Value& list = answer["rows"];
    // More than kMaxReportRows (64) rows are refused before any row is read; a count of 3 with two
    // rows fails here.
    if (!list.isArray() || list.size() > kMaxReportRows || !count.isUInt() ||
        count.asUInt() != list.size()) {
        why = "the device report's rows do not match its count";
        return false;
    }
    for (const Json::Value& item : list) {
        DeviceReportRow row;
        // Each row must be an object with all three members as ints; a missing member reads as
        // null and fails readInt.
        if (!item.isObject() || !readInt(item["vendorId"], row.vendorId) ||
            !readInt(item["productId"], row.productId) || !readInt(item["kind"], row.kind)) {
            rows.clear();
            why = "a device report row is malformed";
            return false;
        }
        rows.push_back(row);
    }
    return true;
}

Json::Value encodeLanguageState(const LanguageState& state) {
    Json::Value members(Json::objectValue);
    members["current"] = state.current;
    Json::Value& list = members["languages"] = Json::Value(Json::arrayValue);
    // Each name is written with its position as its index, which decodeLanguageState requires to
    // match.
    for (std::size_t i = 0; i < state.names.size(); ++i) {
        Json::Value item(Json::objectValue);
        item["index"] = static_cast<Json::UInt>(i);
        item["name"] = state.names[i];
        list.append(item);
    }
    return members;
}

Json::Value languageAnswer(const Json::Value& request, const LanguageState& state) {
    Json::Value answer = okAnswer(request);
    const Json::Value members = encodeLanguageState(state);
    for (const std::string& key : members.getMemberNames())
        answer[key] = members[key];
    return answer;
}

bool decodeLanguageState(const Json::Value& answer, LanguageState& state, std::string& why) {
    // Reset first, so a failure leaves the default: no names and current -1.
    state = LanguageState();
    if (!answer.isObject()) {
        why = "the language list is malformed";
        return false;
    }
    const Json::Value& list = answer["languages"];
    if (!list.isArray() || list.size() > kMaxLanguages) {
        why = "the language list is malformed";
        return false;
    }
    std::vector<std::string> names;
    // Item i must carry index i, so [{"index": 0}, {"index": 2}] fails at the second item. Each
    // name must be 1 to 64 bytes.
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& item = list[i];
        if (!item.isObject() || !item["index"].isUInt() || item["index"].asUInt() != i ||
            !item["name"].isString() || item["name"].asString().empty() ||
            item["name"].asString().size() > kMaxLanguageName) {
            why = "a language of the list is malformed";
            return false;
        }
        names.push_back(item["name"].asString());
    }
    // current is checked after the list because its range depends on it: with three names, -1 to 2
    // pass; with none, only -1 passes.
    std::int32_t current = -1;
    if (!readInt(answer["current"], current) || current < -1 ||
        current >= static_cast<std::int32_t>(names.size())) {
        why = "the current language is not one of the list";
        return false;
    }
    // Assigned only once every check has passed.
    state.names = std::move(names);
    state.current = current;
    return true;
}

Json::Value commandAnswer(const Json::Value& request, const CommandResult& result) {
    Json::Value answer = okAnswer(request);
    // Both streams are cut, but the status is sent as given; the decoder refuses one outside 0 to
    // 255.
    answer["stdout"] = cut(result.out);
    answer["stderr"] = cut(result.err);
    answer["status"] = result.status;
    return answer;
}

bool decodeCommandResult(const Json::Value& answer, CommandResult& result, std::string& why) {
    result = CommandResult();
    // A missing member reads as null and fails its type test, so stdout, stderr and status are all
    // required.
    if (!answer.isObject() || !answer["stdout"].isString() || !answer["stderr"].isString() ||
        !answer["status"].isInt() || answer["status"].asInt() < 0 ||
        answer["status"].asInt() > kMaxStatus ||
        answer["stdout"].asString().size() > kMaxCommandOutput ||
        answer["stderr"].asString().size() > kMaxCommandOutput) {
        why = "the app's answer to the command is malformed";
        return false;
    }
    result.out = answer["stdout"].asString();
    result.err = answer["stderr"].asString();
    result.status = answer["status"].asInt();
    return true;
}

Json::Value hostLightingEvent(bool on) {
    Json::Value message = event(ev::kHostLightingChanged);
    message["on"] = on;
    return message;
}

// Reads the same "on" member from an event or from an answer. A non-object, or a missing or
// non-boolean "on", gives nullopt.
std::optional<bool> hostLightingOf(const Json::Value& message) {
    if (!message.isObject())
        return std::nullopt;
    const Json::Value& on = message["on"];
    if (!on.isBool())
        return std::nullopt;
    return on.asBool();
}

}  // namespace qm::control
