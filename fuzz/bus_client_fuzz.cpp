// The virtual bus's answers and events as the programs on it read them: a bus that says anything
// answers the control client (hello, status, plug, power) and the socket backend of the HID layer
// (enumerate, exists, open, then writes and reads on the opened interface). Whatever comes back,
// calls fail or succeed cleanly, lists stay within their limits and an opened interface has a
// descriptor.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/hid/bus_client.h"
#include "device/hid/bus_protocol.h"
#include "device/hid/socket_backend.h"
#include "fuzz_support.h"
#include "platform/local_socket.h"

namespace {

namespace fs = std::filesystem;
using qm::fuzz::check;

// Answers each request with the next block of the input ("$id" standing for the request's id),
// then with a refusal of it, so that no client ever waits for an answer that does not come.
class FakeBus {
public:
    FakeBus(qm::net::ListeningSocket& listener, std::string_view input) : m_Listener(listener) {
        while (!input.empty()) {
            const std::size_t end = input.find("\n\n");
            m_Blocks.emplace_back(input.substr(0, end));
            input.remove_prefix(end == std::string_view::npos ? input.size() : end + 2);
        }
        m_Thread = std::thread([this] { serve(); });
    }
    ~FakeBus() {
        m_Stop.set();
        m_Thread.join();
    }

private:
    void serve() {
        std::vector<std::unique_ptr<qm::net::LineSocket>> connections;
        for (;;) {
            std::vector<qm::net::PollEntry> entries = {{m_Stop.fd(), true, false},
                                                       {m_Listener.fd(), true, false}};
            for (const auto& c : connections)
                entries.push_back({c->fd(), true, c->queued() > 0});
            if (!qm::net::pollFds(entries, -1) || entries[0].readable)
                return;
            // The connections polled first, then the one waiting to be taken.
            for (std::size_t i = connections.size(); i-- > 0;) {
                qm::net::LineSocket& c = *connections[i];
                if (entries[i + 2].readable && c.readAvailable() != qm::net::NetStatus::Ok) {
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                qm::net::Line line;
                while (c.takeLine(line))
                    answer(c, line);
                (void)c.flush();
            }
            if (entries[1].readable) {
                std::unique_ptr<qm::net::LineSocket> socket;
                if (m_Listener.accept(qm::bus::kMaxLine, socket) == 0)
                    connections.push_back(std::move(socket));
            }
        }
    }

    void answer(qm::net::LineSocket& connection, const qm::net::Line& line) {
        Json::Value request;
        std::string why;
        std::string id = "null";
        if (!line.tooLong && qm::bus::parseLine(line.text, request, why) && request["id"].isUInt())
            id = std::to_string(request["id"].asUInt());
        if (m_Next < m_Blocks.size()) {
            std::string block = m_Blocks[m_Next++];
            for (std::size_t at; (at = block.find("$id")) != std::string::npos;)
                block.replace(at, 3, id);
            connection.queue(block);
        }
        connection.queue(R"({"id":)" + id + R"(,"ok":false,"error":"refused","message":"no"})");
    }

    qm::net::ListeningSocket& m_Listener;
    std::vector<std::string> m_Blocks;
    std::size_t m_Next = 0;
    qm::net::WakeEvent m_Stop;
    std::thread m_Thread;
};

void controlClient(const std::string& path) {
    qm::bus::ControlClient control;
    std::string why;
    if (control.connect(path, why) != 0)
        return;
    std::vector<qm::bus::BusEntry> entries;
    if (control.status(entries, why))
        for (const qm::bus::BusEntry& entry : entries)
            check(entry.name.size() <= qm::bus::kMaxName);
    (void)control.plug("keyboard", why);
    (void)control.power("mouse", false, why);
}

void socketBackend(const std::string& path) {
    auto backend = qm::hid::makeSocketBackend(path);
    std::vector<std::string> paths;
    if (backend->enumerate(paths)) {
        check(paths.size() <= qm::bus::kMaxPaths);
        for (const std::string& each : paths)
            check(each.size() <= qm::bus::kMaxPath);
    }
    (void)backend->exists("virtual:keyboard#vid_320f&pid_5055&mi_01&col04");
    std::unique_ptr<qm::hid::HidConnection> connection;
    qm::hid::InterfaceInfo info;
    if (backend->open(paths.empty() ? "virtual:keyboard" : paths.front(), true, true, connection,
                      info) != 0)
        return;
    check(connection != nullptr && !info.reportDescriptor.empty());
    std::array<std::uint8_t, 64> report{0x04, 0x01};
    std::size_t done = 0;
    (void)connection->write(report, 1000, done);
    for (int i = 0; i < 4; ++i) {
        std::array<std::uint8_t, 128> buffer{};
        if (connection->read(buffer, 0, done) == qm::hid::IoStatus::Ok)
            check(done <= buffer.size());
    }
}

}  // namespace

// Input: blocks of lines separated by an empty line, the answer (and events) to each request in
// turn; "$id" stands for the request's id.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    static const std::string path = (scratch.root() / "bus").string();
    static std::unique_ptr<qm::net::ListeningSocket> listener = [] {
        std::unique_ptr<qm::net::ListeningSocket> socket;
        check(qm::net::ListeningSocket::listen(path, socket) == 0);
        return socket;
    }();
    FakeBus bus(*listener, qm::fuzz::asText(data, size));
    controlClient(path);
    socketBackend(path);
    return 0;
}
