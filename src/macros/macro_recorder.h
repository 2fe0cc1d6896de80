// Recording a macro from input events: a state machine over key and mouse button presses and
// releases that the input source delivers (already mapped to HID usages and button masks), which
// places the recorded events in the action list being edited and gives them their delays. It
// knows no input source and no clock: every input carries its time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "macros/macro_event.h"

namespace qm::macros {

// How the pause between two recorded events is taken.
enum class TimeMode {
    Recorded = 1,  // the real time between them
    Fixed = 2,     // the fixed delay for every new event
    Ignored = 3,   // none
};

// Where recorded events go.
enum class Placement {
    Append,   // at the end
    Before,   // before the selected row (which stays selected)
    After,    // after the selected row (the new row becomes selected)
    Replace,  // the selected row takes the new key or button, keeping its action and delay
};

// The action list being edited: the events and the selected row (-1: none).
struct ActionList {
    std::vector<MacroEvent> events;
    int selected = -1;
};

// A key event. usage: the HID keyboard usage (0 for a modifier), modifier: its bit (0 for any
// other key); both 0 for a key the key table does not know, which is not recorded.
struct KeyInput {
    std::uint8_t usage = 0;
    std::uint8_t modifier = 0;
    bool press = false;
};

// A mouse button event: button is one of the masks 0x01 left, 0x02 right, 0x04 middle, 0x08
// back, 0x10 forward. onStopButton: the pointer is on the control that stops the recording, so
// that clicking it with the left button is not recorded.
struct MouseInput {
    std::uint8_t button = 0;
    bool press = false;
    bool onStopButton = false;
};

class MacroRecorder {
public:
    static constexpr std::size_t kMaxRows = 4000;
    static constexpr std::uint16_t kDefaultFixedDelay = 50;
    using Millis = std::uint64_t;  // a monotonic time in milliseconds

    // Starts (or starts again) a recording at now. In the fixed mode fixedDelay (kept within
    // 0-65535) becomes the fixed delay; the other modes keep the last one. Every recording starts
    // with an empty repeat filter.
    void start(TimeMode mode, Placement placement, std::uint64_t fixedDelay, Millis now);
    void stop() { m_Recording = false; }
    bool recording() const { return m_Recording; }
    std::uint16_t fixedDelay() const { return m_FixedDelay; }

    // Each returns true when the list changed. A press of the key (button) already down is an
    // auto-repeat and is not recorded again; releases always are.
    bool key(const KeyInput& input, Millis now, ActionList& list);
    bool mouse(const MouseInput& input, Millis now, ActionList& list);

private:
    bool place(MacroEvent event, Millis now, ActionList& list);

    bool m_Recording = false;
    TimeMode m_Mode = TimeMode::Recorded;
    Placement m_Placement = Placement::Append;
    std::uint16_t m_FixedDelay = kDefaultFixedDelay;
    Millis m_LastEvent = 0;
    // Set by the first event ever recorded here; until then a first event leaves the delay of
    // the row above it alone.
    bool m_RecordedBefore = false;

    // The repeat filters: the key last pressed and not yet released; the mouse event last taken.
    bool m_KeyDown = false;
    KeyInput m_LastKey;
    bool m_HaveMouse = false;
    MouseInput m_LastMouse;
};

}  // namespace qm::macros
