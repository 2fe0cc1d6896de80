// Telling this machine's own addresses apart: plain http and no proxy are only for them.
#pragma once

#include <string>

namespace qm {

// Whether host (a name or an address without brackets) is this machine's loopback: "localhost",
// 127.0.0.0/8 or ::1.
bool isLoopbackHost(const std::string& host);

}  // namespace qm
