/*
 * Two process-wide sinks share one mutex: the setters swap a sink under it, and the log calls
 * invoke the sink while still holding it, so sink calls never overlap and never run against a
 * half-replaced sink. A sink must not call these functions itself, since the mutex is not
 * recursive.
 */
#include "device/hid/report_log.h"

#include <mutex>

namespace qm::hid {
namespace {

std::mutex g_SinkLock;
ReportSink g_Sink;
OutputReportSink g_OutputSink;

// For example, mark ">" and the bytes 0x01 0xAB give "> 01 ab"; each byte adds three characters.
std::string hexLine(const char* mark, std::span<const std::uint8_t> report) {
    static const char kHex[] = "0123456789abcdef";
    std::string line = mark;
    line.reserve(2 + report.size() * 3);
    for (std::uint8_t b : report) {
        line += ' ';
        line += kHex[b >> 4];
        line += kHex[b & 0x0F];
    }
    return line;
}

}  // namespace

void setReportSink(ReportSink sink) {
    std::lock_guard lock(g_SinkLock);
    g_Sink = std::move(sink);
}

void logReport(bool sent, std::span<const std::uint8_t> report) {
    std::lock_guard lock(g_SinkLock);
    if (g_Sink)
        g_Sink(sent, report);
}

std::string formatReportLine(bool sent, std::span<const std::uint8_t> report) {
    return hexLine(sent ? ">" : "<", report);
}

void setOutputReportSink(OutputReportSink sink) {
    std::lock_guard lock(g_SinkLock);
    g_OutputSink = std::move(sink);
}

void logOutputReport(std::span<const std::uint8_t> report) {
    std::lock_guard lock(g_SinkLock);
    if (g_OutputSink)
        g_OutputSink(report);
}

std::string formatOutputReportLine(std::span<const std::uint8_t> report) {
    return hexLine("o", report);
}

}  // namespace qm::hid
