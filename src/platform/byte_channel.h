// A two-way byte stream between the core and the audio companion: the companion's standard
// input and output, or a Unix socket either end connects to.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm {

class ByteChannel {
public:
    // The process's stdin (read) and stdout (write).
    static std::unique_ptr<ByteChannel> standardStreams();
    // Connects to the Unix stream socket at path; null with the errno value in error.
    static std::unique_ptr<ByteChannel> connect(const std::string& path, int& error);
    // Takes over the two descriptors (the same one for a socket).
    ByteChannel(int readFd, int writeFd, bool owned);
    ~ByteChannel();
    ByteChannel(const ByteChannel&) = delete;
    ByteChannel& operator=(const ByteChannel&) = delete;

    enum class Read { Data, Nothing, Closed, Failed };
    // Waits up to timeoutMs (0: not at all, < 0: no limit) for input and appends what came.
    Read read(std::vector<std::uint8_t>& into, int timeoutMs);
    // Writes all of bytes, waiting for room; false when the other end is gone.
    bool write(std::span<const std::uint8_t> bytes);

private:
    int m_Read;
    int m_Write;
    bool m_Owned;
};

}  // namespace qm
