/*
 * Runs the control socket on a thread of its own, which polls a wake event, the listening socket
 * and every connection. It reads request lines, decodes them with the protocol codec and calls the
 * ControlHandler, then queues each answer on the connection and flushes it. Other threads reach
 * this thread only through two queues signalled by the wake event. publishHostLighting appends to
 * pending, and command replies go through the shared Outbox, matched back to their connection by
 * serial. stop sets stopping, wakes the thread, joins it and then destroys the state.
 */
#include "control/control_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/json_lines.h"
#include "platform/local_socket.h"
#include "platform/trace.h"

namespace qm::control {
namespace {

// Output queued for one connection beyond which the connection is dropped: a client that does
// not read its answers or events must not make the app hold ever more for it.
constexpr std::size_t kMaxQueuedOutput = 2 * kMaxAnswerLine;
// Published states waiting for the server thread; the oldest go first when it falls behind.
constexpr std::size_t kMaxPending = 1024;

// One accepted client. It stays in connections until it is ended, or closing with nothing left to
// send.
struct Connection {
    std::unique_ptr<net::LineSocket> socket;
    // Serials start at 1 and only grow, so a late reply for a connection already removed matches
    // nothing.
    std::uint64_t serial = 0;  // names the connection to replies that come later
    bool subscribed = false;
    // A closing connection is no longer read, only flushed; refused peers are closing from the
    // start.
    bool closing = false;  // send what is queued, then close
    bool ended = false;    // close now
};

// The uid of the process at the other end, or -1 when the kernel does not tell.
uid_t peerUid(int fd) {
    // SO_PEERCRED is Linux-specific. uid_t(-1) never equals allowedUid, because start replaces a
    // -1 option with the effective uid, so a peer whose uid cannot be read is refused.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return static_cast<uid_t>(-1);
    return credentials.uid;
}

// Answers made on other threads (command replies), waiting for the server thread. Shared with
// the replies, which may outlive the server: once closed, it drops what comes.
struct Outbox {
    // Guards open and answers; put runs on whichever thread finishes a command.
    std::mutex lock;
    bool open = true;
    // Points into the owning State, and start sets it before the thread runs.
    net::WakeEvent* wake = nullptr;
    std::vector<std::pair<std::uint64_t, Json::Value>> answers;  // connection serial, answer

    void put(std::uint64_t serial, Json::Value answer) {
        std::lock_guard guard(lock);
        // Once the outbox is closed, the State and its wake may already be gone, so this check
        // comes before wake is touched.
        if (!open)
            return;
        answers.emplace_back(serial, std::move(answer));
        // Wakes serve so that deliverReplies sends the answer in its next round.
        wake->set();
    }
    void close() {
        std::lock_guard guard(lock);
        open = false;
        // Replies still queued are discarded, and later puts return at once.
        answers.clear();
    }
};

}  // namespace

struct ControlServer::State {
    // The destructor body runs before the members are destroyed, so the outbox closes while wake
    // still exists. A reply that outlives the server then never reaches the freed wake.
    ~State() { outbox->close(); }

    ControlHandler* handler = nullptr;
    uid_t allowedUid = 0;
    std::unique_ptr<net::ListeningSocket> listener;
    net::WakeEvent wake;
    std::atomic<bool> stopping{false};
    std::mutex pendingLock;
    // Filled by publishHostLighting under pendingLock, up to kMaxPending states, and drained by
    // deliverPending.
    std::deque<bool> pending;  // host lighting states to publish
    std::vector<std::unique_ptr<Connection>> connections;
    // Set after a failed accept. For one poll the listener is not watched for reading, and that
    // poll times out after 1000 ms.
    bool acceptPaused = false;
    std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
    std::uint64_t nextSerial = 1;
    std::thread thread;

    void serve();
    void acceptWaiting();
    void deliverPending();
    void handleLine(Connection& c, const net::Line& line);
    void handleLanguage(Connection& c, const Json::Value& message, const LanguageChoice& choice);
    void handleRun(Connection& c, const Json::Value& message, const CommandRequest& command);
    void deliverReplies();
    void answer(Connection& c, const Json::Value& message);
};

void ControlServer::State::serve() {
    std::vector<net::PollEntry> entries;
    while (!stopping) {
        entries.clear();
        // Fixed slots: 0 is the wake event and 1 the listener, so connection i sits at i + 2.
        entries.push_back({wake.fd(), true, false});
        entries.push_back({listener->fd(), !acceptPaused, false});
        for (const auto& c : connections)
            entries.push_back({c->socket->fd(), !c->closing, c->socket->queued() > 0});
        // After a failed accept the listener rests for one round of at most a second.
        if (!net::pollFds(entries, acceptPaused ? 1000 : -1)) {
            tracef("control: poll failed (%s); stopping", std::strerror(errno));
            break;
        }
        // Cleared each round, so the listener is watched again after its one paused round.
        acceptPaused = false;
        if (entries[0].readable)
            wake.clear();
        if (stopping)
            break;
        // Before any request of this round, so that an answer follows every event published
        // before its request was sent.
        deliverPending();
        deliverReplies();
        if (entries[1].readable)
            acceptWaiting();
        // The loop is bounded by entries, not connections: a connection accepted in this round has
        // no poll slot yet and is first read in the next round.
        for (std::size_t i = 0; i + 2 < entries.size(); ++i) {
            Connection& c = *connections[i];
            if (!entries[i + 2].read || !entries[i + 2].readable || c.ended)
                continue;
            // Lines already received are handled even when the read also met end of stream or an
            // error; only after that is the connection marked ended.
            const net::NetStatus status = c.socket->readAvailable();
            net::Line line;
            // Stops as soon as a request ends or closes the connection, leaving any later lines
            // unhandled.
            while (!c.ended && !c.closing && c.socket->takeLine(line))
                handleLine(c, line);
            if (status != net::NetStatus::Ok)
                c.ended = true;
        }
        // Flushes what is queued, then removes a connection whose flush failed, one that is ended,
        // or one that is closing with nothing left.
        std::erase_if(connections, [](const std::unique_ptr<Connection>& c) {
            if (!c->ended && c->socket->queued() > 0 && c->socket->flush() != net::NetStatus::Ok)
                c->ended = true;
            return c->ended || (c->closing && c->socket->queued() == 0);
        });
    }
    connections.clear();
}

void ControlServer::State::acceptWaiting() {
    for (;;) {
        std::unique_ptr<net::LineSocket> socket;
        // Takes every waiting client; EAGAIN means none is left.
        const int error = listener->accept(kMaxLine, socket);
        if (error == EAGAIN)
            return;
        if (error != 0) {
            // Out of descriptors, most likely: the waiting client is taken when one is freed.
            tracef("control: cannot accept a connection (%s)", std::strerror(error));
            // The next poll then waits at most a second, so accepting resumes even if nothing else
            // happens.
            acceptPaused = true;
            return;
        }
        // A refused client is still kept, marked closing, so its error answer is sent before the
        // socket closes.
        auto c = std::make_unique<Connection>();
        c->socket = std::move(socket);
        c->serial = nextSerial++;
        const uid_t uid = peerUid(c->socket->fd());
        if (uid != allowedUid) {
            tracef("control: refused a connection of uid %d", static_cast<int>(uid));
            answer(*c, errorAnswer(Json::Value(), error::kNotAllowed,
                                   "only the user running the app may control it"));
            c->closing = true;
        } else if (connections.size() >= kMaxConnections) {
            answer(*c, errorAnswer(Json::Value(), error::kTooMany,
                                   "the app takes at most " + std::to_string(kMaxConnections) +
                                       " control connections at once"));
            c->closing = true;
        }
        connections.push_back(std::move(c));
    }
}

void ControlServer::State::deliverPending() {
    // Swapped out under the lock, so publishers wait only for the swap, not for the sending.
    std::deque<bool> states;
    {
        std::lock_guard lock(pendingLock);
        states.swap(pending);
    }
    // States go out in the order published, each to every subscribed connection still open.
    for (bool on : states) {
        const Json::Value message = hostLightingEvent(on);
        for (const auto& c : connections) {
            if (c->subscribed && !c->closing && !c->ended)
                answer(*c, message);
        }
    }
}

void ControlServer::State::deliverReplies() {
    std::vector<std::pair<std::uint64_t, Json::Value>> replies;
    {
        std::lock_guard guard(outbox->lock);
        replies.swap(outbox->answers);
    }
    for (const auto& [serial, message] : replies) {
        for (const auto& c : connections) {
            // A reply whose connection is gone or closing is dropped.
            if (c->serial == serial && !c->closing)
                answer(*c, message);
        }
    }
}

void ControlServer::State::answer(Connection& c, const Json::Value& message) {
    if (c.ended)
        return;
    c.socket->queue(jsonl::toLine(message));
    // Past 2 * kMaxAnswerLine queued bytes the client is dropped, and its queue is never flushed,
    // because ended connections are erased without sending.
    if (c.socket->queued() > kMaxQueuedOutput) {
        tracef("control: a client does not read its answers; disconnecting it");
        c.ended = true;
    }
}

void ControlServer::State::handleLine(Connection& c, const net::Line& line) {
    // The line was never parsed, so the error answer gets a null request.
    if (line.tooLong) {
        answer(c,
               errorAnswer(Json::Value(), error::kTooLong,
                           "a request may be at most " + std::to_string(kMaxLine) + " bytes long"));
        return;
    }
    Json::Value message;
    std::string why;
    if (!jsonl::parseLine(line.text, message, why)) {
        answer(c, errorAnswer(Json::Value(), error::kMalformed, why));
        return;
    }
    Request request;
    const char* code = nullptr;
    if (!decodeRequest(message, request, code, why)) {
        tracef("control: refused a request (%s)", why.c_str());
        // The parsed message is passed here, unlike the two earlier errors, which pass null.
        answer(c, errorAnswer(message, code, why));
        return;
    }
    switch (request.kind) {
        case RequestKind::Raise:
            handler->onRaise();
            answer(c, okAnswer(message));
            break;
        case RequestKind::HostLighting:
            // The answer carries the state onHostLighting returns, not the one requested.
            answer(c, hostLightingAnswer(message, handler->onHostLighting(request.on)));
            break;
        case RequestKind::GameEvent:
            tracef("control: %s wparam %u lparam %u", request.game.name.c_str(),
                   request.game.wparam, request.game.lparam);
            handler->onGameEvent(request.game);
            answer(c, okAnswer(message));
            break;
        case RequestKind::DeviceReport: {
            const std::vector<DeviceReportRow> rows = handler->deviceReport();
            answer(c, deviceReportAnswer(message, rows));
            break;
        }
        case RequestKind::Subscribe:
            // Only events published after this request reach the connection; nothing earlier is
            // replayed.
            c.subscribed = true;
            answer(c, okAnswer(message));
            break;
        case RequestKind::Language:
            handleLanguage(c, message, request.language);
            break;
        case RequestKind::Run:
            handleRun(c, message, request.command);
            break;
    }
}

void ControlServer::State::handleRun(Connection& c, const Json::Value& message,
                                     const CommandRequest& command) {
    // The command runs only when the client names exactly the peripherals the app uses; an empty
    // string means the app runs none.
    const std::string mine = handler->peripherals();
    if (mine.empty() || command.backend != mine) {
        answer(c, errorAnswer(message, error::kOtherPeripherals,
                              mine.empty() ? "the app runs no commands"
                                           : "the app talks to other peripherals (" + mine + ")"));
        return;
    }
    // front() exists because decodeRequest refuses an empty args list.
    tracef("control: run %s", command.args.front().c_str());
    // No answer is sent here. The callback, possibly on another thread, puts the answer in the
    // outbox under this connection's serial. It holds its own copy of the request and a share of
    // the outbox, so it may run after the connection or the server is gone.
    handler->onCommand(
        command, [box = outbox, serial = c.serial, request = message](const CommandResult& result) {
            box->put(serial, commandAnswer(request, result));
        });
}

void ControlServer::State::handleLanguage(Connection& c, const Json::Value& message,
                                          const LanguageChoice& choice) {
    LanguageState state = handler->languages();
    if (!choice.switches()) {
        answer(c, languageAnswer(message, state));
        return;
    }
    int index = -1;
    // An index past the app's list leaves index at -1, and it is refused as unknown.
    if (choice.index && *choice.index < state.names.size())
        index = static_cast<int>(*choice.index);
    if (choice.name)
        index = matchLanguage(state.names, *choice.name);
    // switches() held, so when no name was given an index was, and the message names that index.
    if (index < 0) {
        const std::string wanted =
            choice.name ? "\"" + *choice.name + "\"" : std::to_string(*choice.index);
        answer(c,
               errorAnswer(message, error::kUnknownLanguage, "the app has no language " + wanted));
        return;
    }
    tracef("control: language %d (%s)", index,
           state.names[static_cast<std::size_t>(index)].c_str());
    // Answers with the state onLanguage returns after the switch.
    answer(c, languageAnswer(message, handler->onLanguage(index)));
}

// --- ControlServer ----------------------------------------------------------------------------

ControlServer::ControlServer() = default;

ControlServer::~ControlServer() {
    stop();
}

int ControlServer::start(ControlHandler& handler, Options options) {
    // A second start fails with EALREADY instead of replacing the running server.
    if (m_State)
        return EALREADY;
    auto state = std::make_unique<State>();
    // Without a wake event the thread could not be woken or stopped, so start fails with EMFILE.
    if (!state->wake.valid())
        return EMFILE;
    if (const int error = net::ListeningSocket::listen(options.path, state->listener); error != 0)
        return error;
    state->handler = &handler;
    state->outbox->wake = &state->wake;
    state->allowedUid = options.peerUid == static_cast<uid_t>(-1) ? ::geteuid() : options.peerUid;
    // Set before the thread starts: a handler on it may publish through m_State at once.
    m_State = std::move(state);
    State* s = m_State.get();
    // The thread gets the raw State pointer; m_State keeps the State alive until stop has joined
    // the thread.
    s->thread = std::thread([s] { s->serve(); });
    return 0;
}

void ControlServer::stop() {
    // Does nothing when not started, so the destructor may call it after an explicit stop.
    if (!m_State)
        return;
    m_State->stopping = true;
    m_State->wake.set();
    // The thread is joined before the reset, so serve never touches a destroyed State.
    m_State->thread.join();
    m_State.reset();
}

void ControlServer::publishHostLighting(bool on) {
    State* s = m_State.get();
    if (s == nullptr)
        return;
    {
        std::lock_guard lock(s->pendingLock);
        // At kMaxPending the oldest state is dropped, so a thread that falls behind still gets the
        // latest ones.
        if (s->pending.size() >= kMaxPending)
            s->pending.pop_front();
        s->pending.push_back(on);
    }
    s->wake.set();
}

}  // namespace qm::control
