// Key and button events straight from the input devices (/dev/input/event*), for recording a
// macro while another program's window has the focus. A reader thread waits on every open device
// and a wake descriptor (no polling), and hands each press and release (not the auto-repeats) to
// a sink. Keyboards may be grabbed, so that no other program sees their keys while recording;
// every grab ends with stop(), which the owner calls when the recording stops, the window hides,
// the system suspends or the peripheral leaves.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

// An EV_KEY event: code is a KEY_* or BTN_* code of linux/input-event-codes.h.
struct InputKeyEvent {
    unsigned code = 0;
    bool press = false;
};

class InputEvents {
public:
    // sink runs on the reader thread.
    using Sink = std::function<void(const InputKeyEvent&)>;

    explicit InputEvents(Sink sink);
    ~InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    // Opens each event device of folder ("/dev/input") that this user can read and that has
    // keys or mouse buttons; with grabKeyboards, devices with letter keys are grabbed. Returns
    // how many were opened (0 when none can be read: the window's own events are all there is).
    int openDevices(const std::string& folder, bool grabKeyboards);
    // Adds a descriptor that delivers struct input_event records (a device, or a pipe in tests);
    // the reader owns and closes it. False for a negative descriptor.
    bool addDescriptor(int fd);
    // Starts the reader thread; false when nothing is open or no wake descriptor could be made.
    bool start();
    // Wakes and joins the reader, releases the grabs and closes every descriptor. Safe to call
    // more than once.
    void stop();
    bool running() const { return m_Thread.joinable(); }
    // How many descriptors are open (a device that left is closed by the reader).
    std::size_t openCount() const;

private:
    struct Device;
    void run();

    Sink m_Sink;
    mutable std::mutex m_Lock;  // guards m_Devices between the reader and openCount
    std::vector<std::unique_ptr<Device>> m_Devices;
    int m_WakeFd = -1;
    std::thread m_Thread;
};

}  // namespace qm
