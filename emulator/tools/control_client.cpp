/*
 * Speaks the bus's line protocol as a control client. connect opens the socket and sends a hello
 * with the protocol version and the control role. call sends one request and turns a refusal into
 * text in why. exchange gives each request a new id, sends it and reads lines until the answer
 * with that id arrives, passing over events; one deadline covers the send and every read. Any
 * transport or protocol failure inside exchange drops the socket, so later calls fail with "not
 * connected" until connect succeeds again.
 */
#include "control_client.h"

#include <cerrno>
#include <cstring>

#include "device/hid/bus_protocol.h"

namespace qm::emu {

int ControlConnection::connect(const std::string& path, std::string& why) {
    // Any earlier connection is dropped first, so a failed connect leaves none open.
    m_Socket.reset();
    if (const int error = net::LineSocket::connect(path, bus::kMaxLine, m_Socket); error != 0) {
        // ENOENT (no socket file) and ECONNREFUSED (a file but nobody listening) both mean no bus
        // serves there, so why suggests starting one; any other error gets the system's text for
        // it.
        why = error == ENOENT || error == ECONNREFUSED
                  ? "no virtual bus at " + path +
                        "; start one with: quillmark-virtual serve --socket " + path
                  : path + ": " + std::strerror(error);
        return error;
    }
    Json::Value hello = bus::makeRequest(bus::op::kHello);
    hello["version"] = bus::kVersion;
    hello["role"] = std::string(bus::kRoleControl);
    Json::Value answer;
    if (!exchange(std::move(hello), answer, why)) {
        why = path + ": " + why;
        // exchange has already reset the socket when it fails.
        return EPROTO;
    }
    if (!bus::succeeded(answer)) {
        why = "the bus at " + path + " refused: " + bus::textOf(answer, "message");
        // exchange got a reply and so left the socket open; it is dropped here so that a refused
        // hello leaves no connection.
        m_Socket.reset();
        return EPROTO;
    }
    return 0;
}

bool ControlConnection::call(Json::Value request, Json::Value& answer, std::string& why) {
    if (!exchange(std::move(request), answer, why))
        return false;
    if (bus::succeeded(answer))
        return true;
    // The "message" text is preferred; "error" is the fallback when the answer has no string
    // message.
    why = answer["message"].isString() ? bus::textOf(answer, "message")
                                       : bus::textOf(answer, "error");
    return false;
}

bool ControlConnection::exchange(Json::Value request, Json::Value& answer, std::string& why) {
    answer = Json::Value();
    auto fail = [&](const char* text) {
        why = text;
        m_Socket.reset();
        return false;
    };
    if (!m_Socket)
        return fail("not connected to the bus");
    // Ids start at 1 and rise with every request, the hello included, so each answer can be
    // matched to its request.
    const std::uint32_t id = m_NextId++;
    request["id"] = id;
    // The deadline is fixed once, so events that arrive before the answer do not extend the wait.
    const net::Deadline deadline = net::deadlineAfter(bus::kRequestTimeoutMs);
    if (m_Socket->send(bus::toLine(request), deadline, nullptr) != net::NetStatus::Ok)
        return fail("the bus took no request");
    for (;;) {
        net::Line line;
        switch (m_Socket->receiveLine(line, deadline, nullptr)) {
            case net::NetStatus::Ok:
                break;
            case net::NetStatus::Timeout:
                return fail("the bus did not answer in time");
            default:
                return fail("the bus went away");
        }
        Json::Value message;
        std::string error;
        if (line.tooLong || !bus::parseLine(line.text, message, error))
            return fail("the bus answered with something that is not a message");
        if (message.isMember("event"))
            continue;  // a control tool watches nothing; events are passed over
        if (!message["ok"].isBool())
            return fail("the bus answered without \"ok\"");
        // An answer carrying some other id falls through, and the loop keeps reading.
        if (message["id"].isUInt() && message["id"].asUInt() == id) {
            answer = std::move(message);
            return true;
        }
        // An answer that names no request of ours: the bus could not read the request.
        if (!message["id"].isUInt() && !bus::succeeded(message)) {
            why = "the bus could not read a request: " + bus::textOf(message, "message");
            m_Socket.reset();
            return false;
        }
    }
}

}  // namespace qm::emu
