// The controller of one device page: binds a kind's page layout to its device object, runs the
// routed events that belong to the page and shows the device's state. The main window keeps one
// per selector entry and hands it every routed event of that page that it does not handle
// itself (profiles, selector, title bar).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/event_routes.h"

class QObject;
class QWidget;

namespace qm {
class Clock;
class CTessarinUSBDevice;
class Dispatcher;
class InputEvents;
}  // namespace qm

namespace qm::ui {

// What a page may use of the app.
struct PageServices {
    // The text of a language key (unknown keys come back unchanged).
    std::function<std::string(const std::string& key)> translate;
    // Shows a message (language key or plain text); buttonMode 0: confirm only, 1: confirm and
    // cancel. 1 when the user confirmed, else 0.
    std::function<int(const std::string& textKey, int buttonMode)> ask;
    // The UI thread's timers.
    Dispatcher* timers = nullptr;
    // The function tab the page's profile control shows ("*_Op_tab": 1 lighting, 2 keys, ...).
    std::function<int()> functionPage;
    // Whether "deng_same_mode" may show (more than one device to synchronise); always when unset.
    std::function<bool()> syncAllowed;
    // A macro recording started (true) or ended: the window locks what must not change meanwhile.
    std::function<void(bool recording)> recordingChanged;
    // The time of recorded events; null: the system's steady clock.
    Clock* clock = nullptr;
    // Opens the input devices a recording reads besides the window's own events
    // (InputEvents::openDevices) and returns how many; null: the window's events alone.
    std::function<int(InputEvents& devices)> openInputDevices;
    // The language key of the one-line notice about the music's sound source; empty for none.
    std::function<std::string()> musicNotice;
};

class ExternalControlNotice;

class DevicePage {
public:
    virtual ~DevicePage();
    // A routed event of this page: route, the control name's index (or the fixed route's
    // argument) and the control. False when the page does not handle the route.
    virtual bool RunRoute(app::Route route, int index, QObject* sender) = 0;
    // Shows the device's state again (after a profile change, a read-back, a language switch).
    virtual void Refresh() = 0;
    // Ends a macro recording and every input grab it holds (the window hid, the system suspends).
    virtual void StopRecording() {}

    // The page's notice of an SDK client streaming to the device: it stops following the device
    // when the controller ends (the device outlives the controller, not always the page).
    void KeepNotice(ExternalControlNotice* notice);

private:
    QPointer<QObject> m_Notice;  // the notice, or null once the page deleted it
};

// The page controller for a device's kind, bound to its built page layout; null for kinds whose
// page has no controller yet. page and device must outlive the controller.
std::unique_ptr<DevicePage> createDevicePage(QWidget* page, CTessarinUSBDevice& device,
                                             const PageServices& services);

}  // namespace qm::ui
