// Where a recording's keys and mouse buttons come from. The app's own windows always: their Qt
// key and mouse events while recording (the native scan code names the key through its evdev
// code on X11 and Wayland), keys kept from the window so nothing is typed or triggered. And, when
// this user can read them, the input devices themselves (platform/input_events.h), so that a
// recording goes on while another program's window has the focus; their keyboards are grabbed
// for the recording. While the devices deliver, the window's own events are not recorded twice.
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "macros/macro_recorder.h"

class QWidget;

namespace qm {
class InputEvents;
struct InputKeyEvent;
}  // namespace qm

namespace qm::ui {

class MacroInput final : public QObject {
public:
    struct Sinks {
        std::function<void(const macros::KeyInput&)> key;
        std::function<void(const macros::MouseInput&)> mouse;
    };
    // Opens the devices to read (InputEvents::openDevices) and returns how many.
    using DeviceOpener = std::function<int(InputEvents& devices)>;
    // stopButton: a left click on it is marked so that stopping is not recorded. openDevices:
    // null for the window's events alone.
    MacroInput(QWidget* stopButton, Sinks sinks, DeviceOpener openDevices);
    ~MacroInput() override;
    MacroInput(const MacroInput&) = delete;
    MacroInput& operator=(const MacroInput&) = delete;

    void start();
    // Ends the window's capture and the devices' reader; every grab ends here.
    void stop();
    bool active() const { return m_Active; }
    // True while the input devices deliver.
    bool fromDevices() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onStopButton() const;
    void deviceKey(unsigned code, bool press);
    // Reader thread: queues an event and wakes this object's thread when the queue was empty.
    void queueDeviceKey(const InputKeyEvent& event);
    // This object's thread: takes what the reader queued.
    void takeDeviceKeys();

    QPointer<QWidget> m_StopButton;
    Sinks m_Sinks;
    DeviceOpener m_OpenDevices;
    std::unique_ptr<InputEvents> m_Devices;
    // What the reader handed over, under its own lock (nothing of ours travels in Qt's queue).
    std::mutex m_PendingLock;
    std::deque<std::pair<unsigned, bool>> m_Pending;
    // The target of the reader's wake events; it never looks into them (the reader made them).
    std::unique_ptr<QObject> m_Wake;
    bool m_Active = false;
};

}  // namespace qm::ui
