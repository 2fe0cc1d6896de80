// The update client's two HTTP routines over libcurl: a form request whose answer comes back
// whole, and a download into a file with progress. Certificates are always verified; plain http
// goes only to this machine; loopback addresses never go through a proxy (others use the proxy of
// the usual environment variables). Both block and run on a worker thread, never the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qm::update {

enum class HttpOutcome {
    Ok,      // a 2xx answer, whole
    NoLink,  // the server could not be reached: nothing was sent
    Error,   // anything else: refused address or certificate, non-2xx status, cut short, too big
};

struct HttpOptions {
    // A certificate authority file trusted beside the system's store; empty: the store alone.
    std::string caFile;
    // The largest answer taken; a longer one is an error.
    std::uint64_t maxBody = 102400;
    std::chrono::milliseconds connectTimeout{60000};
    // A transfer that moves no byte for this long fails.
    std::chrono::seconds stallTimeout{30};
    // When set, the transfer ends (as an error with cancelled set) soon after it turns true.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::Error;
    long status = 0;  // the HTTP status, 0 when none came
    std::string body;
    std::string error;  // one line for a user, when not Ok
    bool cancelled = false;
};

// method is "GET" or "POST" (any case; anything else is an error). A POST sends body as a form
// ("application/x-www-form-urlencoded") with the service's Accept header.
HttpResult HttpRequest(std::string_view method, const std::string& url, std::string_view body,
                       const HttpOptions& options);

// (total bytes, bytes received): total is 0 while the length is unknown. Called on the
// downloading thread, at least once every 1024 bytes.
using DownloadProgress = std::function<void(double total, double received)>;

struct DownloadResult {
    HttpOutcome outcome = HttpOutcome::Error;
    long status = 0;
    std::uint64_t total = 0;  // the announced length, 0 when none
    std::uint64_t received = 0;
    std::string sha256;  // of the bytes received, lower-case hex
    std::string error;
    bool cancelled = false;
};

// Downloads url into path: the bytes go to a temporary file beside it, which becomes path only
// once the answer was 2xx, complete (received equals the length when one was announced), not
// empty, and, when expectedSha256 is not empty, of that digest. On any failure the temporary file
// is removed and path is left as it was. options.maxBody caps the size.
DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const std::string& expectedSha256, const DownloadProgress& progress,
                              const HttpOptions& options);

}  // namespace qm::update
