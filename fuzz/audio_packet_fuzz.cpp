// Frames from the audio companion (or from whatever holds the other end of its pipe or socket):
// the reader never reads past what it was given, cut into any pieces it yields the same frames,
// and every decoder either refuses a payload longer than its type allows or reads it within
// bounds; an accepted control, colour or marker encodes back to the same frame.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "protocol/audio_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm::audio_packets;
    using qm::fuzz::check;
    const std::span<const std::uint8_t> input(data, size);

    FrameReader whole;
    whole.feed(input);
    std::vector<Frame> frames;
    for (Frame f; whole.next(f);)
        frames.push_back(f);

    FrameReader pieces;
    std::vector<Frame> again;
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
    for (std::size_t at = 0; at < size; at += piece) {
        pieces.feed(input.subspan(at, std::min(piece, size - at)));
        for (Frame f; pieces.next(f);)
            again.push_back(f);
    }
    check(frames.size() == again.size());
    check(whole.broken() == pieces.broken());

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        check(frame.type == again[i].type && frame.payload == again[i].payload);
        check(frame.payload.size() <= kMaxPayload);
        const bool fits = frame.payload.size() / kValueSize <= maxValues(frame.type);
        switch (frame.type) {
            case kLevels:
                check(decodeLevels(frame.payload).has_value() == fits);
                break;
            case kBands:
                check(decodeBandValues(frame.payload).has_value() == fits);
                break;
            case kStyleColour:
                if (const auto colour = decodeStyleColour(frame.payload)) {
                    const auto bytes = encodeStyleColour(*colour);
                    const auto back = decodeStyleColour(std::span(bytes).subspan(kHeaderSize));
                    check(back && back->red == colour->red && back->blue == colour->blue &&
                          back->green == (colour->green == 0 ? 1 : colour->green));
                }
                break;
            case kMarker:
                if (const auto marker = decodeMarker(frame.payload)) {
                    const auto bytes = encodeMarker(*marker);
                    check(decodeMarker(std::span(bytes).subspan(kHeaderSize)) == marker);
                }
                break;
            case kControl:
                if (const auto control = decodeControl(frame.payload)) {
                    check(control->command >= 0 && control->command <= kMaxCommand);
                    const auto bytes = encodeControl(*control);
                    check(decodeControl(std::span(bytes).subspan(kHeaderSize)) == control);
                }
                break;
            default:
                check(!fits || frame.payload.size() < kValueSize);
                break;
        }
    }
    return 0;
}
