/*
 * Runs the device scan on its own thread. Each pass releases every connected slot when a rescan
 * was asked for, claims present interfaces into free slots and releases slots whose interfaces are
 * gone, then sleeps on the hotplug monitor until woken or the interval passes. Each claim and
 * release is handed to the UI thread through the dispatcher, and the scan waits until that task
 * has run or been dropped. Other notices are posted without waiting and skipped once the
 * ScanThread is destroyed.
 */
#include "device/hid/scan_thread.h"

#include <condition_variable>
#include <mutex>

#include "device/hid/scan_pass.h"
#include "platform/hotplug_monitor.h"
#include "platform/trace.h"

namespace qm {
namespace {

// One change on its way to the UI thread.
struct HandOffState {
    // Waiting can become Running (the UI task starts), Dropped (the task died unrun) or Cancelled
    // (the scan is stopping); each of these checks for Waiting under the lock, so only one of them
    // wins.
    enum class Stage { Waiting, Running, Ran, Dropped, Cancelled };
    std::mutex lock;
    std::condition_variable_any changed;
    Stage stage = Stage::Waiting;

    void set(Stage next) {
        {
            std::lock_guard guard(lock);
            stage = next;
        }
        changed.notify_all();
    }
};

// Destroyed with the task's last copy: tells the scan when the UI loop dropped the task unrun.
struct DropSignal {
    explicit DropSignal(std::shared_ptr<HandOffState> handOff) : state(std::move(handOff)) {}
    DropSignal(const DropSignal&) = delete;
    DropSignal& operator=(const DropSignal&) = delete;
    // The posted task holds the only other copy, so this runs when the dispatcher destroys the
    // task. If the task ran, the stage is already Ran and is left alone.
    ~DropSignal() {
        {
            std::lock_guard guard(state->lock);
            if (state->stage == HandOffState::Stage::Waiting)
                state->stage = HandOffState::Stage::Dropped;
        }
        state->changed.notify_all();
    }
    std::shared_ptr<HandOffState> state;
};

}  // namespace

ScanThread::ScanThread(hid::HidBackend& backend, DeviceSlots& slots, Dispatcher& dispatcher,
                       ScanListener& listener, Options options)
    : m_Backend(backend),
      m_Slots(slots),
      m_Dispatcher(dispatcher),
      m_Listener(listener),
      m_Options(options) {}

ScanThread::~ScanThread() {
    stop();
    // Done after stop, so a posted notice that runs later finds alive expired and skips the
    // listener.
    m_Alive.reset();
}

void ScanThread::start() {
    if (m_Thread.joinable())
        return;
    if (!m_Monitor)
        m_Monitor = std::make_shared<HotplugMonitor>(m_Options.udevMonitor);
    std::weak_ptr<HotplugMonitor> monitor = m_Monitor;
    // A weak pointer, so a backend change arriving after the monitor is gone does nothing.
    m_Backend.setChangeListener([monitor] {
        if (auto live = monitor.lock())
            live->wake();
    });
    m_Thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

void ScanThread::stop() {
    if (!m_Thread.joinable())
        return;
    m_Thread.request_stop();
    // Ends the monitor's wait at once instead of after the interval.
    m_Monitor->wake();
    m_Thread.join();
    m_Thread = std::jthread();
    // Cleared only after join, so no pass can be running while the listener changes.
    m_Backend.setChangeListener({});
}

void ScanThread::wake() {
    if (m_Monitor)
        m_Monitor->wake();
}

void ScanThread::rescan() {
    m_Rescan = true;
    wake();
}

std::chrono::milliseconds ScanThread::interval() const {
    // Polls at the announced interval when udev or the backend already reports changes.
    return m_Monitor->watchingUdev() || m_Options.backendAnnounces ? m_Options.announcedPollInterval
                                                                   : m_Options.pollInterval;
}

void ScanThread::run(std::stop_token stop) {
    CHidDevice probe(m_Backend);  // private to this thread, kept for its life
    bool firstPass = true;
    while (!stop.stop_requested()) {
        // A failed listing ends the thread for good; only a new start resumes scanning.
        if (!pass(stop, probe, firstPass)) {
            trace(
                "scan: listing the HID interfaces failed; the device scan has ended and no "
                "peripheral will be added or removed until it starts again");
            post([](ScanListener& listener) { listener.OnScanFailed(); });
            return;
        }
        if (stop.stop_requested())
            break;
        m_Monitor->wait(interval());
    }
    trace("抓取设备线程设定退出");
}

bool ScanThread::pass(const std::stop_token& stop, CHidDevice& probe, bool& firstPass) {
    const auto released = [&](int slot) {
        if (!stop.stop_requested())
            handOff(stop, [this, slot] { m_Listener.OnSlotReleased(slot); });
    };
    // Clearing the flag first lets a rescan asked for during this pass run on the next one.
    if (m_Rescan.exchange(false)) {
        for (std::size_t i = 0; i < m_Slots.size(); ++i) {
            if (!m_Slots[i].Connected)
                continue;
            m_Slots.ReleaseSlot(static_cast<int>(i));
            released(static_cast<int>(i));
        }
    }
    if (!m_Slots.AllSlotsBusy()) {
        const bool listed = claimPresentInterfaces(probe, m_Slots, [&](int slot) {
            // A claim the UI thread never heard of is given back, so that the interface is
            // claimed again when a scan starts anew instead of staying busy for nobody.
            if (stop.stop_requested() ||
                !handOff(stop, [this, slot] { m_Listener.OnSlotClaimed(slot); }))
                m_Slots.ReleaseSlot(slot);
        });
        if (!listed)
            return false;
    }
    // Posted once, after the first claim step, even when every slot was busy and nothing was
    // listed.
    if (firstPass) {
        firstPass = false;
        post([](ScanListener& listener) { listener.OnFirstPassComplete(); });
    }
    releaseMissingInterfaces(m_Backend, m_Slots, released);
    return true;
}

void ScanThread::post(void (*call)(ScanListener&)) {
    std::weak_ptr<const bool> alive = m_Alive;
    ScanListener* listener = &m_Listener;
    m_Dispatcher.post([alive, listener, call] {
        if (alive.lock())
            call(*listener);
    });
}

bool ScanThread::handOff(const std::stop_token& stop, Dispatcher::Task task) {
    using Stage = HandOffState::Stage;
    auto state = std::make_shared<HandOffState>();
    auto dropSignal = std::make_shared<DropSignal>(state);
    m_Dispatcher.post([state, dropSignal, task = std::move(task)] {
        {
            std::lock_guard guard(state->lock);
            if (state->stage != Stage::Waiting)
                return;
            state->stage = Stage::Running;
        }
        task();
        state->set(Stage::Ran);
    });
    // Without this the local copy would outlive the task, Dropped could never be set, and the wait
    // below could hang on a dropped task.
    dropSignal.reset();

    std::unique_lock guard(state->lock);
    const auto settled = [&] {
        return state->stage == Stage::Ran || state->stage == Stage::Dropped;
    };
    // Returns false only when stop is requested before the task settled.
    if (state->changed.wait(guard, stop, settled))
        return state->stage == Stage::Ran;
    // Stopping: drop the change unless the UI thread is handling it already.
    if (state->stage == Stage::Waiting) {
        state->stage = Stage::Cancelled;
        return false;
    }
    // The UI thread is running the task, so the scan must wait for Ran before reporting it.
    state->changed.wait(guard, settled);
    return state->stage == Stage::Ran;
}

}  // namespace qm
