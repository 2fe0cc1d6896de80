/*
 * Runs the audio companion on a thread of its own. run repeats runOnce, which starts a LevelSource
 * through the starter, publishes it in m_Source, sends the start controls and any stored colour,
 * then reads frames until the source ends, its stream breaks or a stop is requested. m_Lock guards
 * m_Source, so setStyleColour and sendCommand from other threads reach only a source that is still
 * alive. Between runs the thread waits on m_Clock, and stop wakes both the source and that wait
 * before it joins.
 */
#include "music/audio_watchdog.h"

#include <algorithm>

#include "platform/timed_wait.h"
#include "platform/trace.h"

namespace qm::music {

namespace ap = audio_packets;

AudioWatchdog::AudioWatchdog(Clock& clock, LevelSourceStarter& starter, MusicListener& listener,
                             Dispatcher* dispatcher,
                             std::function<void(const CompanionStatus&)> onStatus)
    : m_Clock(clock),
      m_Starter(starter),
      m_Listener(listener),
      m_Dispatcher(dispatcher),
      m_OnStatus(std::move(onStatus)) {}

AudioWatchdog::~AudioWatchdog() {
    stop();
}

void AudioWatchdog::start() {
    // Under m_ThreadLock a second start while the thread runs does nothing, and it cannot race
    // stop.
    std::lock_guard lock(m_ThreadLock);
    if (m_Thread.joinable())
        return;
    m_Thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

void AudioWatchdog::stop() {
    std::lock_guard threadLock(m_ThreadLock);
    if (!m_Thread.joinable())
        return;
    // request_stop alone would not end a thread blocked in source->next or in the restart wait.
    // wake makes next return Woken and notify_all ends the wait, and each rechecks the token that
    // is already set.
    m_Thread.request_stop();
    {
        // Held so that runOnce cannot clear and destroy the source between the null check and
        // wake.
        std::lock_guard lock(m_Lock);
        if (m_Source != nullptr)
            m_Source->wake();
    }
    m_Changed.notify_all();
    m_Thread.join();
    m_Thread = {};
}

void AudioWatchdog::setStyleColour(const ap::StyleColour& colour) {
    std::lock_guard lock(m_Lock);
    // Stored before sending, so runOnce sends it again after each start; with no source running
    // the send is skipped.
    m_Colour = colour;
    sendLocked(ap::encodeStyleColour(colour));
}

void AudioWatchdog::sendCommand(const ap::Control& control) {
    std::lock_guard lock(m_Lock);
    // Not stored: a command given while no companion runs is lost.
    sendLocked(ap::encodeControl(control));
}

int AudioWatchdog::starts() const {
    std::lock_guard lock(m_Lock);
    return m_Starts;
}

void AudioWatchdog::waitForRestartWait(int n) const {
    std::unique_lock lock(m_Lock);
    // The count rises under m_Lock and is notified there, so a wait that begins after the n-th
    // restart wait returns at once.
    m_RestartWaiting.wait(lock, [&] { return m_RestartWaits >= n; });
}

// Callers hold m_Lock. runOnce clears m_Source under it before the source is destroyed, so a send
// never reaches a freed source.
void AudioWatchdog::sendLocked(const std::vector<std::uint8_t>& frame) {
    if (m_Source != nullptr && !m_Source->send(frame))
        trace("audio companion: a frame to it was dropped (its input is full or closed)");
}

void AudioWatchdog::report(CompanionStatus status) {
    if (!m_OnStatus)
        return;
    if (m_Dispatcher == nullptr) {
        m_OnStatus(status);
        return;
    }
    // The posted task holds copies of the callback and the status, not this.
    m_Dispatcher->post([callback = m_OnStatus, status = std::move(status)] { callback(status); });
}

void AudioWatchdog::run(std::stop_token stop) {
    int failures = 0;
    bool told = false;
    while (!stop.stop_requested()) {
        std::string failure;
        bool noServer = false;
        // A run that delivered levels resets the count, so the next failure is told again and the
        // next delay is back to 1 s.
        if (runOnce(stop, failure, noServer)) {
            failures = 0;
            told = false;
        } else if (!stop.stop_requested()) {
            ++failures;
            tracef("audio companion: %s", failure.c_str());
            // Once per run of failures, not on every retry.
            if (!told) {
                told = true;
                report({noServer ? CompanionStatus::State::NoSoundServer
                                 : CompanionStatus::State::StartFailed,
                        failure});
            }
        }
        if (stop.stop_requested())
            break;
        auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(kRestartDelay);
        // Doubles once per failure after the first: 0 or 1 failures wait 1 s, 2 wait 2 s, 4 wait 8
        // s; at 5 the loop stops at 16 s and the min brings it to 10 s.
        for (int i = 1; i < failures && delay < kLongestRetry; ++i)
            delay *= 2;
        delay = std::min<std::chrono::milliseconds>(delay, kLongestRetry);
        const Clock::time_point until = m_Clock.now() + delay;
        // Joins the clock only while it waits: a fake clock's settle() does not wait for a
        // thread that waits on the companion instead.
        TimedWait wait(m_Clock, m_Lock, m_Changed);
        std::unique_lock lock(m_Lock);
        // Raised under the same lock the wait uses, so a test that sees it and then moves the
        // clock cannot miss the wait.
        ++m_RestartWaits;
        m_RestartWaiting.notify_all();
        // The predicate is never true, so the wait ends only at until or when stop is requested.
        wait.until(lock, stop, until, [] { return false; });
    }
    trace("audio watchdog stopped");
}

bool AudioWatchdog::runOnce(const std::stop_token& stop, std::string& failure, bool& noServer) {
    std::string error;
    std::unique_ptr<LevelSource> source = m_Starter.start(error);
    if (!source) {
        failure = "Record open failed! " + error;
        return false;
    }
    // Each run compares its first packet with zeros, not with the last run's levels.
    m_Reducer.reset();
    {
        // Publishing the source and sending the start controls under one lock keeps other threads'
        // commands from landing between them.
        std::lock_guard lock(m_Lock);
        m_Source = source.get();
        ++m_Starts;
        for (std::int32_t command : {ap::kRegister, ap::kRegistered, ap::kStart})
            sendLocked(ap::encodeControl({command, 0}));
        if (m_Colour)
            sendLocked(ap::encodeStyleColour(*m_Colour));
    }
    ap::FrameReader reader;
    bool delivered = false;
    LevelSource::End end;
    std::vector<std::uint8_t> bytes;
    bool ended = false;
    while (!stop.stop_requested()) {
        bytes.clear();
        const LevelSource::Next next = source->next(bytes, end);
        if (next == LevelSource::Next::Ended) {
            ended = true;
            break;
        }
        // Woken only brings the loop back to check the stop token.
        if (next != LevelSource::Next::Bytes)
            continue;
        reader.feed(bytes);
        for (ap::Frame frame; reader.next(frame);)
            handle(frame, delivered);
        // After a break, end keeps its defaults (status 0, no message), so a run that delivered
        // nothing reads as a plain start failure.
        if (reader.broken()) {
            trace("audio companion: its stream is out of step; starting it again");
            break;
        }
    }
    {
        std::lock_guard lock(m_Lock);
        // Cleared before source.reset, so no other thread can send to the destroyed source.
        m_Source = nullptr;
    }
    source.reset();
    // A run that delivered any levels is a success, even if the companion ended afterwards.
    if (delivered || stop.stop_requested())
        return true;
    // For example, an exit with status 3 and a last stderr line "x" gives "no sound server
    // (quillmark-audio ended with status 3): x".
    noServer = ended && end.status == kExitNoSoundServer;
    failure = noServer ? "no sound server" : "Record open failed!";
    if (ended)
        failure += " (quillmark-audio ended with status " + std::to_string(end.status) + ")";
    if (!end.message.empty())
        failure += ": " + end.message;
    return false;
}

void AudioWatchdog::handle(const ap::Frame& frame, bool& delivered) {
    switch (frame.type) {
        case ap::kLevels:
            if (const auto levels = ap::decodeLevels(frame.payload)) {
                // Only a level packet that decodes counts as delivery; band and marker packets do
                // not.
                delivered = true;
                if (const auto bands = m_Reducer.add(*levels))
                    m_Listener.audioLevels(*bands);
            } else {
                trace("audio companion: a level packet longer than 500 values was refused");
            }
            return;
        case ap::kBands:
            if (const auto values = ap::decodeBandValues(frame.payload))
                m_Listener.audioBands(*values);
            else
                trace("audio companion: a band packet longer than 6 values was refused");
            return;
        case ap::kMarker:
            if (const auto marker = ap::decodeMarker(frame.payload))
                m_Listener.marker(*marker);
            return;
        default:
            return;  // not ours to read
    }
}

}  // namespace qm::music
