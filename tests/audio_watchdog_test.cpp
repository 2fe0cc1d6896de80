// The audio companion's watchdog over a test double of the companion: what it tells each start,
// the bands it hands on, restarts on a fake clock, failures told once per run, and the real
// companion program with a WAV file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "music/audio_watchdog.h"
#include "music/wav_file.h"
#include "platform/atomic_file.h"

namespace {

using namespace qm;
using namespace qm::music;
namespace ap = qm::audio_packets;
using Bytes = std::vector<std::uint8_t>;

// A companion double: the test gives it bytes to say and ends it; it keeps what it was sent.
class FakeSource final : public LevelSource {
public:
    bool send(std::span<const std::uint8_t> frame) override {
        std::lock_guard lock(m_Lock);
        m_Reader.feed(frame);
        for (ap::Frame f; m_Reader.next(f);)
            received.push_back(f);
        return true;
    }
    Next next(Bytes& bytes, End& end) override {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock, [&] { return !m_Said.empty() || m_Ended || m_Woken; });
        if (!m_Said.empty()) {
            bytes = std::move(m_Said.front());
            m_Said.pop_front();
            return Next::Bytes;
        }
        if (m_Woken) {
            m_Woken = false;
            return Next::Woken;
        }
        end = m_End;
        return Next::Ended;
    }
    void wake() override {
        std::lock_guard lock(m_Lock);
        m_Woken = true;
        m_Changed.notify_all();
    }

    void say(const Bytes& frame) {
        std::lock_guard lock(m_Lock);
        m_Said.push_back(frame);
        m_Changed.notify_all();
    }
    void end(int status, std::string message = {}) {
        std::lock_guard lock(m_Lock);
        m_Ended = true;
        m_End = {status, std::move(message)};
        m_Changed.notify_all();
    }
    std::vector<ap::Frame> sent() {
        std::lock_guard lock(m_Lock);
        return received;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<Bytes> m_Said;
    bool m_Ended = false;
    bool m_Woken = false;
    End m_End;
    ap::FrameReader m_Reader;
    std::vector<ap::Frame> received;
};

// Hands out FakeSources (kept alive here so the test can talk to them), or fails.
class FakeStarter final : public LevelSourceStarter {
public:
    std::unique_ptr<LevelSource> start(std::string& error) override {
        std::lock_guard lock(m_Lock);
        ++m_Calls;
        m_Changed.notify_all();
        if (failNext > 0) {
            --failNext;
            error = "no such program";
            return nullptr;
        }
        auto source = std::make_shared<FakeSource>();
        m_Sources.push_back(source);
        struct Handle final : LevelSource {
            std::shared_ptr<FakeSource> s;
            bool send(std::span<const std::uint8_t> f) override { return s->send(f); }
            Next next(Bytes& b, End& e) override { return s->next(b, e); }
            void wake() override { s->wake(); }
        };
        auto handle = std::make_unique<Handle>();
        handle->s = source;
        return handle;
    }
    // The n-th source started (1-based), once it exists.
    std::shared_ptr<FakeSource> source(std::size_t n) {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock, [&] { return m_Sources.size() >= n; });
        return m_Sources[n - 1];
    }
    int calls() {
        std::lock_guard lock(m_Lock);
        return m_Calls;
    }
    int failNext = 0;  // set before start

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::shared_ptr<FakeSource>> m_Sources;
    int m_Calls = 0;
};

class Listener final : public MusicListener {
public:
    void audioLevels(const Bands& b) override {
        std::lock_guard lock(m_Lock);
        bands.push_back(b);
        m_Changed.notify_all();
    }
    void audioBands(const ap::BandValues& v) override {
        std::lock_guard lock(m_Lock);
        values.push_back(v);
        m_Changed.notify_all();
    }
    void status(const CompanionStatus& s) {
        std::lock_guard lock(m_Lock);
        statuses.push_back(s);
    }
    // Waits for the n-th band update or value packet.
    void waitFor(std::size_t bandCount, std::size_t valueCount = 0) {
        std::unique_lock lock(m_Lock);
        m_Changed.wait(lock,
                       [&] { return bands.size() >= bandCount && values.size() >= valueCount; });
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Bands> bands;
    std::vector<ap::BandValues> values;
    std::vector<CompanionStatus> statuses;
};

Bytes levelsFrame(std::int32_t value) {
    return ap::encodeFrame(ap::kLevels, std::vector<std::int32_t>(ap::kMaxLevels, value));
}

std::vector<std::int32_t> commands(const std::vector<ap::Frame>& frames) {
    std::vector<std::int32_t> out;
    for (const ap::Frame& f : frames)
        if (f.type == ap::kControl)
            out.push_back(ap::decodeControl(f.payload)->command);
    return out;
}

TEST(AudioWatchdog, EachStartHears031AndTheColourThenBandsFlowAndAnEndRestartsIt) {
    FakeClock clock;
    FakeStarter starter;
    Listener listener;
    AudioWatchdog watchdog(clock, starter, listener);
    watchdog.setStyleColour({10, 0, 30});
    watchdog.start();

    for (int run = 1; run <= 2; ++run) {
        auto source = starter.source(static_cast<std::size_t>(run));
        // Packets of short and over-long payloads: the over-long ones are refused.
        source->say(levelsFrame(900));
        source->say(ap::encodeFrame(ap::kLevels, std::vector<std::int32_t>(501, 5)));
        source->say(levelsFrame(900));
        const std::int32_t six[] = {1, 2, 3, 4, 5, 6};
        source->say(ap::encodeFrame(ap::kBands, six));
        source->say(ap::encodeFrame(ap::kLevels, std::vector<std::int32_t>{400, 400, 400, 400}));
        listener.waitFor(static_cast<std::size_t>(run), static_cast<std::size_t>(run));
        {
            std::lock_guard lock(listener.m_Lock);
            // Bands only with the third packet, from its differences to the second; the count
            // and the previous packet start again with each run.
            EXPECT_EQ(listener.bands.back()[0], 500);
            EXPECT_EQ(listener.bands.back()[1], 900);
            EXPECT_EQ(listener.values.back(), (ap::BandValues{1, 2, 3, 4, 5, 6}));
        }
        const auto sent = source->sent();
        EXPECT_EQ(commands(sent), (std::vector<std::int32_t>{0, 3, 1}));
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(ap::decodeStyleColour(sent[3].payload), (ap::StyleColour{10, 1, 30}));

        source->end(0);
        watchdog.waitForRestartWait(run);
        EXPECT_EQ(watchdog.starts(), run);
        clock.advance(AudioWatchdog::kRestartDelay - std::chrono::milliseconds(1));
        clock.settle();
        EXPECT_EQ(watchdog.starts(), run);
        clock.advance(std::chrono::milliseconds(1));
    }
    starter.source(3);
    watchdog.stop();
    EXPECT_EQ(watchdog.starts(), 3);
    std::lock_guard lock(listener.m_Lock);
    EXPECT_TRUE(listener.statuses.empty());
}

TEST(AudioWatchdog, FailuresAreToldOncePerRunOfFailures) {
    FakeClock clock;
    FakeStarter starter;
    Listener listener;
    starter.failNext = 3;
    AudioWatchdog watchdog(clock, starter, listener, nullptr,
                           [&](const CompanionStatus& s) { listener.status(s); });
    watchdog.start();
    // Three failed starts, retried after 1, 2 and 4 s.
    for (int wait = 1; wait <= 3; ++wait) {
        watchdog.waitForRestartWait(wait);
        clock.advance(AudioWatchdog::kRestartDelay * (1 << (wait - 1)));
    }
    // A start that ends before its first packet, for want of a sound server, continues the run.
    auto source = starter.source(1);
    source->end(kExitNoSoundServer, "quillmark-audio: no sound server");
    watchdog.waitForRestartWait(4);
    clock.advance(AudioWatchdog::kRestartDelay * 8);
    source = starter.source(2);
    source->say(levelsFrame(1));
    source->end(0);
    watchdog.waitForRestartWait(5);
    clock.advance(AudioWatchdog::kRestartDelay);
    // A new run of failures is told again.
    starter.source(3)->end(kExitNoSoundServer);
    watchdog.waitForRestartWait(6);
    watchdog.stop();
    EXPECT_EQ(starter.calls(), 6);
    std::lock_guard lock(listener.m_Lock);
    ASSERT_EQ(listener.statuses.size(), 2u);
    EXPECT_EQ(listener.statuses[0].state, CompanionStatus::State::StartFailed);
    EXPECT_NE(listener.statuses[0].message.find("Record open failed!"), std::string::npos);
    EXPECT_EQ(listener.statuses[1].state, CompanionStatus::State::NoSoundServer);
}

TEST(AudioWatchdog, AStreamOutOfStepIsDroppedAndStartedAgain) {
    FakeClock clock;
    FakeStarter starter;
    Listener listener;
    AudioWatchdog watchdog(clock, starter, listener);
    watchdog.start();
    auto first = starter.source(1);
    first->say(levelsFrame(1));
    first->say(Bytes{'Q', 'A', 1, 0, 0x01, 0x00, 0x01, 0x00});  // 65537 bytes announced
    watchdog.waitForRestartWait(1);
    clock.advance(AudioWatchdog::kRestartDelay);
    starter.source(2);
    watchdog.stop();
    EXPECT_EQ(watchdog.starts(), 2);
}

}  // namespace
