/*
 * Answers for the receiver ahead of the peripheral: receiverAnswer refuses what the link cannot
 * carry, answers the link query itself, stands in for a peripheral that is off, or returns nullopt
 * so the caller forwards the request.
 */
#include "emulator/receiver.h"

#include "emulator/answer.h"
#include "platform/trace.h"

namespace qm::emu {

std::size_t receiverMaxData(std::uint8_t command) {
    // Only recoil data may use the cable's full kMaxData; every other command is held to the
    // radio's 24 bytes.
    return command == report::kWriteShootData ? report::kMaxData : kReceiverMaxData;
}

std::optional<report::Report> receiverAnswer(std::span<const std::uint8_t> received,
                                             bool peripheralOn) {
    const report::Report request = padded(received);
    const std::uint8_t command = request[report::kCommand];
    const std::size_t length = request[report::kLength];
    // A request the receiver cannot trust or cannot carry is refused before the radio.
    if (received.size() != report::kSize || !report::checksumValid(request) ||
        length > receiverMaxData(command)) {
        tracef("receiver: command 0x%02x refused: %zu bytes, length %zu", command, received.size(),
               length);
        report::Report answer = answerFor(request, report::kStatusError);
        seal(answer);
        return answer;
    }
    if (command == report::kIsPeripheralOnline) {
        report::Report answer = answerFor(request, kStatusOk);
        answer[report::kData] = peripheralOn ? 0xFF : 0x00;
        seal(answer);
        return answer;
    }
    // nullopt: the receiver adds nothing and the request goes on to the peripheral.
    if (peripheralOn)
        return std::nullopt;
    report::Report answer = answerFor(request, kStatusOk);
    answer[report::kCommand] = report::kIsPeripheralOnline;
    seal(answer);
    return answer;
}

}  // namespace qm::emu
