/*
 * Wraps a read descriptor and a write descriptor as a two-way byte stream. standardStreams borrows
 * stdin and stdout without owning them; connect owns one socket descriptor used for both
 * directions. read polls once and then takes at most 4 KiB; write loops until every byte is sent.
 * Both factories ignore SIGPIPE, so a vanished peer shows up as a failed write.
 */
#include "platform/byte_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

std::unique_ptr<ByteChannel> ByteChannel::standardStreams() {
    // A reader that went away must end the writer's run, not kill it.
    ::signal(SIGPIPE, SIG_IGN);
    return std::make_unique<ByteChannel>(STDIN_FILENO, STDOUT_FILENO, false);
}

std::unique_ptr<ByteChannel> ByteChannel::connect(const std::string& path, int& error) {
    ::signal(SIGPIPE, SIG_IGN);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path as long as the field is refused.
    if (path.size() >= sizeof address.sun_path) {
        error = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<ByteChannel>(fd, fd, true);
}

ByteChannel::ByteChannel(int readFd, int writeFd, bool owned)
    : m_Read(readFd), m_Write(writeFd), m_Owned(owned) {}

ByteChannel::~ByteChannel() {
    if (!m_Owned)
        return;
    ::close(m_Read);
    // A socket uses one descriptor for both directions, so it is closed only once.
    if (m_Write != m_Read)
        ::close(m_Write);
}

ByteChannel::Read ByteChannel::read(std::vector<std::uint8_t>& into, int timeoutMs) {
    pollfd entry{m_Read, POLLIN, 0};
    // A timeout of 0 returns at once, and a negative one waits with no limit.
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? Read::Nothing : Read::Failed;
    if (ready == 0)
        return Read::Nothing;
    std::uint8_t buffer[4096];
    // One read per call, at most 4096 bytes; a longer message needs several calls.
    const ssize_t got = ::read(m_Read, buffer, sizeof buffer);
    if (got == 0)
        return Read::Closed;
    if (got < 0)
        return errno == EINTR || errno == EAGAIN ? Read::Nothing : Read::Failed;
    into.insert(into.end(), buffer, buffer + got);
    return Read::Data;
}

bool ByteChannel::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(m_Write, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            // With a full non-blocking descriptor, it waits up to 100 ms for room and then
            // retries, with no limit on the number of retries.
            if (errno == EAGAIN) {
                pollfd entry{m_Write, POLLOUT, 0};
                ::poll(&entry, 1, 100);
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace qm
