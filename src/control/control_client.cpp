/*
 * Implements the control socket client. Each typed request starts from requestOf and is sent by
 * call, which tags it with a per-connection id and reads lines until its answer, holding event
 * lines on the way. callOk adds the check that the app accepted the request. nextHostLighting
 * drains held events before reading the socket. A send, receive or parse failure closes the
 * socket, so later calls report "not connected" until connect runs again.
 */
#include "control/control_client.h"

#include <cstdlib>
#include <utility>

#include "platform/json_lines.h"

namespace qm::control {
namespace {

// Events kept while a call waits for its answer; older ones are dropped.
constexpr std::size_t kMaxHeldEvents = 64;

// Only the kind is set; each caller fills the field its kind uses.
Request requestOf(RequestKind kind) {
    Request request;
    request.kind = kind;
    return request;
}

}  // namespace

std::string socketPathFromEnvironment() {
    if (const char* path = std::getenv("QUILLMARK_CONTROL"); path != nullptr && *path != '\0')
        return path;
    return defaultSocketPath();
}

int ControlClient::connect(const std::string& path) {
    // Held events belong to the earlier connection, so they are dropped here.
    m_Events.clear();
    return net::LineSocket::connect(path, kMaxAnswerLine, m_Socket);
}

bool ControlClient::call(Json::Value request, Json::Value& answer, std::string& why,
                         int timeoutMs) {
    // Reset first, so a failed call leaves answer null.
    answer = Json::Value();
    if (!m_Socket) {
        why = "not connected to the app";
        return false;
    }
    // Ids keep counting across reconnects; connect does not reset m_NextId.
    const std::uint32_t id = m_NextId++;
    request["id"] = id;
    // One deadline covers the send and every read, so incoming events do not extend the wait
    // beyond timeoutMs.
    const net::Deadline deadline = net::deadlineAfter(timeoutMs);
    if (m_Socket->send(jsonl::toLine(request), deadline, nullptr) != net::NetStatus::Ok) {
        why = "the app closed the connection";
        close();
        return false;
    }
    for (;;) {
        net::Line line;
        const net::NetStatus status = m_Socket->receiveLine(line, deadline, nullptr);
        if (status != net::NetStatus::Ok) {
            why = status == net::NetStatus::Timeout ? "the app did not answer in time"
                                                    : "the app closed the connection";
            close();
            return false;
        }
        Json::Value message;
        // A line longer than the socket's limit is treated like unparsable JSON and closes the
        // connection.
        if (line.tooLong || !jsonl::parseLine(line.text, message, why)) {
            why = "the app answered with something unreadable";
            close();
            return false;
        }
        if (message.isMember("event")) {
            // Capped: with 64 events held, the 65th evicts the oldest.
            if (m_Events.size() >= kMaxHeldEvents)
                m_Events.erase(m_Events.begin());
            m_Events.push_back(std::move(message));
            continue;
        }
        const Json::Value& answerId = message["id"];
        // An answer without an id is the server refusing the connection itself.
        if (answerId.isNull() || (answerId.isUInt() && answerId.asUInt() == id)) {
            answer = std::move(message);
            return true;
        }
    }
}

bool ControlClient::callOk(const Request& request, Json::Value& answer, std::string& why) {
    if (!call(encodeRequest(request), answer, why))
        return false;
    if (!succeeded(answer)) {
        // The app's own message becomes why, with a generic fallback.
        why = jsonl::textOf(answer, "message");
        if (why.empty())
            why = "the app refused the request";
        return false;
    }
    return true;
}

bool ControlClient::raise(std::string& why) {
    Json::Value answer;
    return callOk(requestOf(RequestKind::Raise), answer, why);
}

bool ControlClient::setHostLighting(bool on, bool& state, std::string& why) {
    Request request = requestOf(RequestKind::HostLighting);
    request.on = on;
    Json::Value answer;
    if (!callOk(request, answer, why))
        return false;
    // A refusal is already handled by callOk; this catches an accepted answer that lacks the
    // state.
    const std::optional<bool> now = hostLightingOf(answer);
    if (!now) {
        why = "the app's answer carries no state";
        return false;
    }
    state = *now;
    return true;
}

bool ControlClient::sendGameEvent(const GameEvent& event, std::string& why) {
    Request request = requestOf(RequestKind::GameEvent);
    request.game = event;
    Json::Value answer;
    return callOk(request, answer, why);
}

bool ControlClient::deviceReport(std::vector<DeviceReportRow>& rows, std::string& why) {
    rows.clear();
    Json::Value answer;
    return callOk(requestOf(RequestKind::DeviceReport), answer, why) &&
           decodeDeviceReport(answer, rows, why);
}

bool ControlClient::languages(LanguageState& state, std::string& why) {
    // The same Language request as setLanguage, sent with a default-constructed choice.
    return setLanguage(LanguageChoice(), state, why);
}

bool ControlClient::setLanguage(const LanguageChoice& choice, LanguageState& state,
                                std::string& why) {
    state = LanguageState();
    Request request = requestOf(RequestKind::Language);
    request.language = choice;
    Json::Value answer;
    return callOk(request, answer, why) && decodeLanguageState(answer, state, why);
}

ControlClient::RunOutcome ControlClient::run(const CommandRequest& command, CommandResult& result,
                                             std::string& why) {
    result = CommandResult();
    Request request = requestOf(RequestKind::Run);
    request.command = command;
    Json::Value answer;
    // Uses kCommandTimeoutMs instead of call's default timeout.
    if (!call(encodeRequest(request), answer, why, kCommandTimeoutMs))
        return RunOutcome::Failed;
    if (!succeeded(answer)) {
        const std::string code = jsonl::textOf(answer, "error");
        // These two codes mean NotHere, not failure; why is left as it was.
        if (code == error::kOtherPeripherals || code == error::kUnknownOp)
            return RunOutcome::NotHere;
        why = jsonl::textOf(answer, "message");
        if (why.empty())
            why = "the app refused the command";
        return RunOutcome::Failed;
    }
    return decodeCommandResult(answer, result, why) ? RunOutcome::Done : RunOutcome::Failed;
}

bool ControlClient::subscribe(std::string& why) {
    Json::Value answer;
    return callOk(requestOf(RequestKind::Subscribe), answer, why);
}

bool ControlClient::nextHostLighting(bool& on, int timeoutMs, std::string& why) {
    const net::Deadline deadline = net::deadlineAfter(timeoutMs);
    for (;;) {
        while (!m_Events.empty()) {
            // Held events are taken oldest first. Ones that are not host-lighting changes, or
            // carry no state, are discarded.
            const Json::Value message = std::move(m_Events.front());
            m_Events.erase(m_Events.begin());
            const std::optional<bool> state = hostLightingOf(message);
            if (jsonl::textOf(message, "event") == ev::kHostLightingChanged && state) {
                on = *state;
                return true;
            }
        }
        if (!m_Socket) {
            why = "not connected to the app";
            return false;
        }
        net::Line line;
        const net::NetStatus status = m_Socket->receiveLine(line, deadline, nullptr);
        // A timeout leaves the connection open, unlike in call.
        if (status == net::NetStatus::Timeout) {
            why = "no event came";
            return false;
        }
        if (status != net::NetStatus::Ok) {
            why = "the app closed the connection";
            close();
            return false;
        }
        Json::Value message;
        std::string parseWhy;
        // Oversized, unparsable and non-event lines are dropped without closing. Events are queued
        // and examined at the top of the loop.
        if (!line.tooLong && jsonl::parseLine(line.text, message, parseWhy) &&
            message.isMember("event"))
            m_Events.push_back(std::move(message));
    }
}

// A short-lived client: true only when connect returns 0 and the app accepts the raise request.
bool raiseRunningApp(const std::string& path) {
    ControlClient client;
    std::string why;
    return client.connect(path) == 0 && client.raise(why);
}

}  // namespace qm::control
