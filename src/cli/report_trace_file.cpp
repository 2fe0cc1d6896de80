/*
 * Writes a trace of the HID reports to a file: start opens the file and installs two sinks in the
 * hid layer, which turn each sent, received or output report into one line. comment and
 * setSentHook reach the same State under its mutex. The sinks and this object share the State
 * through shared_ptr, so the file stays open as long as any sink holds it. The destructor clears
 * both sinks only when start succeeded, because m_State is set only then.
 */
#include "report_trace_file.h"

#include "device/hid/report_log.h"

namespace qm::cli {

ReportTraceFile::~ReportTraceFile() {
    if (m_State) {
        // Clearing the sinks drops their copies of the State; the file closes when the last copy
        // goes.
        hid::setReportSink({});
        hid::setOutputReportSink({});
    }
}

void ReportTraceFile::State::line(const std::string& text) {
    // Flushing after every line keeps the file complete up to the last report, even if the process
    // stops abruptly.
    std::fputs((text + '\n').c_str(), file.get());
    std::fflush(file.get());
}

bool ReportTraceFile::start(const std::string& path) {
    auto state = std::make_shared<State>();
    state->file.reset(std::fopen(path.c_str(), "w"));
    if (!state->file)
        return false;
    m_State = state;
    state->line(
        "# quillmark report trace: '>' sent, '<' received, 64-byte reports in hex; 'o' an "
        "output report sent as such (the headset's lighting)");
    hid::setReportSink([state](bool sent, std::span<const std::uint8_t> report) {
        // The hook is copied under the lock and called outside it, because a hook that calls
        // comment() would otherwise try to take the same non-recursive mutex again.
        SentHook hook;
        {
            std::lock_guard lock(state->lock);
            hook = state->hook;
        }
        // The hook may write a comment: outside the lock.
        if (sent && hook)
            hook(report);
        std::lock_guard lock(state->lock);
        state->line(hid::formatReportLine(sent, report));
    });
    hid::setOutputReportSink([state](std::span<const std::uint8_t> report) {
        std::lock_guard lock(state->lock);
        state->line(hid::formatOutputReportLine(report));
    });
    return true;
}

void ReportTraceFile::comment(const std::string& text) {
    if (!m_State)
        return;
    std::lock_guard lock(m_State->lock);
    m_State->line("# " + text);
}

void ReportTraceFile::setSentHook(SentHook hook) {
    if (!m_State)
        return;
    std::lock_guard lock(m_State->lock);
    m_State->hook = std::move(hook);
}

}  // namespace qm::cli
