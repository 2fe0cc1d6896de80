// The virtual bus's lines from any program of the user, read by the bus as its server loop reads
// them: three connections (host, device program and control tool, once each has said hello)
// share one bus of the built-in peripherals and whatever the device programs announce. Every
// line gets exactly one answer, and everything the bus sends is one JSON object per line.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/hid/bus_protocol.h"
#include "emulator/bus_server_state.h"
#include "fuzz_support.h"

namespace {

using qm::fuzz::check;

constexpr std::size_t kConnections = 3;

// A connection of the bus whose other end the target reads: what the bus sends, line by line.
struct Peer {
    int fd = -1;
    std::string received;
    ~Peer() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::unique_ptr<qm::emu::BusConnection> connect(std::uint64_t id, Peer& peer) {
    int fds[2];
    check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) == 0);
    peer.fd = fds[1];
    auto connection = std::make_unique<qm::emu::BusConnection>();
    connection->id = id;
    connection->socket = std::make_unique<qm::net::LineSocket>(fds[0], qm::bus::kMaxLine);
    return connection;
}

// Sends what the bus queued for connection and returns the answers among it, checking that each
// line is one JSON object.
int sentAnswers(qm::emu::BusConnection& connection, Peer& peer) {
    int answers = 0;
    for (;;) {
        if (connection.socket->queued() > 0)
            check(connection.socket->flush() == qm::net::NetStatus::Ok);
        char buffer[65536];
        const ssize_t got = ::read(peer.fd, buffer, sizeof buffer);
        if (got > 0) {
            peer.received.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        check(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        if (connection.socket->queued() == 0)
            break;
    }
    std::size_t end;
    while ((end = peer.received.find('\n')) != std::string::npos) {
        Json::Value message;
        std::string why;
        check(qm::bus::parseLine(std::string_view(peer.received).substr(0, end), message, why));
        if (message.isMember("ok"))
            ++answers;
        else
            check(message["event"].isString());
        peer.received.erase(0, end + 1);
    }
    return answers;
}

}  // namespace

// Input: lines; a line that starts with '1' or '2' comes from that connection (the digit is not
// part of it), any other from connection 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::emu::BusServer::Options options;
    options.bus.timing = {std::chrono::microseconds(0), std::chrono::microseconds(0)};
    qm::emu::BusServerState state(options);
    std::array<Peer, kConnections> peers;
    std::array<qm::emu::BusConnection*, kConnections> connections{};
    for (std::size_t i = 0; i < kConnections; ++i) {
        auto connection = connect(i + 1, peers[i]);
        connections[i] = connection.get();
        state.connections.emplace(i + 1, std::move(connection));
    }

    std::string_view text = qm::fuzz::asText(data, size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::size_t from = 0;
        if (!line.empty() && (line.front() == '1' || line.front() == '2')) {
            from = static_cast<std::size_t>(line.front() - '0');
            line.remove_prefix(1);
        }
        qm::net::Line received;
        received.text = std::string(line.substr(0, qm::bus::kMaxLine));
        received.tooLong = line.size() > qm::bus::kMaxLine;
        state.handleLine(*connections[from], received);
        state.deliverForwarded();
        if (state.busChanged.exchange(false))
            state.broadcastChanged();
        for (std::size_t i = 0; i < kConnections; ++i)
            check(sentAnswers(*connections[i], peers[i]) == (i == from ? 1 : 0));
    }
    // Connections leave as their programs end; a device program's leaving closes the handles
    // on it.
    for (std::size_t i = kConnections; i-- > 0;) {
        state.drop(*connections[i]);
        for (std::size_t j = 0; j < i; ++j)
            (void)sentAnswers(*connections[j], peers[j]);
    }
    return 0;
}
