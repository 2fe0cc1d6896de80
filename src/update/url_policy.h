// Which addresses the update client talks to: https anywhere, plain http only to this machine.
#pragma once

#include <string>

namespace qm::update {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without brackets for IPv6
    bool loopback = false;
};

// Splits an absolute http or https URL. False (with why) for anything else: another scheme, no
// host, a malformed URL.
bool splitUrl(const std::string& url, UrlParts& parts, std::string& why);

// An https URL, or an http URL to a loopback address (localhost, 127.0.0.0/8, ::1). False with
// why otherwise.
bool isAllowedUrl(const std::string& url, std::string& why);

}  // namespace qm::update
