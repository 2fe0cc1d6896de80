// SHA-256 of a stream of bytes, for checking downloaded packages.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qm::update {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t size);
    // The digest of everything added, as 64 lower-case hexadecimal digits; the object is spent.
    // Empty when the hash could not be computed.
    std::string finishHex();

    static std::string ofText(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> m_State;
};

// True for 64 hexadecimal digits (either case).
bool isSha256Hex(std::string_view text);
// Lower-case copy of a digest, for comparing.
std::string lowerHex(std::string_view text);

}  // namespace qm::update
