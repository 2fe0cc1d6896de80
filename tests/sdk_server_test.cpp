// The SDK server over loopback: answers, requests handed on checked, bad requests closed with
// nothing sent, one stalled client never holding up another, the device list broadcast.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tcp_socket.h"
#include "protocol/sdk_controller.h"
#include "protocol/sdk_packets.h"
#include "sdk/sdk_server.h"

namespace qm::sdk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records what the server hands on; a test waits for the count it expects.
class RecordingActions final : public SdkActions {
public:
    // One handed-on request; fields that do not apply to its kind stay empty.
    struct Call {
        std::string what;
        std::uint32_t controller = 0;
        std::vector<Rgb> colours;
        ModeChange mode;
        std::string client;
    };
    void onColours(std::uint64_t, std::uint32_t controller, const std::vector<Rgb>& colours,
                   const ClientRef& client) override {
        add({"colours", controller, colours, {}, client.name});
    }
    void onCustomMode(std::uint64_t, std::uint32_t controller, const ClientRef& client) override {
        add({"custom", controller, {}, {}, client.name});
    }
    void onMode(std::uint64_t, std::uint32_t controller, const ModeChange& change,
                const ClientRef& client) override {
        add({"mode", controller, {}, change, client.name});
    }
    void onClientGone(const ClientRef& client) override { add({"gone", 0, {}, {}, client.name}); }

    // Blocks with no time limit until at least count calls have arrived, then returns a copy of
    // all of them.
    std::vector<Call> waitFor(std::size_t count) {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock, [&] { return m_Calls.size() >= count; });
        return m_Calls;
    }

private:
    // Notifies after the lock is released, so the waiter can take it at once.
    void add(Call call) {
        {
            std::lock_guard lock(m_Lock);
            m_Calls.push_back(std::move(call));
        }
        m_Changed.notify_all();
    }
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Call> m_Calls;
};

// Mode 0 is per-LED Direct; mode 1 is Breathing, with speed and brightness capped at 4 and exactly
// one mode colour. The colours start as count zero-valued entries.
Controller strip(const std::string& name, std::uint32_t leds) {
    Controller c;
    c.type = kTypeMousemat;
    c.name = name;
    c.vendor = "Quillmark";
    Mode direct;
    direct.name = "Direct";
    direct.flags = kModeHasPerLedColour;
    Mode breathing;
    breathing.name = "Breathing";
    breathing.flags = kModeHasSpeed | kModeHasBrightness | kModeHasModeColours;
    breathing.speedMax = 4;
    breathing.brightnessMax = 4;
    breathing.coloursMin = breathing.coloursMax = 1;
    c.modes = {direct, breathing};
    Zone zone;
    zone.name = "Pad";
    zone.ledsMin = zone.ledsMax = zone.ledsCount = leds;
    c.zones = {zone};
    for (std::uint32_t i = 0; i < leds; ++i)
        c.leds.push_back({"LED " + std::to_string(i), i});
    c.colours.resize(leds);
    return c;
}

class SdkServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Published before start, so controller 0 is "Pad" with 3 LEDs and controller 1 is "Other"
        // with 2.
        m_Server.publish({strip("Pad", 3), strip("Other", 2)});
        SdkServerOptions options;
        // Port 0 lets the system choose a free port; port() reports the one chosen.
        options.port = 0;
        ASSERT_EQ(m_Server.start(m_Actions, options), 0);
    }
    void TearDown() override {
        // Client sockets are closed before the server stops.
        for (int fd : m_Fds)
            ::close(fd);
        m_Server.stop();
    }

    int connect() {
        int fd = -1;
        EXPECT_EQ(net::tcpConnect("127.0.0.1", m_Server.port(), fd), 0);
        // A failing test gives up after 2 s instead of hanging.
        timeval limit{2, 0};
        // With SO_RCVTIMEO set, a recv that gets nothing for 2 s fails instead of blocking.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        m_Fds.push_back(fd);
        return fd;
    }
    static void sendBytes(int fd, const Bytes& bytes) {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    static Bytes request(std::uint32_t device, std::uint32_t id, const Bytes& payload = {}) {
        return encodePacket(device, id, payload);
    }
    // One whole packet; empty when the connection closed (or nothing came within 2 s).
    static Bytes receivePacket(int fd) {
        Bytes packet(kHeaderSize);
        // Reads the fixed-size header first, since the payload length is known only from its size
        // field.
        if (!receiveAll(fd, packet.data(), kHeaderSize))
            return {};
        const auto header =
            decodeHeader(std::span<const std::uint8_t, kHeaderSize>(packet.data(), kHeaderSize));
        if (!header)
            return {};
        packet.resize(kHeaderSize + header->size);
        if (!receiveAll(fd, packet.data() + kHeaderSize, header->size))
            return {};
        return packet;
    }
    static bool receiveAll(int fd, std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t got = ::recv(fd, data, size, 0);
            // 0 means the peer closed; -1 covers the receive timeout and errors. Either way the
            // packet is incomplete.
            if (got <= 0)
                return false;
            data += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }
    // True when the server closed the connection without sending a byte.
    static bool closedSilently(int fd) {
        std::uint8_t byte = 0;
        // recv returns 0 only on an orderly close with nothing left to read. A byte that arrives,
        // or the timeout, gives a different result.
        return ::recv(fd, &byte, 1, 0) == 0;
    }

    RecordingActions m_Actions;
    SdkServer m_Server;
    std::vector<int> m_Fds;
};

Bytes u32(std::uint32_t value) {
    Writer w;
    w.u32(value);
    return w.bytes();
}

TEST_F(SdkServerTest, AnswersVersionCountAndControllerData) {
    const int fd = connect();
    // The client offers version 9 and the answer carries kHighestVersion instead.
    sendBytes(fd, request(0, kRequestProtocolVersion, u32(9)));
    EXPECT_EQ(receivePacket(fd), encodeVersionAnswer(kHighestVersion));
    // Setting the name gets no answer, so the next packet read is the count answer.
    sendBytes(fd, request(0, kSetClientName, {'t', 'e', 's', 't', 0}));
    sendBytes(fd, request(0, kRequestControllerCount));
    EXPECT_EQ(receivePacket(fd), encodeCountAnswer(2));
    // At the version asked, never above the codec's; a v0 request may be empty or a 0.
    for (const Bytes& payload : {u32(3), u32(7), Bytes{}, u32(0)}) {
        sendBytes(fd, request(1, kRequestControllerData, payload));
        // payload[0] is the whole value here, because each version fits in one byte. An empty
        // payload means version 0.
        const std::uint32_t version = payload.empty() ? 0 : negotiatedVersion(payload[0]);
        EXPECT_EQ(receivePacket(fd), encodePacket(1, kRequestControllerData,
                                                  encodeController(strip("Other", 2), version)));
    }
    sendBytes(fd, request(0, kRequestProfileList));
    EXPECT_EQ(receivePacket(fd), encodeEmptyList(kRequestProfileList));

    // A client of an older version gets its own.
    const int old = connect();
    sendBytes(old, request(0, kRequestProtocolVersion, u32(2)));
    EXPECT_EQ(receivePacket(old), encodeVersionAnswer(2));
}

TEST_F(SdkServerTest, HandsOnCheckedRequests) {
    const int fd = connect();
    sendBytes(fd, request(0, kRequestProtocolVersion, u32(5)));
    receivePacket(fd);
    sendBytes(fd, request(0, kSetClientName, {'f', 'x', 0}));
    Writer leds;
    // Size word 14 = 4 + 2 + 2 × 4. Controller 0 has three LEDs, so the third is filled from its
    // published colour, which is zero.
    leds.u32(6 + 2 * 4);
    leds.u16(2);
    leds.colour({1, 2, 3});
    leds.colour({4, 5, 6});
    sendBytes(fd, request(0, kUpdateLeds, leds.bytes()));
    Writer single;
    single.u32(2);
    single.colour({7, 8, 9});
    sendBytes(fd, request(0, kUpdateSingleLed, single.bytes()));
    sendBytes(fd, request(1, kSetCustomMode));
    // Breathing with speed beyond its range, brightness, a direction it has no axis for.
    Writer mode;
    mode.u32(0);
    mode.i32(1);
    mode.string("Breathing");
    for (const std::uint32_t word : {0u, 0u, 0u, 4u, 0u, 4u, 1u, 1u, 9u, 2u, 3u, 2u})
        mode.u32(word);
    mode.u16(1);
    mode.colour({10, 20, 30});
    mode.patchU32(0, static_cast<std::uint32_t>(mode.size()));
    sendBytes(fd, request(0, kSaveMode, mode.bytes()));

    // Four calls: the name and version requests are not handed on, and the save-mode request
    // arrives with save set.
    const auto calls = m_Actions.waitFor(4);
    ASSERT_EQ(calls[0].what, "colours");
    EXPECT_EQ(calls[0].client, "fx");
    EXPECT_EQ(calls[0].colours, (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}}));
    ASSERT_EQ(calls[1].what, "colours");
    EXPECT_EQ(calls[1].colours, (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(calls[2].what, "custom");
    EXPECT_EQ(calls[2].controller, 1u);
    ASSERT_EQ(calls[3].what, "mode");
    const ModeChange& change = calls[3].mode;
    EXPECT_EQ(change.modeIndex, 1u);
    EXPECT_TRUE(change.save);
    // The out-of-range speed is capped at Breathing's speedMax of 4.
    EXPECT_EQ(change.speed, 4u);
    EXPECT_EQ(change.brightness, 2u);
    EXPECT_FALSE(change.direction);
    EXPECT_EQ(change.colourMode, kColourModeSpecific);
    EXPECT_EQ(change.colours, (std::vector<Rgb>{{10, 20, 30}}));
}

TEST_F(SdkServerTest, BadRequestsAreClosedWithNothingSent) {
    Writer tooMany;  // four colours for a controller of three LEDs
    // Size word 22 = 4 + 2 + 4 × 4. Controller 0 has only three LEDs.
    tooMany.u32(6 + 4 * 4);
    tooMany.u16(4);
    for (int i = 0; i < 4; ++i)
        tooMany.colour({});
    Writer noZone;
    // Size word 10 = 4 + 4 (zone index 1) + 2 (count 0). Each controller has only zone 0.
    noZone.u32(10);
    noZone.u32(1);
    noZone.u16(0);
    Writer noMode;
    noMode.u32(0);
    // Mode index 2 does not exist; the controllers have modes 0 and 1 only.
    noMode.i32(2);
    noMode.string("Direct");
    for (int i = 0; i < 9; ++i)
        noMode.u32(0);
    noMode.u16(0);
    noMode.patchU32(0, static_cast<std::uint32_t>(noMode.size()));
    Bytes huge = request(0, kUpdateLeds);
    // Bytes 12 to 15 are the header's payload size, set here to all ones.
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"garbage",
         Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}},
        {"data size 0xFFFFFFFF", huge},
        {"unknown device index", request(2, kRequestControllerData, u32(5))},
        {"unknown device for LEDs", request(7, kSetCustomMode)},
        {"more colours than LEDs", request(0, kUpdateLeds, tooMany.bytes())},
        {"no such zone", request(0, kUpdateZoneLeds, noZone.bytes())},
        {"no such LED", request(1, kUpdateSingleLed, Bytes{2, 0, 0, 0, 1, 2, 3, 0})},
        {"no such mode", request(0, kUpdateMode, noMode.bytes())},
        {"version of a wrong size", request(0, kRequestProtocolVersion, Bytes{5, 0})},
        {"a count request with a payload", request(0, kRequestControllerCount, u32(0))},
    };
    // Each case uses a fresh connection, because the server closes a connection once it refuses a
    // request.
    for (const Case& c : cases) {
        const int fd = connect();
        sendBytes(fd, c.bytes);
        EXPECT_TRUE(closedSilently(fd)) << c.what;
    }
    // One refusal is counted for each case.
    EXPECT_EQ(m_Server.stats().refused, cases.size());
}

TEST_F(SdkServerTest, HalfAHeaderStallsNobody) {
    const int stalled = connect();
    // Seven of the sixteen header bytes, leaving this connection waiting for the rest.
    sendBytes(stalled, Bytes{'O', 'R', 'G', 'B', 0, 0, 0});
    const int other = connect();
    sendBytes(other, request(0, kRequestProtocolVersion, u32(5)));
    EXPECT_EQ(receivePacket(other), encodeVersionAnswer(5));
    sendBytes(other, request(0, kRequestControllerCount));
    EXPECT_EQ(receivePacket(other), encodeCountAnswer(2));
    // The stalled one goes on where it stopped.
    sendBytes(stalled, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(receivePacket(stalled), encodeCountAnswer(2));
}

TEST_F(SdkServerTest, ANewDeviceListIsAnnounced) {
    const int fd = connect();
    sendBytes(fd, request(0, kRequestControllerCount));
    EXPECT_EQ(receivePacket(fd), encodeCountAnswer(2));
    // Colours alone change nothing a client has to read again; a device leaving does.
    std::vector<Controller> coloured = {strip("Pad", 3), strip("Other", 2)};
    coloured[0].colours[0] = {9, 9, 9};
    m_Server.publish(coloured);
    m_Server.publish({strip("Pad", 3)});
    EXPECT_EQ(receivePacket(fd), encodePacket(0, kDeviceListUpdated, {}));
    sendBytes(fd, request(0, kRequestControllerCount));
    EXPECT_EQ(receivePacket(fd), encodeCountAnswer(1));
    ::close(fd);
    // Cleared so that TearDown does not close this descriptor a second time.
    m_Fds.clear();
    // Closing the socket reaches the actions as onClientGone.
    const auto calls = m_Actions.waitFor(1);
    EXPECT_EQ(calls.back().what, "gone");
}

TEST(SdkServerAddress, ListensOnLoopbackByDefaultAndRefusesATakenPort) {
    RecordingActions actions;
    SdkServer first;
    SdkServerOptions options;
    options.port = 0;
    ASSERT_EQ(first.start(actions, options), 0);
    // start leaves the default host in place, and the default is loopback.
    EXPECT_EQ(options.host, "127.0.0.1");
    SdkServer second;
    options.port = first.port();
    // The port the first server bound is refused with EADDRINUSE; an unparsable host is refused
    // with EINVAL.
    EXPECT_EQ(second.start(actions, options), EADDRINUSE);
    options.host = "not-an-address";
    EXPECT_EQ(second.start(actions, options), EINVAL);
    std::string host;
    std::uint16_t port = 0;
    // The brackets around an IPv6 host are removed. A missing port, or one above 65535, makes the
    // split fail.
    EXPECT_TRUE(net::splitHostPort("[::1]:6742", host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 6742);
    EXPECT_FALSE(net::splitHostPort("127.0.0.1", host, port));
    EXPECT_FALSE(net::splitHostPort("127.0.0.1:99999", host, port));
}

}  // namespace
}  // namespace qm::sdk
