// The control socket's lines from any program of the user: each line read as the app's server
// reads a request and as a client reads an answer or event. A request that decodes encodes back
// to one that decodes the same; answers that decode encode back to the same values; nothing
// throws or reads outside what the line holds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/control_protocol.h"
#include "fuzz_support.h"

namespace {

using namespace qm::control;
using qm::fuzz::check;

void asRequest(const Json::Value& message) {
    Request request;
    const char* code = nullptr;
    std::string why;
    if (!decodeRequest(message, request, code, why)) {
        check(code != nullptr && !why.empty());
        (void)qm::jsonl::toLine(errorAnswer(message, code, why));
        return;
    }
    // What the client library sends for it reads back as the same request (text that is not
    // UTF-8 goes out with U+FFFD in its place, so once sent it stays as it is).
    const std::string line = qm::jsonl::toLine(encodeRequest(request));
    Json::Value again;
    check(qm::jsonl::parseLine(line, again, why));
    Request decoded;
    // A name of 64 bytes may grow past the limit once its stray bytes are U+FFFD.
    if (!decodeRequest(again, decoded, code, why)) {
        check(request.language.name.has_value() &&
              qm::fuzz::asWritten(*request.language.name).asString().size() > kMaxLanguageName);
        return;
    }
    check(qm::jsonl::toLine(encodeRequest(decoded)) == line);
    if (request.kind == RequestKind::Language && request.language.name) {
        const std::vector<std::string> names = {"zh_CN", "en_US", "EN_gb", "de"};
        const int match = matchLanguage(names, *request.language.name);
        check(match >= -1 && match < static_cast<int>(names.size()));
    }
}

void asAnswer(const Json::Value& message) {
    (void)succeeded(message);
    (void)hostLightingOf(message);
    (void)qm::jsonl::requestId(message);
    std::string why;
    std::vector<DeviceReportRow> rows;
    if (decodeDeviceReport(message, rows, why)) {
        check(rows.size() <= kMaxReportRows);
        std::vector<DeviceReportRow> again;
        check(decodeDeviceReport(encodeDeviceReport(rows), again, why) && again == rows);
    }
    LanguageState state;
    if (decodeLanguageState(message, state, why)) {
        check(state.names.size() <= kMaxLanguages);
        check(state.current >= -1 && state.current < static_cast<int>(state.names.size()));
        LanguageState again;
        check(decodeLanguageState(encodeLanguageState(state), again, why) && again == state);
        for (const std::string& name : state.names)
            check(matchLanguage(state.names, name) >= 0);
    }
    CommandResult result;
    if (decodeCommandResult(message, result, why)) {
        check(result.status >= 0 && result.status <= 255);
        CommandResult again;
        check(decodeCommandResult(commandAnswer(message, result), again, why));
        if (result.out.size() <= kMaxCommandOutput && result.err.size() <= kMaxCommandOutput)
            check(again == result);
    }
}

}  // namespace

// Input: lines of a control connection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = qm::fuzz::asText(data, size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kMaxLine)
            continue;
        Json::Value message;
        std::string why;
        if (!qm::jsonl::parseLine(line, message, why)) {
            check(!why.empty());
            continue;
        }
        check(message.isObject());
        asRequest(message);
        asAnswer(message);
    }
    return 0;
}
