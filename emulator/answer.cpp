/*
 * Builds the 64-byte answers a virtual device sends. A received report is cut or zero-filled to
 * the report size, and an answer echoes the request's bytes from the command up to, not including,
 * the status. The checksum is written last.
 */
#include "emulator/answer.h"

#include <algorithm>

namespace qm::emu {

report::Report padded(std::span<const std::uint8_t> received) {
    report::Report request{};
    std::copy_n(received.begin(), std::min(received.size(), request.size()), request.begin());
    return request;
}

report::Report answerFor(const report::Report& request, std::uint8_t status) {
    report::Report answer{};
    answer[0] = report::kReportId;
    std::copy_n(request.begin() + report::kCommand, report::kStatus - report::kCommand,
                answer.begin() + report::kCommand);
    answer[report::kStatus] = status;
    return answer;
}

void seal(report::Report& answer) {
    const std::uint16_t sum = report::checksum(answer);
    // Little-endian: a sum of 0x1234 puts 0x34 in the low byte and 0x12 in the high byte.
    answer[report::kChecksumLow] = static_cast<std::uint8_t>(sum & 0xFF);
    answer[report::kChecksumHigh] = static_cast<std::uint8_t>(sum >> 8);
}

}  // namespace qm::emu
