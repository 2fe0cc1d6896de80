// quillmark-virtual's own connection to a running bus as a control tool: hello in the control
// role, then one request at a time, each answered before the next.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/local_socket.h"

namespace qm::emu {

class ControlConnection {
public:
    // Connects and says hello. Returns 0 or an errno value (ENOENT or ECONNREFUSED when no bus
    // serves at path, EPROTO when the other end does not answer as a bus); why says more.
    int connect(const std::string& path, std::string& why);
    // Sends request (its op and fields set) and takes its answer. False, with why, when the bus
    // refused it, went away or did not answer in time.
    bool call(Json::Value request, Json::Value& answer, std::string& why);

private:
    bool exchange(Json::Value request, Json::Value& answer, std::string& why);

    std::unique_ptr<net::LineSocket> m_Socket;
    std::uint32_t m_NextId = 1;
};

}  // namespace qm::emu
