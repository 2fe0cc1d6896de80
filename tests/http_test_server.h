// A small HTTP(S) service on 127.0.0.1 for the update tests: one connection at a time, each
// answered by the test's handler, optionally over TLS with a throwaway authority made by the
// openssl command.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

// Filled by answer() for each complete request; head holds everything before the blank line, so
// header() searches it.
struct TestRequest {
    std::string method;
    std::string target;
    std::string head;  // the request line and headers, as sent
    std::string body;

    // The value of a header (name in any case), or empty.
    std::string header(const std::string& name) const {
        // Starts at the first CRLF so the request line is skipped, then takes each text between
        // two CRLFs as one header line. For head "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5"
        // and name "content-length", "Host: x" does not match, then "Content-Length: 5" matches
        // with its colon at 14, one space is skipped, and "5" is returned.
        std::size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            const std::size_t end = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, end - at - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos &&
                strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
                std::size_t from = colon + 1;
                // Only spaces after the colon are dropped; tabs and trailing characters stay in
                // the value.
                while (from < line.size() && line[from] == ' ')
                    ++from;
                return line.substr(from);
            }
            at = end;
        }
        return {};
    }
};

// The handler's answer, turned into a response by answer().
struct TestReply {
    int status = 200;
    std::string body;
    bool withLength = true;  // false: no Content-Length, the body ends when the connection closes
    // Used as the substr length, so npos sends the whole body. With withLength the stated length
    // is still the full size: body "abcdef" with cutAfter 2 sends "Content-Length: 6" and then
    // only "ab".
    std::size_t cutAfter = std::string::npos;  // send only this many body bytes, then close
};

// The files of a throwaway authority and a certificate it signed for localhost and 127.0.0.1.
struct TestCertificates {
    // made becomes true only when all three openssl commands exit with 0; the paths are set even
    // when it stays false.
    std::string folder, caFile, certFile, keyFile;
    bool made = false;

    // Writes the subjectAltName extension file, then runs three commands: a self-signed authority,
    // a server key with a request for CN localhost, and the authority signing that request with
    // the extension. Any failure returns with made false.
    explicit TestCertificates(const std::string& where) : folder(where) {
        std::filesystem::create_directories(folder);
        caFile = folder + "/ca.pem";
        certFile = folder + "/server.pem";
        keyFile = folder + "/server.key";
        const std::string ext = folder + "/san.ext";
        FILE* f = std::fopen(ext.c_str(), "w");
        if (f == nullptr)
            return;
        std::fputs("subjectAltName=DNS:localhost,IP:127.0.0.1\n", f);
        std::fclose(f);
        // Each command makes a new P-256 key; -nodes leaves it unencrypted so the server can load
        // it without a passphrase.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string quiet = " >/dev/null 2>&1";
        const std::string commands[] = {
            "openssl req -x509" + ec + " -keyout " + folder + "/ca.key -out " + caFile +
                " -days 2 -subj /CN=Quillmark-Test-CA" + quiet,
            "openssl req" + ec + " -keyout " + keyFile + " -out " + folder +
                "/server.csr -subj /CN=localhost" + quiet,
            "openssl x509 -req -in " + folder + "/server.csr -CA " + caFile + " -CAkey " + folder +
                "/ca.key -CAcreateserial -days 2 -extfile " + ext + " -out " + certFile + quiet};
        // The order is required: the signing step reads the authority's key and certificate from
        // the first command and server.csr from the second.
        for (const std::string& command : commands) {
            if (std::system(command.c_str()) != 0)
                return;
        }
        made = true;
    }
};

// The constructor opens the listener and starts a thread running serve(); the destructor wakes
// that thread through the stop pipe and joins it. Requests are stored under m_Lock because the
// server thread appends them while the test reads them.
class TestHttpServer {
public:
    using Handler = std::function<TestReply(const TestRequest&)>;

    // tls: serve https with these files; nullptr: plain http.
    explicit TestHttpServer(Handler handler, const TestCertificates* tls = nullptr)
        : m_Handler(std::move(handler)) {
        // If the certificate or key cannot be loaded, it returns before any socket is made, so no
        // thread starts and running() is false.
        if (tls != nullptr) {
            m_Tls = SSL_CTX_new(TLS_server_method());
            if (m_Tls == nullptr ||
                SSL_CTX_use_certificate_file(m_Tls, tls->certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(m_Tls, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
                return;
        }
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left zero, so the kernel picks a free one; getsockname then reads it back
        // into address.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_Listen < 0 || bind(m_Listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_Listen, 8) != 0 ||
            getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // m_Port stays 0 if any earlier step failed.
        m_Port = ntohs(address.sin_port);
        // A byte written to m_Stop[1] makes wait() return false on the server thread.
        if (pipe2(m_Stop, O_CLOEXEC) != 0)
            return;
        // The thread starts last, once everything serve() uses is set up; running() reports
        // whether this line was reached.
        m_Thread = std::thread([this] { serve(); });
    }

    // It joins before closing the descriptors, so the thread never polls or reads a closed one.
    // The write's result is ignored.
    ~TestHttpServer() {
        if (m_Thread.joinable()) {
            const char byte = 1;
            (void)!write(m_Stop[1], &byte, 1);
            m_Thread.join();
        }
        // Descriptors that were never opened are still -1 and are skipped.
        for (int fd : {m_Listen, m_Stop[0], m_Stop[1]}) {
            if (fd >= 0)
                close(fd);
        }
        if (m_Tls != nullptr)
            SSL_CTX_free(m_Tls);
    }

    bool running() const { return m_Thread.joinable(); }
    int port() const { return m_Port; }
    // "http://127.0.0.1:PORT/" + path, or "https://localhost:PORT/" + path over TLS.
    std::string url(const std::string& path = "") const {
        // TLS addresses use localhost so the name matches the certificate's DNS entry.
        return (m_Tls != nullptr ? "https://localhost:" : "http://127.0.0.1:") +
               std::to_string(m_Port) + "/" + path;
    }
    // Returns a copy, so the caller can iterate while the server keeps appending.
    std::vector<TestRequest> requests() const {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Requests;
    }
    // Connections whose TLS handshake the client gave up.
    int failedHandshakes() const { return m_FailedHandshakes.load(); }

private:
    // Waits for fd to be ready (or the stop pipe); false on stop, error or 5 s of silence, so a
    // stuck client can never hold the test.
    bool wait(int fd, short events) {
        // If the stop pipe is readable, the result is false even when fd is also ready. A timeout
        // makes poll return 0.
        pollfd fds[2] = {{fd, events, 0}, {m_Stop[0], POLLIN, 0}};
        return poll(fds, 2, 5000) > 0 && (fds[1].revents & POLLIN) == 0 &&
               (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }

    // Serves one connection at a time: accept, handshake, answer, close. The loop ends on stop, on
    // a poll error, or after 5 s without a new connection.
    void serve() {
        while (wait(m_Listen, POLLIN)) {
            const int client = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            SSL* tls = nullptr;
            if (m_Tls != nullptr) {
                tls = SSL_new(m_Tls);
                SSL_set_fd(tls, client);
                // A failed handshake is counted, and the OpenSSL error queue is cleared so the
                // failure does not surface in a later call on this thread.
                if (SSL_accept(tls) != 1) {
                    ++m_FailedHandshakes;
                    SSL_free(tls);
                    close(client);
                    ERR_clear_error();
                    continue;
                }
            }
            answer(client, tls);
            if (tls != nullptr) {
                // Sends close_notify before the socket is closed.
                SSL_shutdown(tls);
                SSL_free(tls);
            }
            close(client);
        }
    }

    // SSL_pending is checked first because decrypted bytes already buffered by OpenSSL are
    // invisible to poll on the socket, and waiting on them would stall for up to 5 s. Returns -1
    // on stop or timeout.
    long receive(int fd, SSL* tls, char* buffer, int size) {
        if (tls != nullptr && SSL_pending(tls) > 0)
            return SSL_read(tls, buffer, size);
        if (!wait(fd, POLLIN))
            return -1;
        return tls != nullptr ? SSL_read(tls, buffer, size) : read(fd, buffer, size);
    }

    // Loops over partial writes. MSG_NOSIGNAL makes a closed peer return an error instead of
    // raising SIGPIPE. Returns false on the first failed write.
    bool send(int fd, SSL* tls, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const long n =
                tls != nullptr
                    ? SSL_write(tls, bytes.data() + done, static_cast<int>(bytes.size() - done))
                    : ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void answer(int fd, SSL* tls) {
        std::string data;
        char buffer[4096];
        std::size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const long n = receive(fd, tls, buffer, sizeof buffer);
            // The size is checked before the next chunk is appended, so a head that never ends is
            // dropped after a little over 64 KiB.
            if (n <= 0 || data.size() > 65536)
                return;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        TestRequest request;
        request.head = data.substr(0, headEnd);
        const std::size_t space = request.head.find(' ');
        // For "GET /a HTTP/1.1" the space is at 3, the method is "GET" and the target is the text
        // up to the next space, "/a".
        request.method = request.head.substr(0, space);
        request.target =
            request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
        // A missing or non-numeric Content-Length reads as 0, so the body is only the bytes that
        // arrived with the head.
        const std::size_t length =
            std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
        // Bytes read past the blank line are the start of the body.
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < length) {
            const long n = receive(fd, tls, buffer, sizeof buffer);
            if (n <= 0)
                return;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        {
            // Only complete requests are recorded, and before the handler runs, so they appear
            // even if the reply fails to send.
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Requests.push_back(request);
        }
        const TestReply reply = m_Handler(request);
        // The reason phrase is always "Status"; only the code varies.
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
        if (reply.withLength)
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        // HEAD gets the headers, including the full body length, but no body.
        if (request.method != "HEAD")
            out += reply.body.substr(0, reply.cutAfter);
        send(fd, tls, out);
    }

    Handler m_Handler;
    SSL_CTX* m_Tls = nullptr;
    int m_Listen = -1;
    int m_Stop[2] = {-1, -1};
    int m_Port = 0;
    std::thread m_Thread;
    mutable std::mutex m_Lock;
    std::vector<TestRequest> m_Requests;
    // Atomic because it is incremented on the server thread and read by the test thread.
    std::atomic<int> m_FailedHandshakes{0};
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
inline int unusedPort() {
    // Binds port 0 on loopback, reads the assigned port, and closes it, so nothing listens there
    // until something else takes it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace qm::testing
