// The keyboard device object of the benchmarks, set up as the device manager sets one up and
// opened on a connection of the virtual bus.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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

// The main of a keyboard write benchmark: run(connection, mode, data folder) on the cable, then
// through the receiver, in a temporary folder removed afterwards.
inline int runOnBothConnections(
    int runs, const std::function<void(const char*, int, const std::string&)>& run) {
    char pattern[] = "/tmp/qm-keyboard-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = pattern;
    std::printf("virtual keyboard, 1 ms out and 1 ms back per report; median of %d runs\n", runs);
    run("keyboard", kModeCable, root);
    run("keyboard-receiver", kModeReceiver, root);
    std::filesystem::remove_all(root);
    return 0;
}

}  // namespace qm::bench
