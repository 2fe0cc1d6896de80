/*
 * Records live key and mouse input into an ActionList while recording is on. start sets the timing
 * mode, the placement and the clock base. key and mouse drop repeats and unsupported input, build
 * one event and hand it to place. place inserts the event, or overwrites the selected row in
 * Replace mode, and sets delays and the selection. A row's delay is the pause after it, so in
 * Recorded mode the time since the previous placed event becomes the delay of the row above the
 * new one.
 */
#include "macros/macro_recorder.h"

#include <algorithm>

namespace qm::macros {

void MacroRecorder::start(TimeMode mode, Placement placement, std::uint64_t fixedDelay,
                          Millis now) {
    m_Recording = true;
    m_Mode = mode;
    m_Placement = placement;
    m_LastEvent = now;
    // A fixed delay of 70000 is stored as 65535. Other modes keep whatever m_FixedDelay held
    // before.
    if (mode == TimeMode::Fixed)
        m_FixedDelay = static_cast<std::uint16_t>(std::min<std::uint64_t>(fixedDelay, kMaxDelay));
    // A key or button still down from an earlier recording is no repeat of this one.
    m_KeyDown = false;
    m_HaveMouse = false;
}

bool MacroRecorder::key(const KeyInput& input, Millis now, ActionList& list) {
    if (!m_Recording)
        return false;
    // A second press of the key already down is dropped as auto-repeat, and releasing that key
    // clears the flag. A release of any other key is still recorded.
    const bool sameKey =
        m_KeyDown && input.usage == m_LastKey.usage && input.modifier == m_LastKey.modifier;
    if (input.press) {
        if (sameKey)
            return false;
        m_KeyDown = true;
        m_LastKey = input;
    } else if (sameKey) {
        m_KeyDown = false;
    }
    MacroEvent event;
    if (input.usage != 0) {
        event.type = MacroType::Key;
        event.button = input.usage;
    } else if (input.modifier != 0) {
        event.type = MacroType::Modifier;
        event.button = input.modifier;
    } else {
        return false;  // a key the key table does not know
    }
    event.down = input.press;
    return place(event, now, list);
}

bool MacroRecorder::mouse(const MouseInput& input, Millis now, ActionList& list) {
    if (!m_Recording)
        return false;
    constexpr std::uint8_t kButtons = 0x1F;
    // Exactly one bit within 0x1F is accepted; x & (x - 1) is nonzero when more than one bit is
    // set, so 0x03 is dropped.
    if (input.button == 0 || (input.button & ~kButtons) != 0 ||
        (input.button & (input.button - 1)) != 0)
        return false;
    // The same event twice in a row (two presses without a release) is taken once; another
    // button's event, even of the same kind, is not a repeat.
    if (m_HaveMouse && m_LastMouse.press == input.press && m_LastMouse.button == input.button)
        return false;
    m_HaveMouse = true;
    m_LastMouse = input;
    constexpr std::uint8_t kLeft = 0x01;
    // Such an event still updates the repeat state above, but it is not placed.
    if (input.button == kLeft && input.onStopButton)
        return false;
    return place({MacroType::MouseButton, input.button, input.press, 0}, now, list);
}

bool MacroRecorder::place(MacroEvent event, Millis now, ActionList& list) {
    std::vector<MacroEvent>& rows = list.events;
    const bool selected =
        list.selected >= 0 && static_cast<std::size_t>(list.selected) < rows.size();
    // Replace changes only type and button; the row keeps its own down flag and delay, and the
    // clock is not advanced.
    if (m_Placement == Placement::Replace) {
        if (!selected)
            return false;
        MacroEvent& row = rows[static_cast<std::size_t>(list.selected)];
        row.type = event.type;
        row.button = event.button;
        return true;
    }
    // A full list drops the event before m_LastEvent moves, so the next interval spans the dropped
    // one too.
    if (rows.size() >= kMaxRows)
        return false;

    std::uint16_t interval = 0;
    if (m_Mode == TimeMode::Recorded) {
        // A clock that runs backwards counts as 0, and a 70-second gap is capped at 65535 ms. Only
        // Recorded mode advances m_LastEvent.
        interval = static_cast<std::uint16_t>(
            std::min<Millis>(now >= m_LastEvent ? now - m_LastEvent : 0, kMaxDelay));
        m_LastEvent = now;
    } else if (m_Mode == TimeMode::Fixed) {
        interval = m_FixedDelay;
    }

    std::size_t at = rows.size();
    if (m_Placement == Placement::Before || m_Placement == Placement::After) {
        if (!selected)
            return false;
        at = static_cast<std::size_t>(list.selected) + (m_Placement == Placement::After ? 1 : 0);
    }
    // The new row's own delay is 0 at the top, the fixed delay in Fixed mode, and otherwise 0
    // until the next event fills it in.
    const bool first = at == 0;
    if (first)
        event.delay = 0;
    else if (m_Mode == TimeMode::Fixed)
        event.delay = m_FixedDelay;
    else
        event.delay = 0;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), event);
    // The pause after the row above is the time until this event.
    if (!first && m_Mode != TimeMode::Fixed && m_RecordedBefore)
        rows[at - 1].delay = interval;
    m_RecordedBefore = true;

    // Before keeps the originally selected row selected, now at at+1. Append and After select the
    // new row, so repeated After inserts continue downward and repeated Before inserts stay in
    // order above the same row.
    switch (m_Placement) {
        case Placement::Append:
            list.selected = static_cast<int>(at);
            break;
        case Placement::Before:
            list.selected = static_cast<int>(at) + 1;
            break;
        case Placement::After:
            list.selected = static_cast<int>(at);
            break;
        case Placement::Replace:
            break;
    }
    return true;
}

}  // namespace qm::macros
