// A device's host lighting: its lighting engine (settings, lists, the LED colour model), the
// keyboard's preview renderer, the frame layout, and the device's lighting thread, which renders
// the effect on the lighting tick and sends the frames at the connection's rate.
//
// The thread runs only what is needed now: while its owner needs no host rendering (an on-board
// mode, the preview hidden, no synchronised lighting) it sleeps until wake() says something
// changed. It never polls, never sleeps after a failed frame, and is stopped and joined, never
// terminated. A second start while it runs does nothing. On a simulated clock it waits for the
// test to move the time (TimedWait).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "device/model/frame_pacer.h"
#include "lighting/keyboard_preview.h"
#include "lighting/lighting_engine.h"
#include "platform/clock.h"

namespace qm::light {
class MouseEffects;
}

namespace qm {

// What the lighting thread asks of its device. Called on the lighting thread: each must be safe
// against the UI thread.
class LightingOwner {
public:
    virtual ~LightingOwner() = default;
    // Something needs the host's rendering now (frames, the preview, synchronised lighting).
    virtual bool LightingWanted() const = 0;
    // The device's own effect steps run (not while the synchronised lighting drives it).
    virtual bool LightingOwnSteps() const = 0;
    // Frames go to the peripheral now, and at which period.
    virtual bool FramesWanted() const = 0;
    virtual Clock::duration FramePeriod() const = 0;
    // Sends one frame unless configuration has the link: 1 sent, kFrameNothingToSend,
    // kFrameLinkBusy when it was dropped for configuration, else the failing transport result.
    virtual int SendFrameNow() = 0;
};

class DeviceLighting {
public:
    // The keyboard's lighting owns its preview renderer.
    DeviceLighting(Clock& clock, light::LightingKind kind, LightingOwner& owner);
    ~DeviceLighting();
    DeviceLighting(const DeviceLighting&) = delete;
    DeviceLighting& operator=(const DeviceLighting&) = delete;

    light::LightingEngine& engine() { return m_Engine; }
    const light::LightingEngine& engine() const { return m_Engine; }
    LedColourModel& colours() { return m_Engine.colours(); }
    const LedColourModel& colours() const { return m_Engine.colours(); }
    // The keyboard's renderer; null for the other kinds.
    light::KeyboardPreview* preview() { return m_Preview.get(); }
    // The mouse's own effects (its reactive flash starts there); null for the other kinds.
    light::MouseEffects* mouseEffects();
    light::LightingKind kind() const { return m_Kind; }

    // A press the device reported: its own reactive effect starts a flash.
    void flash() {
        if (m_OwnEffects)
            m_OwnEffects->flash();
    }
    // New settings and lists take effect on the next pass; the thread hears of them.
    void setSettings(const light::LightSettings& settings, bool restart = false);
    void loadLists(light::LightLists lists);

    // The keyboard's frame layout: each position's LED and the key count of its information block.
    struct FrameLayout {
        std::vector<std::uint8_t> ledMap;
        std::size_t keyCount = 0;
    };
    void setFrameLayout(FrameLayout layout);
    FrameLayout frameLayout() const;

    // The thread: start does nothing while it runs; stop requests the end and joins.
    void start();
    void stop();
    bool running() const;
    // How many times a thread was started: a re-attach that keeps its thread leaves it alone.
    int starts() const;
    // Something the owner's answers depend on changed: the thread asks again at once.
    void wake();

    FrameStats frameStats() const;
    // Passes of the engine so far.
    std::uint64_t passes() const;

private:
    void run(std::stop_token stop);

    Clock& m_Clock;
    const light::LightingKind m_Kind;
    LightingOwner& m_Owner;
    std::unique_ptr<light::KeyboardPreview> m_Preview;
    std::unique_ptr<light::OwnEffects> m_OwnEffects;  // the other kinds' own effects
    light::LightingEngine m_Engine;

    mutable std::mutex m_Lock;  // the wake generation, the frame layout, the statistics
    std::condition_variable_any m_Wake;
    std::uint64_t m_Generation = 0;
    FrameLayout m_Layout;
    FrameStats m_Stats;
    std::uint64_t m_Passes = 0;

    mutable std::mutex m_ThreadLock;  // m_Thread between start, stop and running
    int m_Starts = 0;                 // under m_ThreadLock
    std::jthread m_Thread;
};

}  // namespace qm
