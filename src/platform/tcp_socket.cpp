#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::net {
namespace {

// A numeric address (or localhost) into a socket address; false for anything else.
bool resolve(const std::string& host, std::uint16_t port, sockaddr_storage& address,
             socklen_t& length) {
    // AI_NUMERICHOST makes getaddrinfo refuse any other name without a lookup.
    const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(numeric.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        return false;
    // Only the first result is used; sockaddr_storage is large enough for any family's address.
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

void setNoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// The split is at the last colon, so "[::1]:80" gives host "::1" and port 80. A bare "::1" splits
// into host ":" and port 1, which fails to resolve.
bool splitHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size())
        return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty())
        return false;
    const std::string digits = text.substr(colon + 1);
    // At most five digits, so stoul cannot overflow. A value such as 70000 passes here and is
    // refused just below.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    if (value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    sockaddr_storage address{};
    socklen_t length = 0;
    // The host is resolved only to check it; the address found is dropped.
    return resolve(host, port, address, length);
}

TcpStream::TcpStream(int fd) : m_Fd(fd) {}

TcpStream::~TcpStream() {
    ::close(m_Fd);
}

long TcpStream::read(std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::recv(m_Fd, data, size, 0);
        if (got > 0)
            return static_cast<long>(got);
        // A zero-byte recv means the peer closed in order, and it is reported as -1, like an
        // error; 0 is kept for "no data yet".
        if (got == 0)
            return -1;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

long TcpStream::write(const std::uint8_t* data, std::size_t size) {
    for (;;) {
        // With MSG_NOSIGNAL, writing to a closed peer gives an EPIPE error instead of a SIGPIPE.
        const ssize_t put = ::send(m_Fd, data, size, MSG_NOSIGNAL);
        if (put >= 0)
            return static_cast<long>(put);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

int TcpListener::listen(const std::string& host, std::uint16_t port,
                        std::unique_ptr<TcpListener>& listener) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!resolve(host, port, address, length))
        return EINVAL;
    // The listening socket is non-blocking, so accept() returns at once when no connection is
    // pending.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // With IPV6_V6ONLY, an IPv6 listener does not also take IPv4-mapped connections.
    if (address.ss_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    // Port 0 asks the kernel for a free port; getsockname reads the port it chose, so the listener
    // records the real one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    const std::uint16_t boundPort = bound.ss_family == AF_INET6
                                        ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    listener = std::make_unique<TcpListener>(fd, boundPort);
    return 0;
}

TcpListener::~TcpListener() {
    ::close(m_Fd);
}

int TcpListener::accept(std::unique_ptr<TcpStream>& stream) {
    const int fd = ::accept4(m_Fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // EWOULDBLOCK is folded into EAGAIN, so callers test one value for "nothing pending".
    if (fd < 0)
        return errno == EWOULDBLOCK ? EAGAIN : errno;
    setNoDelay(fd);
    stream = std::make_unique<TcpStream>(fd);
    return 0;
}

int tcpConnect(const std::string& host, std::uint16_t port, int& fd) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!resolve(host, port, address, length))
        return EINVAL;
    // Unlike accepted streams, this socket blocks, so connect waits for the handshake. A failed
    // socket or connect leaves fd at -1, while an unresolvable host returns EINVAL and leaves fd
    // as it was.
    fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        return error;
    }
    setNoDelay(fd);
    return 0;
}

}  // namespace qm::net
