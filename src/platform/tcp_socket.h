// TCP stream sockets for a server that serves many clients from one thread: a listener on an
// address and port, and non-blocking connections (TCP_NODELAY, since their packets are small
// and late ones are useless).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qm::net {

// "127.0.0.1:6742", "[::1]:6742", "0.0.0.0:6742" or "localhost:6742" into host and port; false
// for anything else (a port of 0 is allowed: the system picks one).
bool splitHostPort(const std::string& text, std::string& host, std::uint16_t& port);

class TcpStream {
public:
    explicit TcpStream(int fd);
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    int fd() const { return m_Fd; }
    // Reads what has arrived, up to size bytes: the count, 0 when nothing is waiting, -1 at the
    // end of the stream or on an error.
    long read(std::uint8_t* data, std::size_t size);
    // Writes what the socket takes now: the count (maybe 0), or -1 on an error.
    long write(const std::uint8_t* data, std::size_t size);

private:
    const int m_Fd;
};

class TcpListener {
public:
    // Listens on host:port (numeric addresses or "localhost", which means 127.0.0.1). Returns 0
    // or an errno value (EADDRINUSE when the port is taken, EINVAL for an address that is not
    // one).
    static int listen(const std::string& host, std::uint16_t port,
                      std::unique_ptr<TcpListener>& listener);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    int fd() const { return m_Fd; }
    // The port actually bound (the system's choice for port 0).
    std::uint16_t port() const { return m_Port; }
    // Takes one waiting connection without blocking: 0, EAGAIN when none waits, or an errno value.
    int accept(std::unique_ptr<TcpStream>& stream);

    // Takes ownership of a listening descriptor (listen makes them).
    TcpListener(int fd, std::uint16_t port) : m_Fd(fd), m_Port(port) {}

private:
    const int m_Fd;
    const std::uint16_t m_Port;
};

// Connects to host:port, blocking (for tests and clients). 0 or an errno value.
int tcpConnect(const std::string& host, std::uint16_t port, int& fd);

}  // namespace qm::net
