/*
 * Lets game events show another lighting mode on the current keyboard for kGameLightingTime, then
 * puts back the mode a wParam 0 event saved. OnGameEvent checks the event, first completes a
 * pending return of another device, saves and shows the mode, and (re)arms one dispatcher timer.
 * returnNow restores OldLedmode on the device the timer belongs to. m_Device is used only while
 * its alive token lasts, and m_Alive keeps a late timer callback from touching a destroyed object.
 */
#include "app/game_lighting.h"

#include "device/model/keyboard_device.h"
#include "platform/trace.h"

namespace qm::app {
namespace {

constexpr std::uint32_t kMaxWparam = 2;
// The mode saved for the return: modes 0 and above this one come back as mode 1.
constexpr int kLastReturnMode = 20;

CTessarinKeyboardDevice* keyboardOf(CTessarinUSBDevice* device) {
    // Any device that is not a keyboard, or null, gives null, which the callers treat as no
    // device.
    return dynamic_cast<CTessarinKeyboardDevice*>(device);
}

}  // namespace

GameLighting::GameLighting(Dispatcher& timers, std::function<CTessarinUSBDevice*()> current)
    : m_Timers(timers), m_Current(std::move(current)) {}

GameLighting::~GameLighting() {
    // Cancelling the timer keeps its callback from running against a destroyed object.
    if (m_Timer != 0)
        m_Timers.cancel(m_Timer);
}

GameLighting::Outcome GameLighting::OnGameEvent(std::uint32_t wparam, std::uint32_t lparam) {
    if (wparam > kMaxWparam)
        return Outcome::BadWparam;
    CTessarinKeyboardDevice* keyboard = keyboardOf(m_Current ? m_Current() : nullptr);
    if (keyboard == nullptr)
        return Outcome::NoDevice;
    // lparam must index the device's mode list and also stay below kKeyboardModeLimit.
    if (lparam >= keyboard->ModeLists().modes.size() ||
        lparam >= static_cast<std::uint32_t>(kKeyboardModeLimit))
        return Outcome::BadMode;
    // Another device's pending return goes first: each device gets its own mode back.
    const bool pendingHere = m_Timer != 0 && m_Device == keyboard && !m_DeviceAlive.expired();
    if (m_Timer != 0 && !pendingHere) {
        m_Timers.cancel(m_Timer);
        returnNow();
    }
    keyboard->JoinSyncLighting(false);
    LightInfo info = keyboard->GetLightInfo();
    // While a return is pending the device shows the game's mode: the user's stays saved.
    if (wparam == 0 && !pendingHere) {
        const int mode = info.SelectItem;
        // Mode 0 or any mode above 20 is saved as 1, so 21 comes back as 1 while 7 comes back as
        // 7.
        info.OldLedmode = static_cast<std::uint8_t>(mode == 0 || mode > kLastReturnMode ? 1 : mode);
    }
    info.SelectItem = static_cast<std::uint8_t>(lparam);
    keyboard->SetLightInfo(info);
    keyboard->ApplyToPage();

    // Every accepted event cancels and restarts the timer, so the return comes five seconds after
    // the last event.
    if (m_Timer != 0)
        m_Timers.cancel(m_Timer);
    m_Device = keyboard;
    m_DeviceAlive = keyboard->AliveToken();
    std::weak_ptr<bool> alive = m_Alive;
    // The callback holds only a weak reference to m_Alive, so a timer that fires after destruction
    // returns without touching this.
    m_Timer = m_Timers.postAfter(kGameLightingTime, [this, alive] {
        if (alive.expired())
            return;
        m_Timer = 0;
        returnNow();
    });
    return Outcome::Shown;
}

void GameLighting::returnNow() {
    m_Timer = 0;
    // The dynamic_cast runs only while the device's token lives, so a device that has gone away is
    // never touched.
    CTessarinKeyboardDevice* keyboard = m_DeviceAlive.expired() ? nullptr : keyboardOf(m_Device);
    m_Device = nullptr;
    m_DeviceAlive.reset();
    if (keyboard == nullptr) {
        tracef("game lighting: the device left before its mode came back");
        return;
    }
    keyboard->JoinSyncLighting(false);
    LightInfo info = keyboard->GetLightInfo();
    info.SelectItem = info.OldLedmode;
    keyboard->SetLightInfo(info);
    keyboard->ApplyToPage();
}

}  // namespace qm::app
