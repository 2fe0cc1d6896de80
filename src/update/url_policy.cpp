/*
 * Checks addresses for the update client with libcurl's URL parser. splitUrl refuses any byte at
 * or below 0x20 and DEL before curl sees the text, lets curl parse the rest, then copies out a
 * lower-cased scheme and a host with IPv6 brackets removed, and marks loopback hosts. isAllowedUrl
 * builds on splitUrl and adds one rule: plain http only to a loopback host.
 */
#include "update/url_policy.h"

#include <curl/curl.h>

#include <memory>

#include "platform/ascii_text.h"
#include "platform/loopback.h"

namespace qm::update {
namespace {

// Lets unique_ptr free the curl URL handle on every return path below.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Strings from curl_url_get belong to curl and are released with curl_free.
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::string lower(std::string text) {
    for (char& c : text)
        c = foldAscii(c);
    return text;
}

}  // namespace

bool splitUrl(const std::string& url, UrlParts& parts, std::string& why) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) {
        why = "out of memory";
        return false;
    }
    // Text with control characters or spaces is never a URL of ours.
    for (const char c : url) {
        // The cast to unsigned char lets bytes from 0x80 up, such as UTF-8, through; space (0x20),
        // tab (0x09) and DEL are refused.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            why = "the address holds a space or a control character";
            return false;
        }
    }
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "not a valid address: " + url;
        return false;
    }
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &text, 0) != CURLUE_OK) {
        why = "the address has no scheme: " + url;
        return false;
    }
    // The temporary unique_ptr frees curl's string at the end of this statement, after lower has
    // copied it; text is reset before the pointer is reused.
    parts.scheme = lower(std::unique_ptr<char, TextDeleter>(text).get());
    text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK) {
        why = "the address has no host: " + url;
        return false;
    }
    parts.host = std::unique_ptr<char, TextDeleter>(text).get();
    // Turns a host like "[::1]" into "::1", so isLoopbackHost and callers see the bare address;
    // the size check keeps a lone "[" out.
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    // The host is fetched first, so a URL with another scheme and no host is reported as having no
    // host.
    if (parts.scheme != "http" && parts.scheme != "https") {
        why = "not an http or https address: " + url;
        return false;
    }
    if (parts.host.empty()) {
        why = "the address has no host: " + url;
        return false;
    }
    parts.loopback = isLoopbackHost(parts.host);
    return true;
}

bool isAllowedUrl(const std::string& url, std::string& why) {
    UrlParts parts;
    if (!splitUrl(url, parts, why))
        return false;
    if (parts.scheme == "http" && !parts.loopback) {
        why = "plain http is refused outside this machine: " + url;
        return false;
    }
    return true;
}

}  // namespace qm::update
