/*
 * Each routine makes its own libcurl easy handle after a one-time global initialisation, applies
 * the shared settings of configure, and passes received bytes to a write callback through a sink
 * struct. HttpRequest's sink appends to the result body up to the cap; DownloadToFile's sink
 * checks the status on the first bytes, then streams them into a PartFile and a SHA-256 hash,
 * reporting progress. A callback that stops a transfer records why in its sink, and the callers
 * test those flags before the libcurl code, so the message names the real cause and not a generic
 * write error. classify turns the remaining libcurl failures into NoLink or Error.
 */
#include "update/http_client.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ascii_text.h"
#include "platform/part_file.h"
#include "platform/trace.h"
#include "update/sha256.h"
#include "update/url_policy.h"

namespace qm::update {
namespace {

// The agent and media type the update service knows its clients by.
constexpr const char* kUserAgent = "WinHTTP Client/1.0";
constexpr const char* kAcceptHeader = "Accept: application/prs.Velto.v1+json";
constexpr const char* kFormHeader = "Content-Type: application/x-www-form-urlencoded";
// Where Debian keeps the system's certificate store, read beside an added authority.
constexpr const char* kSystemCaPath = "/etc/ssl/certs";
// The largest piece that writeDownload writes, hashes and reports in one step.
constexpr std::size_t kProgressStep = 1024;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

void initialiseOnce() {
    static std::once_flag once;
    // call_once runs the global initialisation at most once, however many worker threads start
    // transfers.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int cancelCheck(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(data);
    // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; with no cancel flag it
    // never aborts.
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

// What every transfer shares: the address policy, certificates, proxies, time-outs, no redirects.
bool configure(CURL* handle, const std::string& url, const HttpOptions& options, char* errors,
               std::string& why) {
    UrlParts parts;
    // On a refused address splitUrl sets why, and nothing has been set on the handle yet.
    if (!splitUrl(url, parts, why))
        return false;
    if (parts.scheme == "http" && !parts.loopback) {
        why = "plain http is refused outside this machine: " + url;
        return false;
    }
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errors);
    // Restricting protocols keeps libcurl from using any other scheme a URL may name.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are off for every transfer; DownloadToFile turns them back on, limited to https.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // No signals, so timeouts and name lookups can run on worker threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate names the host, on top of the chain check above.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
        // Setting the directory as well keeps the system's certificates trusted beside the added
        // authority file.
        curl_easy_setopt(handle, CURLOPT_CAPATH, kSystemCaPath);
    }
    // An empty proxy means none, whatever the environment says.
    if (parts.loopback)
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    // Under 1 byte per second for stallTimeout seconds fails the transfer: with the default 30 s,
    // a connection silent for 30 seconds ends in a timeout.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.stallTimeout.count()));
    // Refuses an answer whose announced length exceeds maxBody before its body is read; the write
    // callbacks catch answers that announce no length.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBody));
    // Progress must be on, or libcurl never calls cancelCheck.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, cancelCheck);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, options.cancel);
    return true;
}

// A timeout after a connection was made or a peer address was picked counts as Error; with
// neither, the server was never reached, so classify returns NoLink.
bool connected(CURL* handle) {
    long connects = 0;
    char* ip = nullptr;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &ip);
    return connects > 0 || (ip != nullptr && *ip != '\0');
}

// Sorts a failed transfer: no link, or an error with one line for the user.
HttpOutcome classify(CURL* handle, CURLcode code, const std::string& url, const char* errors,
                     std::string& why) {
    // The error buffer, zeroed by the caller, holds libcurl's specific text when it wrote one;
    // otherwise the generic text for the code is used.
    const std::string detail = errors[0] != '\0' ? errors : curl_easy_strerror(code);
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            why = "cannot reach " + url + " (" + detail + ")";
            return HttpOutcome::NoLink;
        case CURLE_OPERATION_TIMEDOUT:
            why = "no answer from " + url + " (" + detail + ")";
            return connected(handle) ? HttpOutcome::Error : HttpOutcome::NoLink;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
            why = "refused the certificate of " + url + " (" + detail + ")";
            return HttpOutcome::Error;
        case CURLE_ABORTED_BY_CALLBACK:
            why = "cancelled";
            return HttpOutcome::Error;
        case CURLE_PARTIAL_FILE:
            why = "the answer from " + url + " ended before its length";
            return HttpOutcome::Error;
        default:
            why = "transfer from " + url + " failed (" + detail + ")";
            return HttpOutcome::Error;
    }
}

bool isSuccess(long status) {
    return status >= 200 && status <= 299;
}

// overflow tells HttpRequest that appendBody, not the network, stopped the transfer.
struct RequestSink {
    std::string* body;
    std::uint64_t cap;
    bool overflow = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<RequestSink*>(user);
    const std::size_t bytes = size * count;
    // Example: cap 102400, 102000 bytes held, 500 arriving: 102500 exceeds the cap, so none of
    // this piece is kept.
    if (sink->body->size() + bytes > sink->cap) {
        sink->overflow = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body->append(data, bytes);
    return bytes;
}

}  // namespace

HttpResult HttpRequest(std::string_view method, const std::string& url, std::string_view body,
                       const HttpOptions& options) {
    HttpResult result;
    // Case is ignored, so "post" and "Post" both send a POST.
    const bool post = equalsIgnoringAsciiCase(method, "POST");
    if (!post && !equalsIgnoringAsciiCase(method, "GET")) {
        result.error = "unsupported method " + std::string(method);
        return result;
    }
    initialiseOnce();
    Easy handle(curl_easy_init());
    if (!handle) {
        result.error = "cannot start an HTTP transfer";
        return result;
    }
    // Zeroed so classify can tell whether libcurl wrote a message.
    char errors[CURL_ERROR_SIZE] = {};
    if (!configure(handle.get(), url, options, errors, result.error))
        return result;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    // The same three headers go out on a GET too; the empty "Expect:" removes the header libcurl
    // may otherwise add to a POST.
    for (const char* header : {kFormHeader, kAcceptHeader, "Expect:"}) {
        curl_slist* grown = curl_slist_append(headers.get(), header);
        if (grown == nullptr) {
            result.error = "out of memory";
            return result;
        }
        // curl_slist_append returns the list's head, the same node after the first append, so the
        // old pointer is released before reset; resetting alone would free the list. On failure
        // the list still held by headers is freed on return.
        headers.release();
        headers.reset(grown);
    }
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
    if (post) {
        curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body.size()));
        // libcurl reads body in place during perform, which runs within this call, so the view
        // stays valid.
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.data());
    } else {
        curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    }
    RequestSink sink{&result.body, options.maxBody};
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(handle.get());
    // Read even after a failure; it stays 0 when no answer came.
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &result.status);
    // Checked before the libcurl code, because an overflow surfaces as a write error that classify
    // would report only generically.
    if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        result.body.clear();
        result.error = "the answer from " + url + " is larger than " +
                       std::to_string(options.maxBody) + " bytes";
        return result;
    }
    if (code != CURLE_OK) {
        result.body.clear();
        result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        result.outcome = classify(handle.get(), code, url, errors, result.error);
        tracef("update: %s %s: %s", post ? "POST" : "GET", url.c_str(), result.error.c_str());
        return result;
    }
    // A non-2xx answer keeps outcome Error and drops its body.
    if (!isSuccess(result.status)) {
        result.body.clear();
        result.error = url + " answered HTTP " + std::to_string(result.status);
        return result;
    }
    result.outcome = HttpOutcome::Ok;
    return result;
}

namespace {

// The pointers are the caller's objects, total and received feed the result, and each flag records
// why writeDownload returned 0.
struct DownloadSink {
    CURL* handle;
    PartFile* file;
    Sha256* hash;
    const DownloadProgress* progress;
    std::uint64_t cap;
    const std::atomic<bool>* cancel;
    std::uint64_t total = 0;
    std::uint64_t received = 0;
    bool started = false;
    bool refusedStatus = false;
    bool overflow = false;
    bool writeFailed = false;
    bool cancelled = false;
};

std::size_t writeDownload(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<DownloadSink*>(user);
    const std::size_t bytes = size * count;
    // The status is known once the first body bytes arrive; refusing there keeps a non-2xx page
    // out of the file and the hash.
    if (!sink->started) {
        sink->started = true;
        long status = 0;
        curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
        if (!isSuccess(status)) {
            sink->refusedStatus = true;
            return 0;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl gives -1 for an unknown length, stored as 0.
        sink->total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    }
    if (sink->received + bytes > sink->cap) {
        sink->overflow = true;
        return 0;
    }
    // Checked here as well as in cancelCheck, so a cancel is seen before this piece is written.
    if (sink->cancel != nullptr && sink->cancel->load()) {
        sink->cancelled = true;
        return 0;
    }
    // Progress in steps of at most 1024 bytes, whatever pieces the connection delivers.
    for (std::size_t done = 0; done < bytes;) {
        // Example: 2500 bytes arrive as pieces of 1024, 1024 and 452, each written, hashed,
        // counted and reported in turn.
        const std::size_t piece = std::min(kProgressStep, bytes - done);
        if (!sink->file->write(data + done, piece)) {
            sink->writeFailed = true;
            return 0;
        }
        sink->hash->add(data + done, piece);
        done += piece;
        sink->received += piece;
        if (*sink->progress)
            (*sink->progress)(static_cast<double>(sink->total),
                              static_cast<double>(sink->received));
    }
    return bytes;
}

}  // namespace

DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              const std::string& expectedSha256, const DownloadProgress& progress,
                              const HttpOptions& options) {
    DownloadResult result;
    // An empty digest skips the checksum test; a malformed one fails before any connection is
    // made.
    if (!expectedSha256.empty() && !isSha256Hex(expectedSha256)) {
        result.error = "the offered checksum is not a SHA-256 digest";
        return result;
    }
    initialiseOnce();
    Easy handle(curl_easy_init());
    if (!handle) {
        result.error = "cannot start an HTTP transfer";
        return result;
    }
    char errors[CURL_ERROR_SIZE] = {};
    if (!configure(handle.get(), url, options, errors, result.error))
        return result;
    // The bytes go to a part file beside path; only keep, at the end, puts it in place.
    PartFile file(path);
    if (!file.opened()) {
        result.error = "cannot create a file beside " + path + " (" + std::strerror(errno) + ")";
        return result;
    }
    Sha256 hash;
    DownloadSink sink{handle.get(), &file, &hash, &progress, options.maxBody, options.cancel};
    curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    // A package may be handed on to a mirror, but only over https.
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    // At most 5 hops; a redirect to anything other than https makes libcurl fail the transfer.
    curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, writeDownload);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(handle.get());
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &result.status);
    result.total = sink.total;
    result.received = sink.received;
    // writeDownload sets total only when bytes arrive, so for an empty answer the length is read
    // from the headers here.
    if (!sink.started) {
        // No body at all: take the length and status from the headers.
        curl_off_t length = -1;
        curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        result.total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    }
    // Passes total 0, which DownloadProgress defines as an unknown length, when fewer bytes came
    // than announced.
    if (progress && sink.received < result.total)
        progress(0, static_cast<double>(sink.received));  // the transfer ended short

    // A refused status is tested first, because the write error it caused would otherwise be
    // reported as a transfer failure.
    if (sink.refusedStatus || (code == CURLE_OK && !isSuccess(result.status))) {
        result.error = url + " answered HTTP " + std::to_string(result.status);
        return result;
    }
    if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "the package at " + url + " is larger than " +
                       std::to_string(options.maxBody) + " bytes";
        return result;
    }
    if (sink.writeFailed) {
        result.error = "cannot write beside " + path + " (" + std::strerror(errno) + ")";
        return result;
    }
    // A cancel noticed in writeDownload; one noticed by cancelCheck arrives below as
    // CURLE_ABORTED_BY_CALLBACK.
    if (sink.cancelled) {
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }
    if (code != CURLE_OK) {
        result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        result.outcome = classify(handle.get(), code, url, errors, result.error);
        if (result.outcome == HttpOutcome::Ok)
            result.outcome = HttpOutcome::Error;
        return result;
    }
    // With an announced length, received must match it exactly: 900 of 1000 bytes is refused here
    // even when libcurl reported success.
    if (result.total > 0 && result.received != result.total) {
        result.error = "the package at " + url + " ended after " + std::to_string(result.received) +
                       " of " + std::to_string(result.total) + " bytes";
        return result;
    }
    // An empty answer is refused even when no length was announced.
    if (result.received == 0) {
        result.error = "the package at " + url + " is empty";
        return result;
    }
    result.sha256 = hash.finishHex();
    if (result.sha256.empty()) {
        result.error = "cannot compute the package's checksum";
        return result;
    }
    // The offered digest is lower-cased first, so upper-case hex matches.
    if (!expectedSha256.empty() && result.sha256 != lowerHex(expectedSha256)) {
        result.error = "the package from " + url + " does not match its checksum (sha256 " +
                       result.sha256 + ", offered " + lowerHex(expectedSha256) + ")";
        return result;
    }
    // Reached only after every check above passed.
    if (!file.keep()) {
        result.error = "cannot save " + path + " (" + std::strerror(errno) + ")";
        return result;
    }
    result.outcome = HttpOutcome::Ok;
    return result;
}

}  // namespace qm::update
