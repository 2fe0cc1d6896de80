// The 2.4 GHz receiver between the host and a peripheral: it answers the link query itself and,
// while the peripheral behind it is off, every other command in the peripheral's place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "protocol/command_report.h"

namespace qm::emu {

// The radio link carries at most 24 data bytes a report; the recoil data (0x17) alone goes in
// reports of up to 56, as on the cable.
inline constexpr std::size_t kReceiverMaxData = 24;
std::size_t receiverMaxData(std::uint8_t command);

// The receiver's own answer to request (report id first), or nullopt when the request goes on to
// the peripheral. It refuses with status 0xFF what it cannot pass on: a report that is not 64
// bytes, a bad checksum, more data than the link carries. 0xAA answers byte 8 = 0xFF while the
// peripheral is on, 0x00 while it is off; any other command while it is off is answered with
// 0xAA in place of the echo.
std::optional<report::Report> receiverAnswer(std::span<const std::uint8_t> request,
                                             bool peripheralOn);

}  // namespace qm::emu
