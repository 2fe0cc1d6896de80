/*
 * Runs one background thread that drives a SyncEffect and writes each colour it yields into every
 * member device's colour buffer. synchronise() sets each open member to the mode that matches the
 * source's effect, marks it a member, and swaps in the new list and effect under m_Lock. remove()
 * and clear() drop members. Every change bumps m_Generation, which the thread compares against to
 * end its waits early. Pacing comes from a TickPacer that exists only while some member takes
 * part.
 */
#include "device/model/sync_lighting.h"

#include <algorithm>

#include "device/model/tessarin_usb_device.h"
#include "lighting/tick_pacer.h"
#include "platform/timed_wait.h"
#include "platform/trace.h"

namespace qm {

SyncLighting::SyncLighting(Clock& clock) : m_Clock(clock) {}

SyncLighting::~SyncLighting() {
    stop();
}

bool SyncLighting::synchronise(CTessarinUSBDevice& source,
                               const std::vector<CTessarinUSBDevice*>& members) {
    const light::LightSettings settings = source.Lighting().engine().settings();
    const std::optional<SyncType> type = syncTypeFor(source.Lighting().kind(), settings.mode);
    if (!type) {
        tracef("%s: mode %d has no synchronised effect", source.DeviceName().c_str(),
               settings.mode);
        return false;
    }
    std::vector<CTessarinUSBDevice*> joined;
    for (CTessarinUSBDevice* device : members) {
        // Null, closed and repeated entries are skipped; a former member skipped here is unjoined
        // by the loop below.
        if (device == nullptr || !device->Transport().IsOpen() ||
            std::find(joined.begin(), joined.end(), device) != joined.end())
            continue;
        light::LightSettings own = settings;
        own.mode = modeFor(device->Lighting().kind(), *type);
        device->SetLightSettings(own);
        device->JoinSyncLighting(true);
        joined.push_back(device);
    }
    {
        std::lock_guard lock(m_Lock);
        for (CTessarinUSBDevice* device : m_Members)
            if (std::find(joined.begin(), joined.end(), device) == joined.end())
                device->JoinSyncLighting(false);
        m_Members = std::move(joined);
        // A fresh SyncEffect restarts the pass count, phase, spectrum index and blink state.
        m_Effect.emplace(*type, settings);
        ++m_Generation;
        // The thread is created once; later calls only change the list and effect and wake it.
        if (!m_Thread.joinable())
            m_Thread = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    // Notified after the lock is released, so the woken thread can take it straight away.
    m_Wake.notify_all();
    return true;
}

void SyncLighting::remove(CTessarinUSBDevice& device) {
    std::lock_guard lock(m_Lock);
    const auto it = std::find(m_Members.begin(), m_Members.end(), &device);
    if (it == m_Members.end())
        return;
    m_Members.erase(it);
    device.JoinSyncLighting(false);
    ++m_Generation;
}

void SyncLighting::clear() {
    std::lock_guard lock(m_Lock);
    for (CTessarinUSBDevice* device : m_Members)
        device->JoinSyncLighting(false);
    m_Members.clear();
    ++m_Generation;
}

std::vector<CTessarinUSBDevice*> SyncLighting::members() const {
    std::lock_guard lock(m_Lock);
    return m_Members;
}

std::optional<SyncType> SyncLighting::type() const {
    std::lock_guard lock(m_Lock);
    return m_Effect ? std::optional<SyncType>(m_Effect->type()) : std::nullopt;
}

// The thread is moved out under the lock but joined without it, because run() takes m_Lock on
// every pass and would never finish while it is held here.
void SyncLighting::stop() {
    std::jthread thread;
    {
        std::lock_guard lock(m_Lock);
        thread = std::move(m_Thread);
    }
    if (!thread.joinable())
        return;
    thread.request_stop();
    thread.join();
}

void SyncLighting::run(std::stop_token stop) {
    TimedWait wait(m_Clock, m_Lock, m_Wake);
    std::optional<light::TickPacer> ticks;
    while (!stop.stop_requested()) {
        Clock::time_point next;
        std::uint64_t seen;
        {
            std::unique_lock lock(m_Lock);
            seen = m_Generation;
            // This pass's members; the lock stays held while they are written, so a device
            // removed is never touched afterwards.
            std::vector<CTessarinUSBDevice*> members;
            // Only members that are open and still flagged as sync members are written on this
            // pass.
            for (CTessarinUSBDevice* device : m_Members)
                if (device->Transport().IsOpen() && device->Transport().IsSyncMember())
                    members.push_back(device);
            if (members.empty() || !m_Effect) {
                // Nobody takes part: sleep until that changes.
                ticks.reset();
                wait.until(lock, stop, [&] { return m_Generation != seen; });
                continue;
            }
            if (!ticks)
                ticks.emplace(m_Clock);
            // All ticks that are due run back to back, so a late wake-up catches up; every pass
            // that yields a colour fills every LED of every participant.
            for (int due = ticks->due(); due > 0; --due) {
                if (const std::optional<LedColour> colour = m_Effect->pass(m_Clock.now()))
                    for (CTessarinUSBDevice* device : members)
                        device->Lighting().colours().fill(*colour);
            }
            next = ticks->nextTick();
        }
        std::unique_lock lock(m_Lock);
        // Sleeps until the next tick, a stop request, or a generation change, whichever comes
        // first.
        wait.until(lock, stop, next, [&] { return m_Generation != seen; });
    }
    trace("synchronised lighting thread ended");
}

}  // namespace qm
