// A peripheral that answers with the fuzz input: every read of its command interface returns
// bytes of the input, led by a control byte (a time-out, a failure, a well-formed answer to the
// last request with status and data from the input, or up to 64 raw bytes). The transport and
// the read-back targets run on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/hid/hid_backend.h"
#include "device/transport/usb_transport.h"
#include "protocol/command_report.h"

namespace qm::fuzz {

// A command interface: one vendor collection with report 4, 63 bytes each way.
inline const std::vector<std::uint8_t> kCommandInterface = {
    0x06, 0x1C, 0xFF,              // Usage Page (Vendor 0xFF1C)
    0x09, 0x92,                    // Usage (0x92)
    0xA1, 0x01,                    // Collection (Application)
    0x85, 0x04,                    //   Report ID (4)
    0x09, 0x93,                    //   Usage (0x93)
    0x15, 0x00, 0x26, 0xFF, 0x00,  //   Logical Minimum (0), Maximum (255)
    0x75, 0x08, 0x95, 0x3F,        //   Report Size (8), Count (63)
    0x81, 0x02,                    //   Input (Data, Variable)
    0x09, 0x94,                    //   Usage (0x94)
    0x91, 0x02,                    //   Output (Data, Variable)
    0xC0,                          // End Collection
};

// Control bytes that start each answer.
constexpr std::uint8_t kTimeout = 0xFF;
constexpr std::uint8_t kFailure = 0xFE;
constexpr std::uint8_t kWellFormed = 0x80;  // an answer to the last request; else raw bytes

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> data) : m_Data(data) {}
    bool empty() const { return m_Position >= m_Data.size(); }
    // The next byte; 0 once the input is used up.
    std::uint8_t next() { return empty() ? 0 : m_Data[m_Position++]; }

private:
    std::span<const std::uint8_t> m_Data;
    std::size_t m_Position = 0;
};

class FuzzConnection final : public hid::HidConnection {
public:
    explicit FuzzConnection(FuzzInput& input) : m_Input(input) {}

    hid::IoStatus read(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got) override {
        got = 0;
        if (m_Input.empty()) {
            // Nothing more will come: an endless wait ends the way Close ends it.
            return timeoutMs < 0 ? hid::IoStatus::Aborted : hid::IoStatus::Timeout;
        }
        const std::uint8_t control = m_Input.next();
        if (control == kTimeout)
            return hid::IoStatus::Timeout;
        if (control == kFailure)
            return hid::IoStatus::Failed;
        report::Report answer{};
        std::size_t length = report::kSize;
        if ((control & kWellFormed) != 0) {
            // The request's header with a status and data from the input: what a peripheral sends.
            answer = m_LastRequest;
            answer[report::kStatus] = m_Input.next();
            for (std::size_t i = report::kData; i < answer.size(); ++i)
                answer[i] = m_Input.next();
            const std::uint16_t sum = report::checksum(answer);
            answer[report::kChecksumLow] = static_cast<std::uint8_t>(sum);
            answer[report::kChecksumHigh] = static_cast<std::uint8_t>(sum >> 8);
        } else {
            length = 1 + (control & 0x3F);
            for (std::size_t i = 0; i < length; ++i)
                answer[i] = m_Input.next();
        }
        got = std::min(length, buffer.size());
        std::copy_n(answer.begin(), got, buffer.begin());
        return hid::IoStatus::Ok;
    }

    hid::IoStatus write(std::span<const std::uint8_t> report, int, std::size_t& written) override {
        m_LastRequest.fill(0);
        std::copy_n(report.begin(), std::min(report.size(), m_LastRequest.size()),
                    m_LastRequest.begin());
        written = report.size();
        return hid::IoStatus::Ok;
    }

    void abort() override {}

private:
    FuzzInput& m_Input;
    report::Report m_LastRequest{};
};

class FuzzBackend final : public hid::HidBackend {
public:
    explicit FuzzBackend(FuzzInput& input) : m_Input(input) {}

    bool enumerate(std::vector<std::string>& paths) override {
        paths = {"fuzz"};
        return true;
    }

    int open(const std::string&, bool, bool, std::unique_ptr<hid::HidConnection>& connection,
             hid::InterfaceInfo& info) override {
        connection = std::make_unique<FuzzConnection>(m_Input);
        info.vendorId = 0x320F;
        info.productId = 0x5055;
        info.reportDescriptor = kCommandInterface;
        info.collection = 0;
        return 0;
    }

    bool exists(const std::string&) override { return true; }

private:
    FuzzInput& m_Input;
};

// The transport's result codes: whatever comes back, a command returns one of these.
inline bool knownResult(int result) {
    switch (result) {
        case kResultOk:
        case kResultNoAnswer:
        case kResultWriteFailed:
        case kResultUnreachable:
        case kResultStatusError:
        case kResultStatusBusy:
        case kResultInvalidParam:
            return true;
        default:
            return false;
    }
}

// Opens both interfaces of transport on the fuzz peripheral, in receiver or cable mode.
inline bool openTransport(CUsbTransport& transport, bool receiver) {
    if (!transport.CableInterface().Open("fuzz", true, true, true, false) ||
        !transport.ReceiverInterface().Open("fuzz", true, true, true, false))
        return false;
    transport.SetOpen(true);
    transport.SetConnectionMode(receiver ? kModeReceiver : kModeCable);
    return true;
}

}  // namespace qm::fuzz
