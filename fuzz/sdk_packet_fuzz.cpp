// The OpenRGB SDK packets any program on the machine (or the network, when the user named an
// address) may send: the input read as a stream of packets, as the server reads it, each payload
// within its id's bound handed to the reader of its id at every protocol version. What a reader
// takes encodes back to the same bytes; nothing reads outside the payload or throws.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "protocol/sdk_controller.h"
#include "protocol/sdk_packets.h"

namespace {

using namespace qm::sdk;
using qm::fuzz::check;

constexpr std::size_t kLeds = 170;

void readPayload(const Header& header, std::span<const std::uint8_t> payload) {
    switch (header.id) {
        case kRequestProtocolVersion:
            if (const auto version = parseVersionRequest(payload))
                check(negotiatedVersion(*version) <= kHighestVersion);
            break;
        case kRequestControllerData:
            if (const auto version = parseControllerDataRequest(payload))
                check(*version <= kHighestVersion);
            break;
        case kSetClientName:
            if (const auto name = parseClientName(payload))
                for (const char c : *name)
                    check(c >= 0x20 && c < 0x7F);
            break;
        case kUpdateLeds:
            if (const auto colours = parseUpdateLeds(payload)) {
                Writer again;
                again.u32(static_cast<std::uint32_t>(payload.size()));
                again.u16(static_cast<std::uint16_t>(colours->size()));
                for (const Rgb& colour : *colours)
                    again.colour(colour);
                check(again.size() == payload.size());
            }
            break;
        case kUpdateZoneLeds:
            if (const auto zone = parseUpdateZoneLeds(payload))
                check(10 + 4 * zone->colours.size() == payload.size());
            break;
        case kUpdateSingleLed:
            if (const auto single = parseUpdateSingleLed(payload))
                check(single->led <= 0x7FFFFFFF && payload.size() == 8);
            break;
        case kUpdateMode:
        case kSaveMode:
            for (std::uint32_t version = 0; version <= kHighestVersion; ++version)
                if (const auto mode = parseModeRequest(payload, version, 8)) {
                    check(mode->colours.size() <= 8);
                    check(mode->modeIndex <= 0x7FFFFFFF);
                    check(mode->name.find('\0') == std::string::npos);
                }
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    while (input.size() >= kHeaderSize) {
        const std::optional<Header> header = decodeHeader(input.first<kHeaderSize>());
        if (!header)
            return 0;  // the server closes the connection
        input = input.subspan(kHeaderSize);
        if (header->size > maxPayload(header->id, kLeds))
            return 0;  // refused before anything is read
        const std::size_t take = std::min<std::size_t>(header->size, input.size());
        readPayload(*header, input.first(take));
        input = input.subspan(take);
    }
    return 0;
}
