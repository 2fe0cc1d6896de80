// What every command of quillmark-cli shares: the backend, the output form, and finding the
// peripherals present.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "backend/backend_choice.h"
#include "device/hid/device_slots.h"
#include "device/hid/scan_pass.h"
#include "device/transport/usb_transport.h"

namespace qm::cli {

class DeviceHost;
class ReportTraceFile;

struct Context {
    BackendChoice choice;
    bool json = false;
    std::string controlPath;  // the running app's control socket; empty: the default
    // Set when the app runs the command for a quillmark-cli: its device objects are used instead
    // of the command's own.
    DeviceHost* host = nullptr;
    // The --trace-reports file, when one is written.
    ReportTraceFile* traceFile = nullptr;
};

// Runs one scan pass over the interfaces present into slots. Prints a line on stderr for every
// interface that could not be opened (naming the udev rule when permission is missing). False
// when the listing failed.
bool scanSlots(Context& context, DeviceSlots& slots, std::vector<ScanProblem>& problems);

// The connected command slot that DEVICE names: a peripheral name (its cable slot first, then
// its receiver) or a slot number. -1 with a message in error when there is none.
int findCommandSlot(const DeviceSlots& slots, const std::string& device, std::string& error);

// "keyboard", "mouse", "mousepad" or "headset" for a slot's kind.
const char* peripheralName(std::uint16_t kind);
const char* connectionName(std::uint16_t kind);

// Prints a JSON value on stdout in styled form.
void printJson(const Json::Value& value);
// Prints "quillmark-cli: message" on stderr.
void printError(const std::string& message);
// printf on stdout.
void printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While one lives, what the commands of its thread print goes into it instead of stdout and
// stderr: the app runs a command for a quillmark-cli and answers with what it printed.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::string out;
    std::string err;

private:
    OutputCapture* m_Previous;
};

// One line for a command interface that could not be opened: who holds it when another process
// talks to the peripheral, else the errno value.
std::string openFailure(const std::string& path, int error, const CUsbTransport& transport);

}  // namespace qm::cli
