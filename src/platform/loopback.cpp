/*
 * Checks for loopback by name first, then as an IPv4 address with first octet 127, then as IPv6
 * ::1; any other name or address is not loopback.
 */
#include "platform/loopback.h"

#include <arpa/inet.h>

#include "platform/ascii_text.h"

namespace qm {

bool isLoopbackHost(const std::string& host) {
    if (equalsIgnoringAsciiCase(host, "localhost"))
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace qm
