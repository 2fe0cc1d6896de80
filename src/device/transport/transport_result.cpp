/*
 * Turns a transport result into a one-line message naming the device, with the numeric code kept
 * in parentheses.
 */
#include "device/transport/transport_result.h"

#include "device/transport/usb_transport.h"

namespace qm {

std::string resultMessage(std::string_view device, int result) {
    const std::string name(device);
    const std::string code = std::to_string(result);
    switch (result) {
        case kResultOk:
            return name + " answered (1)";
        case kResultNoAnswer:
            return "no answer from " + name + " (0)";
        case kResultWriteFailed:
            return "writing to " + name + " failed (-1)";
        case kResultUnreachable:
            // The codes from here on print the result's own number rather than a fixed literal.
            return name + " is not reachable through its receiver (" + code + ")";
        case kResultStatusError:
            return name + " reported an error (status 0xFF, " + code + ")";
        case kResultStatusBusy:
            return name + " reported an error (status 0xFE, " + code + ")";
        case kResultFrameDropped:
            return "a lighting frame for " + name + " was dropped for configuration (" + code + ")";
        case kResultInvalidParam:
            return "invalid parameter for " + name + " (" + code + ")";
        // Any code without its own case, such as another negative failure, gets the generic
        // wording with its number.
        default:
            return name + " failed (" + code + ")";
    }
}

}  // namespace qm
