/*
 * Computes a SHA-256 digest in steps through OpenSSL's EVP interface and renders it as lower-case
 * hex, and also checks and lower-cases hex digest text. A hidden State holds the EVP context and
 * an ok flag. The constructor initialises the context, each add feeds bytes, and finishHex
 * finalises once. Any failing step clears ok, after which add does nothing and finishHex returns
 * empty.
 */
#include "update/sha256.h"

#include <openssl/evp.h>

#include <cctype>

namespace qm::update {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool ok = false;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_State(std::make_unique<State>()) {
    m_State->context = EVP_MD_CTX_new();
    m_State->ok = m_State->context != nullptr &&
                  EVP_DigestInit_ex(m_State->context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size) {
    if (m_State->ok && size > 0)
        m_State->ok = EVP_DigestUpdate(m_State->context, data, size) == 1;
}

std::string Sha256::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_State->ok || EVP_DigestFinal_ex(m_State->context, digest, &length) != 1)
        return {};
    // Clearing ok makes a second finishHex call return empty instead of finalising the context
    // again.
    m_State->ok = false;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: the byte 0xA5 becomes "a5".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string Sha256::ofText(std::string_view text) {
    Sha256 hash;
    hash.add(text.data(), text.size());
    return hash.finishHex();
}

bool isSha256Hex(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string lowerHex(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace qm::update
