// The OpenRGB SDK server: a TCP listener (127.0.0.1:6742 unless told otherwise) and its clients,
// served by one thread with non-blocking sockets, so a client that sends half a packet or stops
// reading never holds up another or the app. Every request is checked against the controllers
// published (indexes, zone, LED and colour counts, exact sizes) before anything is read into
// memory beyond a small bound; a request that fails a check gets nothing back and its
// connection is closed. Controller data is answered from what was published; changes go to the
// SdkActions, which run them elsewhere (the device's own paths) without blocking the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/sdk_controller.h"
#include "protocol/sdk_packets.h"

namespace qm::sdk {

// Who asked: a connection's number (unique for the server's life) and the name it gave.
struct ClientRef {
    std::uint64_t id = 0;
    std::string name;
};

// A mode change, checked against the published mode: only what the mode's flags announce is
// set, with speed and brightness kept within its ranges.
struct ModeChange {
    std::uint32_t modeIndex = 0;
    std::optional<std::uint32_t> speed;
    std::optional<std::uint32_t> brightness;
    std::optional<std::uint32_t> direction;
    std::optional<std::uint32_t> colourMode;
    std::vector<Rgb> colours;
    bool save = false;  // id 1102
};

// What the server asks of the app. Called on the server's thread, so each must return at once
// (post the work). generation is that of the controllers the request was checked against: work
// for an older generation names controllers that may be gone.
class SdkActions {
public:
    virtual ~SdkActions() = default;
    // Every LED's colour of controller, after an update of some of them.
    virtual void onColours(std::uint64_t generation, std::uint32_t controller,
                           const std::vector<Rgb>& colours, const ClientRef& client) = 0;
    virtual void onCustomMode(std::uint64_t generation, std::uint32_t controller,
                              const ClientRef& client) = 0;
    virtual void onMode(std::uint64_t generation, std::uint32_t controller,
                        const ModeChange& change, const ClientRef& client) = 0;
    // A connection ended (the client left, or was closed).
    virtual void onClientGone(const ClientRef& client) = 0;
};

struct SdkServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 6742;
};

struct SdkServerStats {
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;  // connections closed for a request that failed a check
    std::uint64_t packets = 0;
};

class SdkServer {
public:
    SdkServer();
    ~SdkServer();
    SdkServer(const SdkServer&) = delete;
    SdkServer& operator=(const SdkServer&) = delete;

    // Listens and serves on a thread of its own; actions must outlive the server. 0 or an
    // errno value (EADDRINUSE, EINVAL for an address that is none, EALREADY while running).
    int start(SdkActions& actions, const SdkServerOptions& options = {});
    // Closes every connection and joins the thread. Not from inside an action.
    void stop();
    bool running() const;
    // The port listened on (the system's choice when started with 0).
    std::uint16_t port() const;

    // Thread-safe: the controllers from now on. When their list or layout changed (not only
    // colours or the active mode), every client hears "device list updated" (id 100). Returns
    // the new generation.
    std::uint64_t publish(std::vector<Controller> controllers);
    std::uint64_t generation() const;
    SdkServerStats stats() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

}  // namespace qm::sdk
