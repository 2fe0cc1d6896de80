// The keyboard device object of the benchmarks, set up as the device manager sets one up and
// opened on a connection of the virtual bus.
#pragma once

#include <cstdio>

#include "device/model/keyboard_device.h"
#include "emulator/virtual_bus.h"
#include "protocol/supported_interfaces.h"

namespace qm::bench {

// False, with a line on stdout, when the command interface cannot be opened.
inline bool openKeyboard(CTessarinKeyboardDevice& keyboard, const char* connection, int mode) {
    keyboard.SetKeyCount(170);
    keyboard.SetLedCount(170);
    keyboard.SetDeviceName("keyboard");
    keyboard.BindSlot(g_SupportedInterfaces[0]);
    keyboard.SetLightConfigName("velto_light");
    keyboard.InitPage();
    if (keyboard.Transport().OpenCommandInterface(emu::VirtualBus::commandPath(connection), mode) !=
        0) {
        std::printf("%-18s cannot open the command interface\n", connection);
        return false;
    }
    return true;
}

}  // namespace qm::bench
