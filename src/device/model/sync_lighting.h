// Synchronised lighting: every member device follows one effect, driven by one thread that gives
// each pass's colour to every LED of every member. The members' own lighting threads skip their
// steps meanwhile (the sync member flag of their transport) and go on sending their frames.
//
// The thread sleeps while no member takes part, waking on start() or stop; each pass works on a
// snapshot of the member list, so members may be added or removed from the UI thread at any
// time. Devices must outlive the object, or be removed first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "device/model/sync_effect.h"
#include "platform/clock.h"

namespace qm {

class CTessarinUSBDevice;

class SyncLighting {
public:
    explicit SyncLighting(Clock& clock);
    ~SyncLighting();
    SyncLighting(const SyncLighting&) = delete;
    SyncLighting& operator=(const SyncLighting&) = delete;

    // Makes every open device of members (the source among them) follow the source's effect: each
    // gets its kind's mode for the effect with the source's settings, written as its settings
    // write does, and joins. False, with nothing changed, when the source's mode has no
    // synchronised effect.
    bool synchronise(CTessarinUSBDevice& source, const std::vector<CTessarinUSBDevice*>& members);
    // A device leaves (its entry's sync check cleared, or it goes away).
    void remove(CTessarinUSBDevice& device);
    // Every member leaves; the thread sleeps.
    void clear();

    std::vector<CTessarinUSBDevice*> members() const;
    std::optional<SyncType> type() const;

    // The thread: started by the first synchronise, stopped and joined by destruction.
    void stop();

private:
    void run(std::stop_token stop);

    Clock& m_Clock;
    mutable std::mutex m_Lock;  // everything below but the thread
    std::condition_variable_any m_Wake;
    std::uint64_t m_Generation = 0;
    std::vector<CTessarinUSBDevice*> m_Members;
    std::optional<SyncEffect> m_Effect;
    std::jthread m_Thread;
};

}  // namespace qm
