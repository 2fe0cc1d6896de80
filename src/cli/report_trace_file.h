// --trace-reports FILE: every report exchanged with a peripheral, one per line, "> " for sent and
// "< " for received, "o " for an output report sent as such (the headset's lighting), then the
// bytes in hex; lines starting with '#' are comments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace qm::cli {

class ReportTraceFile {
public:
    ReportTraceFile() = default;
    ~ReportTraceFile();
    ReportTraceFile(const ReportTraceFile&) = delete;
    ReportTraceFile& operator=(const ReportTraceFile&) = delete;

    // Creates the file and starts logging into it; false when it cannot be created.
    bool start(const std::string& path);

    // Thread-safe: a comment line ("# " and text) between the reports.
    void comment(const std::string& text);
    // Called with each report sent, before its line is written (empty: none).
    using SentHook = std::function<void(std::span<const std::uint8_t> report)>;
    void setSentHook(SentHook hook);

private:
    struct State {
        struct Closer {
            void operator()(std::FILE* f) const { std::fclose(f); }
        };
        std::unique_ptr<std::FILE, Closer> file;
        std::mutex lock;  // whole lines; the hook
        SentHook hook;
        void line(const std::string& text);
    };
    std::shared_ptr<State> m_State;
};

}  // namespace qm::cli
