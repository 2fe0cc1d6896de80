/*
 * Serves the SDK protocol on one std::jthread that polls a wake event, the listener and every
 * client socket. Incoming bytes are assembled per client into a header and a payload; beginPacket
 * checks the header against the controllers in `live` before the payload is allocated, and handle
 * then answers from `live` or passes the change to SdkActions. publish stores controllers under
 * the lock and sets the wake event, so the thread copies them into `live` in refresh. Answers wait
 * in each client's `out` buffer until the socket is writable. Closed clients are erased at the end
 * of each poll round and reported through onClientGone.
 */
#include "sdk/sdk_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/local_socket.h"
#include "platform/tcp_socket.h"
#include "platform/trace.h"

namespace qm::sdk {
namespace {

// Connections served at once; more are closed as they arrive.
constexpr std::size_t kMaxClients = 32;
// Bytes read from one client per round, so that a flood from one never starves the others.
constexpr std::size_t kReadChunk = 4096;
// At most 16 reads of 4096 bytes, so one client yields at most 65536 bytes per poll round.
constexpr std::size_t kReadsPerRound = 16;
// A client whose answers pile up beyond this is not read from until it catches up, and is
// closed beyond the hard bound.
constexpr std::size_t kPauseReadingAt = 256 * 1024;
// Reading stops while 256 KiB of answers are queued; a send that would push the queue past 1 MiB
// closes the client instead.
constexpr std::size_t kMaxQueued = 1024 * 1024;

// These requests carry a controller index in header.device, so beginPacket checks that index
// before ledBound or handle uses it to index `live`.
bool namesController(std::uint32_t id) {
    switch (id) {
        case kRequestControllerData:
        case kResizeZone:
        case kClearSegments:
        case kAddSegment:
        case kUpdateLeds:
        case kUpdateZoneLeds:
        case kUpdateSingleLed:
        case kSetCustomMode:
        case kUpdateMode:
        case kSaveMode:
            return true;
        default:
            return false;
    }
}

// Whether the two lists hold the same controllers with the same zones and modes: colours and
// the active mode may differ without the clients having to read everything again.
bool sameLayout(const std::vector<Controller>& a, const std::vector<Controller>& b) {
    // A different controller count is a different list without looking further.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Controller& x = a[i];
        const Controller& y = b[i];
        // Colours and the active mode are not compared, so a publish that changes only those
        // leaves listUpdated unset and no id 100 goes out.
        if (x.type != y.type || x.name != y.name || x.location != y.location ||
            x.leds.size() != y.leds.size() || x.zones.size() != y.zones.size() ||
            x.modes.size() != y.modes.size())
            return false;
        // A zone resized, say from 10 to 12 LEDs, or switched between matrix and linear, counts as
        // a new layout.
        for (std::size_t z = 0; z < x.zones.size(); ++z)
            if (x.zones[z].ledsCount != y.zones[z].ledsCount ||
                x.zones[z].matrix != y.zones[z].matrix)
                return false;
        for (std::size_t m = 0; m < x.modes.size(); ++m)
            if (x.modes[m].name != y.modes[m].name || x.modes[m].flags != y.modes[m].flags)
                return false;
    }
    return true;
}

// The bounds may come in either order, because std::clamp needs its low bound not above its high
// one: with min 100 and max 10, a value of 200 becomes clamp(200, 10, 100) = 100.
std::uint32_t clampBetween(std::uint32_t value, std::uint32_t a, std::uint32_t b) {
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// Per-connection parse and output state: header bytes gather until kHeaderSize, then `payload` is
// sized from the decoded header; `out` holds queued answers and `outSent` how many of its bytes
// were already written.
struct Client {
    std::unique_ptr<net::TcpStream> stream;
    ClientRef ref;
    std::uint32_t version = 0;
    std::array<std::uint8_t, kHeaderSize> header{};
    std::size_t headerHave = 0;
    Header current;
    std::vector<std::uint8_t> payload;
    std::size_t payloadHave = 0;
    std::vector<std::uint8_t> out;
    std::size_t outSent = 0;
    // Set on a read or write error, a refusal or an overfull queue; the client stays in the map
    // until the end of the round, so the raw pointers in run's `polled` list stay valid.
    bool closing = false;

    std::size_t queued() const { return out.size() - outSent; }
};

}  // namespace

struct SdkServer::State {
    SdkActions* actions = nullptr;
    std::unique_ptr<net::TcpListener> listener;
    net::WakeEvent wake;
    std::jthread thread;
    // Read by running() from other threads; the server thread clears it itself when run ends.
    std::atomic<bool> running{false};

    // Published by the app, read by the server thread.
    mutable std::mutex lock;
    std::vector<Controller> published;
    std::uint64_t generation = 0;
    // Set by publish when the layout changed and cleared by refresh, which then sends id 100 to
    // every client.
    bool listUpdated = false;  // clients still to hear id 100
    SdkServerStats stats;

    // The server thread's own.
    std::vector<Controller> live;
    std::uint64_t liveGeneration = 0;
    std::map<std::uint64_t, std::unique_ptr<Client>> clients;
    // Ids start at 1 and are never reused, so 0 names no connection.
    std::uint64_t nextClient = 1;

    void run(std::stop_token stop);
    void refresh();
    void acceptAll();
    void readFrom(Client& client);
    void feed(Client& client, const std::uint8_t* data, std::size_t size);
    bool beginPacket(Client& client);
    void handle(Client& client);
    void send(Client& client, std::vector<std::uint8_t> packet);
    void flush(Client& client);
    void refuse(Client& client, const char* why);
    std::size_t ledBound(const Header& header) const;
    bool modeChange(Client& client, const Controller& controller, bool save);
};

SdkServer::SdkServer() : m_State(std::make_unique<State>()) {}

SdkServer::~SdkServer() {
    stop();
}

// Every error returns before any state changes; actions and the listener are set before the thread
// starts, so run sees them from its first step.
int SdkServer::start(SdkActions& actions, const SdkServerOptions& options) {
    if (m_State->running)
        return EALREADY;
    if (!m_State->wake.valid())
        return EMFILE;
    std::unique_ptr<net::TcpListener> listener;
    if (const int error = net::TcpListener::listen(options.host, options.port, listener);
        error != 0)
        return error;
    m_State->actions = &actions;
    m_State->listener = std::move(listener);
    // Drops an earlier signal; run's first refresh picks up whatever was already published.
    m_State->wake.clear();
    m_State->running = true;
    // The thread holds a raw State pointer; the destructor calls stop, which joins the thread
    // before m_State is freed.
    State* state = m_State.get();
    m_State->thread = std::jthread([state](std::stop_token stop) { state->run(stop); });
    tracef("sdk server: listening on %s port %u", options.host.c_str(),
           static_cast<unsigned>(m_State->listener->port()));
    return 0;
}

void SdkServer::stop() {
    // Nothing to do when never started or already stopped.
    if (!m_State->thread.joinable())
        return;
    m_State->thread.request_stop();
    // poll blocks with no timeout, so request_stop alone would not wake the thread; the stop is
    // requested first so the thread sees it once woken.
    m_State->wake.set();
    m_State->thread.join();
    // Resets the thread so a later stop returns at once and start can make a new one.
    m_State->thread = {};
    m_State->listener.reset();
    m_State->running = false;
}

bool SdkServer::running() const {
    return m_State->running;
}

std::uint16_t SdkServer::port() const {
    return m_State->listener ? m_State->listener->port() : 0;
}

std::uint64_t SdkServer::publish(std::vector<Controller> controllers) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_State->lock);
        // The layout is compared under the same lock that refresh reads it with, and the
        // generation goes up on every publish, even one that only changes colours.
        if (!sameLayout(m_State->published, controllers))
            m_State->listUpdated = true;
        m_State->published = std::move(controllers);
        generation = ++m_State->generation;
    }
    // Set after the lock is released, so the woken thread can take the lock at once.
    m_State->wake.set();
    return generation;
}

std::uint64_t SdkServer::generation() const {
    std::lock_guard lock(m_State->lock);
    return m_State->generation;
}

SdkServerStats SdkServer::stats() const {
    std::lock_guard lock(m_State->lock);
    return m_State->stats;
}

// ---- the server thread ----

void SdkServer::State::run(std::stop_token stop) {
    // Before the first poll, so `live` already holds what was published before start.
    refresh();
    std::vector<net::PollEntry> entries;
    std::vector<Client*> polled;
    while (!stop.stop_requested()) {
        entries.clear();
        polled.clear();
        // Entry 0 is the wake event, entry 1 the listener; client i sits at entry i + 2, in the
        // same order as `polled`.
        entries.push_back({wake.fd(), true, false});
        entries.push_back({listener->fd(), true, false});
        for (auto& [id, client] : clients) {
            // A client is polled for reading only while fewer than 256 KiB of its answers are
            // queued, and for writing only while anything is queued: with 300 KiB queued it is not
            // read until flushing brings the queue below 256 KiB.
            entries.push_back(
                {client->stream->fd(), client->queued() < kPauseReadingAt, client->queued() > 0});
            polled.push_back(client.get());
        }
        if (!net::pollFds(entries, -1)) {
            trace("sdk server: poll failed");
            break;
        }
        // The refresh comes before any reads, so requests this round are checked against the
        // newest published list.
        if (entries[0].readable) {
            wake.clear();
            refresh();
        }
        // A stop that arrived during the poll ends the loop before new connections are accepted or
        // requests read.
        if (stop.stop_requested())
            break;
        if (entries[1].readable)
            acceptAll();
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& client = *polled[i];
            // A client closed earlier this round, for instance by refresh's id 100 overflowing its
            // queue, is neither read nor flushed.
            if (entries[i + 2].readable && !client.closing)
                readFrom(client);
            // Answers produced by this round's requests are written now rather than after another
            // poll.
            if (!client.closing && client.queued() > 0)
                flush(client);
        }
        // Erasing waits until every client has been served, because `polled` holds raw pointers
        // into the map; onClientGone runs after each erase.
        for (auto it = clients.begin(); it != clients.end();) {
            if (!it->second->closing) {
                ++it;
                continue;
            }
            const ClientRef gone = it->second->ref;
            it = clients.erase(it);
            actions->onClientGone(gone);
        }
    }
    // Remaining clients are reported gone too, so SdkActions hears of every connection's end.
    for (auto& [id, client] : clients)
        actions->onClientGone(client->ref);
    clients.clear();
    running = false;
    trace("sdk server: ended");
}

void SdkServer::State::refresh() {
    bool announce = false;
    {
        std::lock_guard lock(this->lock);
        // `live` is replaced only when the generation moved, so the colours and active mode
        // handlers stored survive a wake that brought nothing new.
        if (generation != liveGeneration) {
            live = published;
            liveGeneration = generation;
            for (Controller& controller : live)
                controller.colours.resize(controller.leds.size());
        }
        // Reading and clearing the flag under one lock makes one layout change send one id 100 to
        // each client.
        announce = listUpdated;
        listUpdated = false;
    }
    if (!announce)
        return;
    for (auto& [id, client] : clients)
        if (!client->closing) {
            // Device list updated carries device 0 and an empty payload; the flush sends it
            // without waiting for the next poll.
            send(*client, encodePacket(0, kDeviceListUpdated, {}));
            flush(*client);
        }
}

void SdkServer::State::acceptAll() {
    // The listener is non-blocking, so accepting loops until EAGAIN drains the backlog.
    for (;;) {
        std::unique_ptr<net::TcpStream> stream;
        const int error = listener->accept(stream);
        if (error == EAGAIN)
            return;
        if (error != 0) {
            tracef("sdk server: accept failed (errno %d)", error);
            return;
        }
        if (clients.size() >= kMaxClients) {
            trace("sdk server: too many clients; a connection was closed");
            // The stream goes out of scope here, so the connection beyond the limit is dropped and
            // accepting carries on.
            continue;
        }
        auto client = std::make_unique<Client>();
        client->stream = std::move(stream);
        client->ref.id = nextClient++;
        {
            std::lock_guard lock(this->lock);
            // Under the lock because stats() reads the counters from other threads.
            ++stats.accepted;
        }
        clients.emplace(client->ref.id, std::move(client));
    }
}

void SdkServer::State::readFrom(Client& client) {
    std::array<std::uint8_t, kReadChunk> buffer{};
    // Stops early once the client is closing, after 16 chunks, or when queued answers reach the
    // pause threshold.
    for (std::size_t round = 0; round < kReadsPerRound && !client.closing; ++round) {
        const long got = client.stream->read(buffer.data(), buffer.size());
        // A negative count closes the client; zero ends this round's reading.
        if (got < 0) {
            client.closing = true;
            return;
        }
        if (got == 0)
            return;
        feed(client, buffer.data(), static_cast<std::size_t>(got));
        if (client.queued() >= kPauseReadingAt)
            return;
    }
}

// A chunk may end inside a header or payload, where the counts keep the place for the next chunk,
// or it may hold several packets, which are handled in turn.
void SdkServer::State::feed(Client& client, const std::uint8_t* data, std::size_t size) {
    while (size > 0 && !client.closing) {
        if (client.headerHave < kHeaderSize) {
            const std::size_t take = std::min(size, kHeaderSize - client.headerHave);
            std::copy_n(data, take, client.header.begin() + client.headerHave);
            client.headerHave += take;
            data += take;
            size -= take;
            // The loop carries on while the header is incomplete, and a refused header has already
            // set closing, which ends it; an accepted header falls through so a packet with an
            // empty payload is handled at once.
            if (client.headerHave < kHeaderSize || !beginPacket(client))
                continue;
        } else {
            const std::size_t take = std::min(size, client.payload.size() - client.payloadHave);
            std::copy_n(data, take, client.payload.begin() + client.payloadHave);
            client.payloadHave += take;
            data += take;
            size -= take;
        }
        if (client.headerHave == kHeaderSize && client.payloadHave == client.payload.size()) {
            handle(client);
            // Resets the counts so the next bytes start a new header.
            client.headerHave = 0;
            client.payloadHave = 0;
            client.payload.clear();
        }
    }
}

std::size_t SdkServer::State::ledBound(const Header& header) const {
    // For controller requests the bound is the named controller's LED count; beginPacket has
    // already checked that index. Other requests get the largest LED count of any controller.
    if (namesController(header.id))
        return live[header.device].leds.size();
    std::size_t most = 0;
    for (const Controller& controller : live)
        most = std::max(most, controller.leds.size());
    return most;
}

bool SdkServer::State::beginPacket(Client& client) {
    // Three checks in order: a valid header, an existing controller, a size within maxPayload for
    // that request; only then is the payload allocated, so a header claiming a huge size allocates
    // nothing.
    const std::optional<Header> header = decodeHeader(client.header);
    if (!header) {
        refuse(client, "not a packet of the protocol");
        return false;
    }
    if (namesController(header->id) && header->device >= live.size()) {
        refuse(client, "no such controller");
        return false;
    }
    if (header->size > maxPayload(header->id, ledBound(*header))) {
        refuse(client, "a packet larger than its request can be");
        return false;
    }
    client.current = *header;
    // The payload is sized exactly, and feed stops copying into it once it is full.
    client.payload.assign(header->size, 0);
    client.payloadHave = 0;
    return true;
}

void SdkServer::State::refuse(Client& client, const char* why) {
    // No answer is sent; the connection ends at the end of the round.
    tracef("sdk server: client %llu (%s) closed: %s",
           static_cast<unsigned long long>(client.ref.id), client.ref.name.c_str(), why);
    client.closing = true;
    std::lock_guard lock(this->lock);
    ++stats.refused;
}

void SdkServer::State::send(Client& client, std::vector<std::uint8_t> packet) {
    // A send that would put more than 1 MiB in the queue closes the client rather than grow the
    // buffer.
    if (client.queued() + packet.size() > kMaxQueued) {
        trace("sdk server: a client does not read its answers; closed");
        client.closing = true;
        return;
    }
    // Once everything was written the buffer restarts from empty, so `out` does not keep growing
    // across answers.
    if (client.outSent == client.out.size()) {
        client.out.clear();
        client.outSent = 0;
    }
    client.out.insert(client.out.end(), packet.begin(), packet.end());
}

void SdkServer::State::flush(Client& client) {
    // Writes until the queue is empty or the socket takes nothing more; the rest waits for the
    // socket to be writable in a later poll.
    while (client.queued() > 0) {
        const long put = client.stream->write(client.out.data() + client.outSent, client.queued());
        if (put < 0) {
            client.closing = true;
            return;
        }
        if (put == 0)
            return;
        client.outSent += static_cast<std::size_t>(put);
    }
    client.out.clear();
    client.outSent = 0;
}

bool SdkServer::State::modeChange(Client& client, const Controller& controller, bool save) {
    // The mode is known only once its index is read: read within the codec's bound, then check.
    const std::optional<ModeRequest> request =
        parseModeRequest(client.payload, client.version, SIZE_MAX);
    // The index is checked before the mode is read; any other request that fails to parse is
    // refused by handle.
    if (!request || request->modeIndex >= controller.modes.size())
        return false;
    const Mode& mode = controller.modes[request->modeIndex];
    ModeChange change;
    change.modeIndex = request->modeIndex;
    change.save = save;
    // Each field is set only when the mode's flags announce it: direction 2 or 3 is kept only with
    // the up-down flag, and brightness is read only from clients on version 3 or later.
    if ((mode.flags & kModeHasSpeed) != 0)
        change.speed = clampBetween(request->speed, mode.speedMin, mode.speedMax);
    if ((mode.flags & kModeHasBrightness) != 0 && client.version >= 3)
        change.brightness =
            clampBetween(request->brightness, mode.brightnessMin, mode.brightnessMax);
    const std::uint32_t direction = request->direction;
    if (((mode.flags & kModeHasDirectionLR) != 0 && direction <= 1) ||
        ((mode.flags & kModeHasDirectionUD) != 0 && (direction == 2 || direction == 3)) ||
        ((mode.flags & kModeHasDirectionHV) != 0 && (direction == 4 || direction == 5)))
        change.direction = direction;
    const std::uint32_t colourMode = request->colourMode;
    if ((colourMode == kColourNone) ||
        (colourMode == kColourPerLed && (mode.flags & kModeHasPerLedColour) != 0) ||
        (colourMode == kColourModeSpecific && (mode.flags & kModeHasModeColours) != 0) ||
        (colourMode == kColourRandom && (mode.flags & kModeHasRandomColour) != 0))
        change.colourMode = colourMode;
    if ((mode.flags & kModeHasModeColours) != 0 && !request->colours.empty()) {
        // More colours than coloursMax refuses the request; fewer than coloursMin only leaves the
        // colours out, and the mode change still goes through.
        if (request->colours.size() > mode.coloursMax)
            return false;
        if (request->colours.size() >= mode.coloursMin)
            change.colours = request->colours;
    }
    // Controller data answered before the app publishes again already reports the new active mode.
    live[client.current.device].activeMode = static_cast<std::int32_t>(change.modeIndex);
    actions->onMode(liveGeneration, client.current.device, change, client.ref);
    return true;
}

void SdkServer::State::handle(Client& client) {
    {
        std::lock_guard lock(this->lock);
        // Counted under the lock, like every stats field.
        ++stats.packets;
    }
    const Header& header = client.current;
    const std::span<const std::uint8_t> payload = client.payload;
    switch (header.id) {
        case kRequestControllerCount:
            send(client, encodeCountAnswer(static_cast<std::uint32_t>(live.size())));
            return;
        case kRequestControllerData: {
            // The version in the request decides how the controller is encoded.
            const std::optional<std::uint32_t> version = parseControllerDataRequest(payload);
            if (!version)
                return refuse(client, "a controller data request of a wrong size");
            send(client, encodePacket(header.device, kRequestControllerData,
                                      encodeController(live[header.device], *version)));
            return;
        }
        case kRequestProtocolVersion: {
            const std::optional<std::uint32_t> asked = parseVersionRequest(payload);
            if (!asked)
                return refuse(client, "a version request of a wrong size");
            // Stored per client; modeChange reads it to parse mode requests and to decide whether
            // brightness counts.
            client.version = negotiatedVersion(*asked);
            send(client, encodeVersionAnswer(client.version));
            return;
        }
        case kSetClientName: {
            const std::optional<std::string> name = parseClientName(payload);
            if (!name)
                return refuse(client, "a client name of a wrong size");
            client.ref.name = *name;
            tracef("sdk server: client %llu is \"%s\"",
                   static_cast<unsigned long long>(client.ref.id), name->c_str());
            return;
        }
        case kRequestProfileList:
        case kRequestPluginList:
            send(client, encodeEmptyList(header.id));
            return;
        case kResizeZone:
            // Every zone has a fixed size.
            if (payload.size() != 8)
                return refuse(client, "a zone resize of a wrong size");
            return;
        case kUpdateLeds: {
            std::optional<std::vector<Rgb>> colours = parseUpdateLeds(payload);
            Controller& controller = live[header.device];
            // Fewer colours than LEDs is allowed: only the first ones are overwritten, the rest
            // keep their earlier values, and onColours gets the whole array.
            if (!colours || colours->size() > controller.leds.size())
                return refuse(client, "LED colours that do not match the controller");
            std::copy(colours->begin(), colours->end(), controller.colours.begin());
            actions->onColours(liveGeneration, header.device, controller.colours, client.ref);
            return;
        }
        case kUpdateZoneLeds: {
            std::optional<ZoneLeds> zone = parseUpdateZoneLeds(payload);
            Controller& controller = live[header.device];
            if (!zone || zone->zone >= controller.zones.size() ||
                zone->colours.size() > controller.zones[zone->zone].ledsCount)
                return refuse(client, "zone colours that do not match the zone");
            // A zone's first LED is the sum of the earlier zones' counts: with zones of 10 and 5
            // LEDs, zone 2 starts at LED 15.
            std::size_t first = 0;
            for (std::uint32_t z = 0; z < zone->zone; ++z)
                first += controller.zones[z].ledsCount;
            std::copy(zone->colours.begin(), zone->colours.end(),
                      controller.colours.begin() + static_cast<std::ptrdiff_t>(first));
            actions->onColours(liveGeneration, header.device, controller.colours, client.ref);
            return;
        }
        case kUpdateSingleLed: {
            const std::optional<SingleLed> single = parseUpdateSingleLed(payload);
            Controller& controller = live[header.device];
            if (!single || single->led >= controller.leds.size())
                return refuse(client, "no such LED");
            // Only this LED changes; onColours still gets every LED's colour.
            controller.colours[single->led] = single->colour;
            actions->onColours(liveGeneration, header.device, controller.colours, client.ref);
            return;
        }
        case kSetCustomMode:
            // Nothing is answered; what custom mode means is left to the SdkActions.
            actions->onCustomMode(liveGeneration, header.device, client.ref);
            return;
        case kUpdateMode:
        case kSaveMode:
            if (!modeChange(client, live[header.device], header.id == kSaveMode))
                return refuse(client, "a mode that does not match the controller's");
            return;
        default:
            // Rescan, profiles, plugins' own data, segments: nothing to do, nothing to answer.
            return;
    }
}

}  // namespace qm::sdk
