/*
 * Runs a device's host lighting. The constructor gives the engine its effect source: the
 * keyboard's preview renderer, or the own effects built for the other kinds. Setters change the
 * engine or the layout and then call wake(), which raises a generation counter under m_Lock. The
 * lighting thread reads that counter before it asks its owner anything, so a change made during a
 * pass still ends the wait that follows. stop() takes the thread out under m_ThreadLock and joins
 * it after releasing that lock.
 */
#include "device/model/device_lighting.h"

#include <algorithm>
#include <optional>

#include "lighting/headset_effects.h"
#include "lighting/mouse_effects.h"
#include "lighting/mousepad_effects.h"
#include "lighting/tick_pacer.h"
#include "platform/timed_wait.h"
#include "platform/trace.h"

namespace qm {

namespace {

// The own modes of the kinds the keyboard's preview does not render; each device object its own
// state.
std::unique_ptr<light::OwnEffects> ownEffectsFor(light::LightingKind kind) {
    switch (kind) {
        case light::LightingKind::Mouse:
            return std::make_unique<light::MouseEffects>();
        case light::LightingKind::Mousepad:
            return std::make_unique<light::MousepadEffects>();
        case light::LightingKind::Headset:
            return std::make_unique<light::HeadsetEffects>();
        // The keyboard has no own effects, because its preview renders the effects.
        case light::LightingKind::Keyboard:
            break;
    }
    return nullptr;
}

}  // namespace

// The engine takes m_Preview or m_OwnEffects, so both members must be declared, and so built,
// before m_Engine.
DeviceLighting::DeviceLighting(Clock& clock, light::LightingKind kind, LightingOwner& owner)
    : m_Clock(clock),
      m_Kind(kind),
      m_Owner(owner),
      m_Preview(kind == light::LightingKind::Keyboard ? std::make_unique<light::KeyboardPreview>()
                                                      : nullptr),
      m_OwnEffects(ownEffectsFor(kind)),
      m_Engine(clock, kind,
               m_Preview ? static_cast<light::OwnEffects*>(m_Preview.get()) : m_OwnEffects.get()) {
    // The music frame follows fresh bands at once, not on the next lighting tick.
    if (m_Preview)
        m_Preview->audio().setWakeUp([this] { wake(); });
}

// The thread is joined first, so no pass runs while the preview's audio wake-up is being cleared.
DeviceLighting::~DeviceLighting() {
    stop();
    if (m_Preview)
        m_Preview->audio().setWakeUp({});
}

light::MouseEffects* DeviceLighting::mouseEffects() {
    // The cast holds only because ownEffectsFor builds MouseEffects for the Mouse kind.
    return m_Kind == light::LightingKind::Mouse
               ? static_cast<light::MouseEffects*>(m_OwnEffects.get())
               : nullptr;
}

void DeviceLighting::setSettings(const light::LightSettings& settings, bool restart) {
    m_Engine.setSettings(settings, restart);
    wake();
}

void DeviceLighting::loadLists(light::LightLists lists) {
    m_Engine.loadLists(std::move(lists));
    wake();
}

void DeviceLighting::setFrameLayout(FrameLayout layout) {
    {
        std::lock_guard lock(m_Lock);
        m_Layout = std::move(layout);
    }
    wake();
}

DeviceLighting::FrameLayout DeviceLighting::frameLayout() const {
    std::lock_guard lock(m_Lock);
    return m_Layout;
}

void DeviceLighting::start() {
    std::lock_guard lock(m_ThreadLock);
    if (m_Thread.joinable())
        return;
    m_Thread = std::jthread([this](std::stop_token stop) { run(stop); });
    // Counts real starts only; a start while the thread runs returns before this line.
    ++m_Starts;
}

void DeviceLighting::stop() {
    std::jthread thread;
    {
        std::lock_guard lock(m_ThreadLock);
        // Joining outside the lock keeps running() and starts() from waiting on the join; a second
        // stop finds nothing to join.
        thread = std::move(m_Thread);
    }
    if (!thread.joinable())
        return;
    thread.request_stop();
    thread.join();
}

bool DeviceLighting::running() const {
    std::lock_guard lock(m_ThreadLock);
    return m_Thread.joinable();
}

int DeviceLighting::starts() const {
    std::lock_guard lock(m_ThreadLock);
    return m_Starts;
}

void DeviceLighting::wake() {
    {
        std::lock_guard lock(m_Lock);
        // This is a counter rather than a flag: the loop compares it with its own snapshot, so a
        // wake between the snapshot and the wait is not lost.
        ++m_Generation;
    }
    m_Wake.notify_all();
}

FrameStats DeviceLighting::frameStats() const {
    std::lock_guard lock(m_Lock);
    return m_Stats;
}

std::uint64_t DeviceLighting::passes() const {
    std::lock_guard lock(m_Lock);
    return m_Passes;
}

void DeviceLighting::run(std::stop_token stop) {
    TimedWait wait(m_Clock, m_Lock, m_Wake);
    std::optional<light::TickPacer> ticks;
    FramePacer frames;
    bool framing = false;
    while (!stop.stop_requested()) {
        std::uint64_t seen;
        {
            std::lock_guard lock(m_Lock);
            // Taken before the owner is asked, so any wake() after this point makes the wait below
            // return at once.
            seen = m_Generation;
        }
        if (!m_Owner.LightingWanted()) {
            // Nothing to render: sleep until something changes.
            ticks.reset();
            framing = false;
            std::unique_lock lock(m_Lock);
            wait.until(lock, stop, [&] { return m_Generation != seen; });
            continue;
        }
        if (!ticks)
            ticks.emplace(m_Clock);

        // This can be 0, for example when wake() ended the wait early; then only stepOnInput can
        // make a pass. With due 2 and fresh true, m_Passes grows by 3.
        const int due = ticks->due();
        bool fresh = false;
        if (m_Owner.LightingOwnSteps()) {
            for (int i = 0; i < due; ++i)
                m_Engine.tick();
            fresh = m_Engine.stepOnInput();
            if (due > 0 || fresh) {
                std::lock_guard lock(m_Lock);
                m_Passes += static_cast<std::uint64_t>(due) + (fresh ? 1u : 0u);
            }
        }
        Clock::time_point next = ticks->nextTick();

        if (m_Owner.FramesWanted()) {
            const Clock::time_point now = m_Clock.now();
            if (!framing) {
                frames.restart(now);
                framing = true;
            }
            // Input that made a fresh pass asks the pacer to send its frame sooner.
            if (fresh)
                frames.hurry(now);
            if (frames.due(now, m_Owner.FramePeriod()) == FramePacer::Action::Send) {
                const int result = m_Owner.SendFrameNow();
                // A frame dropped for configuration is not recorded as a sent or failed frame.
                if (result == kFrameLinkBusy)
                    frames.dropped();  // configuration goes first; the next frame is fresh
                else
                    frames.sent(result, now, m_Clock.now());
            }
            {
                std::lock_guard lock(m_Lock);
                m_Stats = frames.stats();
            }
            // The thread sleeps until the earlier of the next lighting tick and the next frame.
            next = std::min(next, frames.nextFrame());
        } else {
            framing = false;
        }
        std::unique_lock lock(m_Lock);
        // The wait ends at next, on a stop request, or when wake() changes the generation.
        wait.until(lock, stop, next, [&] { return m_Generation != seen; });
    }
    trace("lighting thread ended");
}

}  // namespace qm
