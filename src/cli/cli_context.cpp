/*
 * Gathers helpers shared by the commands: a scan of present HID interfaces that reports every
 * interface it could not open, names for slot kinds, and open-failure text. printOut, printJson
 * and printError write to stdout and stderr unless the current thread has an OutputCapture, in
 * which case the text collects in it. Captures nest per thread, so the app can run a command and
 * send back exactly what that command printed.
 */
#include "cli_context.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/data_paths.h"

namespace qm::cli {

bool scanSlots(Context& context, DeviceSlots& slots, std::vector<ScanProblem>& problems) {
    CHidDevice probe(*context.choice.backend);
    // Interfaces that fail to open only add problems; the scan fails only when the interfaces
    // cannot be listed.
    if (!claimPresentInterfaces(probe, slots, {}, &problems)) {
        printError("cannot list the HID interfaces of this machine");
        return false;
    }
    for (const ScanProblem& problem : problems) {
        // Permission errors point to the shipped udev rule; any other errno is printed with its
        // strerror text.
        if (problem.error == EACCES || problem.error == EPERM) {
            printError("cannot open " + problem.path +
                       ": permission denied; install the udev rule " + shippedDataFolder() +
                       "udev/70-quillmark.rules into /etc/udev/rules.d/ (the package puts it in "
                       "place) and plug the peripheral in again");
        } else {
            printError("cannot open " + problem.path + ": " + std::strerror(problem.error));
        }
    }
    return true;
}

const char* peripheralName(std::uint16_t kind) {
    switch (kind) {
        case DEVICE_KEYBOARD:
        case DEVICE_KEYBOARD_24G:
            return "keyboard";
        case DEVICE_MOUSE:
        case DEVICE_MOUSE_24G:
            return "mouse";
        case DEVICE_MOUSEPAD:
            return "mousepad";
        case DEVICE_HEADSET:
            return "headset";
        default:
            return "unknown";
    }
}

const char* connectionName(std::uint16_t kind) {
    return isReceiverKind(kind) ? "receiver" : "cable";
}

namespace {

// thread_local so that a capture on one thread never collects output printed by another thread.
thread_local OutputCapture* t_Capture = nullptr;

}  // namespace

// Each capture remembers the one before it and restores it on destruction, so captures must end in
// reverse order of creation.
OutputCapture::OutputCapture() : m_Previous(t_Capture) {
    t_Capture = this;
}

OutputCapture::~OutputCapture() {
    t_Capture = m_Previous;
}

void printOut(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // Measured on a copy because formatting consumes a va_list; for example "%d" with 42 gives 2,
    // a 2-character string, and the second call writes 3 bytes, the last being the terminator over
    // the string's own null.
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative size from a formatting error yields empty text.
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    if (t_Capture != nullptr)
        t_Capture->out += text;
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
}

void printJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    printOut("%s\n", Json::writeString(builder, value).c_str());
}

void printError(const std::string& message) {
    if (t_Capture != nullptr)
        t_Capture->err += "quillmark-cli: " + message + "\n";
    else
        std::fprintf(stderr, "quillmark-cli: %s\n", message.c_str());
}

std::string openFailure(const std::string& path, int error, const CUsbTransport& transport) {
    // EBUSY names the process holding the transport's lock rather than printing an errno.
    if (error == EBUSY)
        return path + " is in use by " + transport.LastLockHolder().describe() +
               "; try again once it is done";
    return "cannot open " + path + " (errno " + std::to_string(error) + ")";
}

}  // namespace qm::cli
