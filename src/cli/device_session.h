// A device object of quillmark-cli, set up as the app's device manager sets one up, and the
// keyboard attached and read back as the app does when it arrives.
#pragma once

#include <memory>
#include <string>

#include "cli_context.h"
#include "device/model/peripheral_devices.h"
#include "platform/data_paths.h"

namespace qm::cli {

// The device objects of the running app, for a command it runs for a quillmark-cli; used on its
// UI thread.
class DeviceHost {
public:
    virtual ~DeviceHost() = default;
    // The device object of kind's peripheral when it is attached and read back; else null with
    // the line that says why.
    virtual CTessarinUSBDevice* attached(std::uint16_t kind, std::string& why) = 0;
    // The device object of kind, attached or not; null when the app has none yet.
    virtual CTessarinUSBDevice* device(std::uint16_t kind) = 0;
    // Runs the UI thread's events until the device work behind ticket is done; its result.
    virtual int wait(const WorkTicket& ticket) = 0;
};

// A device object for a peripheral kind, set up from the tables as the device manager does; its
// profile list is loaded unless loadProfiles is false (the caller then calls InitPage). Null for
// an unknown kind.
std::unique_ptr<CTessarinUSBDevice> makeDevice(const DeviceTables& tables, std::uint16_t kind,
                                               DeviceContext& context, bool loadProfiles = true);

// How a command attaches the peripheral of one kind.
struct AttachSteps {
    std::uint16_t kind = 0;
    const char* name = "";  // as findCommandSlot and the messages name it: "mouse"
    // The command's own lighting frames would only compete with its settings exchanges.
    bool hostLightsOff = false;
    const char* unread = "";  // the line's start when the attach's own read fails
};

// The peripheral of one kind present for a command of quillmark-cli, attached and read back as
// the app does when it arrives. Detached when the session ends. With a host, the host's
// peripheral, left as it is.
class DeviceSession {
public:
    explicit DeviceSession(Context& context);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Runs the session's loop until the device work behind ticket is done; its result.
    int wait(const WorkTicket& ticket);

protected:
    // Finds the peripheral (its cable first, then its receiver), opens it, checks that it
    // answers and reads it back. Null, with one line on stderr, when there is none, it cannot be
    // opened, it is switched off behind its receiver or it does not answer.
    template <typename Device>
    Device* attachAs(const AttachSteps& steps) {
        CTessarinUSBDevice* device = attachDevice(steps);
        auto* typed = dynamic_cast<Device*>(device);
        if (device != nullptr && typed == nullptr)
            printError(std::string("no device tables for the ") + steps.name);
        return typed;
    }

private:
    CTessarinUSBDevice* attachDevice(const AttachSteps& steps);

    Context& m_Context;
    LoopDispatcher m_Dispatcher;
    DeviceContext m_DeviceContext;
    std::unique_ptr<CTessarinUSBDevice> m_Device;
};

// The keyboard present, with its layout, profile and settings block read back.
class KeyboardSession : public DeviceSession {
public:
    using DeviceSession::DeviceSession;

    bool attach();
    CTessarinKeyboardDevice& keyboard() { return *m_Keyboard; }

private:
    CTessarinKeyboardDevice* m_Keyboard = nullptr;
};

}  // namespace qm::cli
