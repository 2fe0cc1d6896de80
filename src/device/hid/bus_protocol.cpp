/*
 * Builds the bus's default socket path under the runtime directory and the bare request object
 * that every bus request starts from.
 */
#include "device/hid/bus_protocol.h"

#include "platform/paths.h"

namespace qm::bus {

std::string defaultSocketPath() {
    return runtimeDir() + "/quillmark/virtual-bus";
}

// --- Requests --------------------------------------------------------------------------------

Json::Value makeRequest(const char* name) {
    Json::Value message(Json::objectValue);
    message["op"] = name;
    return message;
}

}  // namespace qm::bus
