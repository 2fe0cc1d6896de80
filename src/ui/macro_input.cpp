/*
 * Feeds a macro recording with key and mouse-button inputs from two sources, both ending in the
 * same Sinks callbacks. The first is an application-wide Qt event filter over the app's widgets.
 * The second, when an opener is given and opens at least one device, is an InputEvents reader
 * whose thread queues raw codes into m_Pending under m_PendingLock and posts one wake event to
 * WakeTarget, which drains the queue into deviceKey on this object's thread. start installs the
 * filter and opens the devices; stop removes both and empties the queue. While devices deliver,
 * the filter still swallows window keys but records nothing from the window.
 */
#include "macro_input.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "key_capture.h"
#include "keys/evdev_hid_usage.h"
#include "macros/action_list.h"
#include "platform/input_events.h"

namespace qm::ui {
namespace {

// One distinct bit for each of the five handled buttons; any other button gives 0, which the
// filter treats as not recordable.
std::uint8_t maskOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 0x01;
        case Qt::RightButton:
            return 0x02;
        case Qt::MiddleButton:
            return 0x04;
        case Qt::BackButton:
            return 0x08;
        case Qt::ForwardButton:
            return 0x10;
        default:
            return 0;
    }
}

// Takes the reader's queue on every event it gets; only the reader posts to it.
class WakeTarget final : public QObject {
public:
    explicit WakeTarget(std::function<void()> take) : m_Take(std::move(take)) {}
    // Every event counts as a wake whatever its type, since only queueDeviceKey posts here;
    // returning true ends Qt's handling of it.
    bool event(QEvent*) override {
        m_Take();
        return true;
    }

private:
    std::function<void()> m_Take;
};

}  // namespace

// The wake target is created on the constructing thread, so the posted wakes and the drain they
// trigger run on that thread.
MacroInput::MacroInput(QWidget* stopButton, Sinks sinks, DeviceOpener openDevices)
    : m_StopButton(stopButton),
      m_Sinks(std::move(sinks)),
      m_OpenDevices(std::move(openDevices)),
      m_Wake(std::make_unique<WakeTarget>([this] { takeDeviceKeys(); })) {}

MacroInput::~MacroInput() {
    // Removes the application filter and joins the reader before the sinks and the queue are
    // destroyed.
    stop();
}

void MacroInput::start() {
    // A second start is ignored. The filter goes in before the devices are opened, so window input
    // is recorded even when no device opens.
    if (m_Active)
        return;
    m_Active = true;
    qApp->installEventFilter(this);
    if (!m_OpenDevices)
        return;
    // The reader thread only hands each event over to this object's thread.
    m_Devices = std::make_unique<InputEvents>(
        [this](const InputKeyEvent& event) { queueDeviceKey(event); });
    // An opener that opens zero devices, or a reader that fails to start, drops m_Devices;
    // fromDevices is then false and the window filter records everything.
    if (m_OpenDevices(*m_Devices) == 0 || !m_Devices->start())
        m_Devices.reset();
}

void MacroInput::stop() {
    if (!m_Active)
        return;
    m_Active = false;
    qApp->removeEventFilter(this);
    if (m_Devices) {
        // The reader is stopped before it is released, so no queueDeviceKey runs after this point;
        // a wake already posted finds an empty queue or m_Active false.
        m_Devices->stop();
        m_Devices.reset();
    }
    const std::lock_guard guard(m_PendingLock);
    m_Pending.clear();
}

void MacroInput::queueDeviceKey(const InputKeyEvent& event) {
    // Only an event landing in an empty queue posts a wake; later ones ride on it. Three events
    // before the drain give one post and three deviceKey calls.
    bool first = false;
    {
        const std::lock_guard guard(m_PendingLock);
        first = m_Pending.empty();
        m_Pending.emplace_back(event.code, event.press);
    }
    if (first)
        QCoreApplication::postEvent(m_Wake.get(), new QEvent(QEvent::User));
}

void MacroInput::takeDeviceKeys() {
    std::deque<std::pair<unsigned, bool>> taken;
    {
        const std::lock_guard guard(m_PendingLock);
        // Swapping under the lock and handling outside it keeps the reader from waiting on the
        // sinks; events arriving meanwhile start a new queue with a new wake.
        taken.swap(m_Pending);
    }
    for (const auto& [code, press] : taken)
        deviceKey(code, press);
}

bool MacroInput::fromDevices() const {
    return m_Devices != nullptr && m_Devices->openCount() > 0;
}

bool MacroInput::onStopButton() const {
    // Device events carry no position, so the cursor's current position stands in for where the
    // click happened.
    return m_StopButton != nullptr && m_StopButton->isVisible() &&
           m_StopButton->rect().contains(m_StopButton->mapFromGlobal(QCursor::pos()));
}

void MacroInput::deviceKey(unsigned code, bool press) {
    if (!m_Active)
        return;  // queued before the stop
    // Codes the evdev mapping calls mouse buttons go to the mouse sink, with a left click (0x01,
    // as in maskOf) marked when it is over the stop button. Every other code goes to the key sink
    // as a keyboard row.
    if (const std::uint8_t button = keys::EvdevToMouseButton(code); button != 0) {
        if (m_Sinks.mouse)
            m_Sinks.mouse({button, press, button == 0x01 && onStopButton()});
        return;
    }
    if (m_Sinks.key)
        m_Sinks.key(macros::keyInputForRow(keys::KeyboardRowForEvdev(code), press));
}

bool MacroInput::eventFilter(QObject* watched, QEvent* event) {
    // Keys and buttons reach widgets; other receivers' events (some posted from other threads)
    // are not looked into.
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept();
            return true;  // no shortcut of the window fires while recording
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeats are dropped. While devices deliver, the same key already arrives from
            // them, so the window's copy is only swallowed.
            if (!key->isAutoRepeat() && !fromDevices() && m_Sinks.key)
                m_Sinks.key(macros::keyInputForRow(keyboardRowForKeyEvent(*key),
                                                   event->type() == QEvent::KeyPress));
            return true;  // nothing is typed while recording
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            // A click propagates through the widgets under it; the recorder takes it once.
            if (fromDevices())
                return false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const std::uint8_t button = maskOf(mouse->button());
            if (button != 0 && m_Sinks.mouse) {
                const QPoint at = mouse->globalPosition().toPoint();
                const bool onStop = m_StopButton != nullptr && m_StopButton->isVisible() &&
                                    m_StopButton->rect().contains(m_StopButton->mapFromGlobal(at));
                // A double click is recorded as a press; the stop-button check uses the event's
                // own global position.
                m_Sinks.mouse({button, event->type() != QEvent::MouseButtonRelease, onStop});
            }
            return false;  // the window still works: the stop button must be clickable
        }
        default:
            return false;
    }
}

}  // namespace qm::ui
