// The command transport answered by a peripheral that says anything: every read returns bytes of
// the fuzz input. Commands must return one of their result codes and never touch memory outside
// their buffers, whatever comes back.
#include <array>
#include <cstdint>
#include <span>

#include "device/transport/usb_transport.h"
#include "fuzz_peripheral.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "protocol/command_report.h"

using qm::fuzz::check;
using qm::fuzz::knownResult;

// Input: one flags byte (bit 0: receiver mode), then the answers, each led by a control byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    qm::fuzz::FuzzInput input({data + 1, size - 1});
    qm::fuzz::FuzzBackend backend(input);
    qm::FakeClock clock;
    qm::CUsbTransport transport(backend, clock);
    check(qm::fuzz::openTransport(transport, (data[0] & 1) != 0));

    std::array<std::uint8_t, qm::report::kDeviceInfoSize> info{};
    std::array<std::uint8_t, qm::kMaxTableLength> table{};
    std::array<std::uint8_t, 200> params{};
    std::array<std::uint8_t, 8> status{};
    std::array<std::uint8_t, qm::report::kSize> response{};
    const qm::report::Report request = qm::report::encodeRequest(qm::report::kReadParams, 8, 0);
    std::size_t got = 0;

    check(knownResult(transport.BeginConfig()));
    check(knownResult(transport.ReadDeviceInfo(info)));
    check(knownResult(transport.ReadParams(0x10, params)));
    check(knownResult(transport.WriteParams(0x20, params)));
    check(knownResult(transport.ReadKeyCodeTable(table)));
    check(knownResult(transport.ReadKeyByteTable(table)));
    check(knownResult(transport.ReadStatus(0, status)));
    check(knownResult(transport.SendLightFrame(params)));
    check(knownResult(transport.Exchange(request.data(), request.size(), response.data(),
                                         response.size(), &got)));
    check(got <= response.size());
    transport.IsPeripheralOnline();
    check(knownResult(transport.EndConfig()));
    return 0;
}
