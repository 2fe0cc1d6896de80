// Game lighting events ("Game_Start", "Game_End", "Game_Kill", "Game_Death" from other
// programs): the current device shows another lighting mode for five seconds after the last
// event, then goes back to the mode the last wParam 0 event saved. The return runs on the
// dispatcher's timer, for the device the event changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatcher.h"

namespace qm {
class CTessarinUSBDevice;
}

namespace qm::app {

inline constexpr std::chrono::milliseconds kGameLightingTime{5000};

class GameLighting {
public:
    // current: the device the selector shows (null when none).
    GameLighting(Dispatcher& timers, std::function<CTessarinUSBDevice*()> current);
    ~GameLighting();
    GameLighting(const GameLighting&) = delete;
    GameLighting& operator=(const GameLighting&) = delete;

    enum class Outcome {
        Shown,      // the mode shows; the return is (re)started
        NoDevice,   // no current device with on-board lighting modes
        BadWparam,  // not 0, 1 or 2
        BadMode,    // not a mode index of the device's mode list
    };
    // wparam 0 saves the mode to return to (unless a return is pending: the user's mode stays
    // saved); 1 and 2 only show the mode.
    Outcome OnGameEvent(std::uint32_t wparam, std::uint32_t lparam);
    bool ReturnPending() const { return m_Timer != 0; }

private:
    void returnNow();

    Dispatcher& m_Timers;
    std::function<CTessarinUSBDevice*()> m_Current;
    Dispatcher::TimerId m_Timer = 0;
    CTessarinUSBDevice* m_Device = nullptr;  // the device the pending return restores
    std::weak_ptr<const bool> m_DeviceAlive;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

}  // namespace qm::app
