// A process-wide sink that sees every report exchanged with a peripheral (--trace-reports).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qm::hid {

using ReportSink = std::function<void(bool sent, std::span<const std::uint8_t> report)>;

// Installs the sink (an empty function removes it). Calls into the sink are serialised.
void setReportSink(ReportSink sink);
void logReport(bool sent, std::span<const std::uint8_t> report);

// Output reports sent as such (the headset's lighting) go to a sink of their own, so that the
// sinks of the other reports see only command and input reports. An empty function removes it.
using OutputReportSink = std::function<void(std::span<const std::uint8_t> report)>;
void setOutputReportSink(OutputReportSink sink);
void logOutputReport(std::span<const std::uint8_t> report);
// "o " and the bytes as hex separated by spaces.
std::string formatOutputReportLine(std::span<const std::uint8_t> report);

// "> " or "< " and the bytes as hex separated by spaces, the format of the report trace files.
std::string formatReportLine(bool sent, std::span<const std::uint8_t> report);

}  // namespace qm::hid
