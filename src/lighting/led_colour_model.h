// The colour of every LED of a device, shared by the threads that write it (the device's
// lighting engine, the synchronised lighting) and those that read it (the frame sender, the page
// preview). Every call takes the model's lock once, so a reader never sees a frame half written.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "protocol/led_colour.h"

namespace qm {

class LedColourModel {
public:
    // Sizes the model to count LEDs, all dark.
    void resize(std::size_t count);
    std::size_t size() const;

    // Out-of-range indexes are ignored and read as dark.
    void set(std::size_t index, const LedColour& colour);
    LedColour get(std::size_t index) const;
    // Every LED the same colour (synchronised lighting).
    void fill(const LedColour& colour);
    // Replaces the first min(size, colours.size()) LEDs.
    void publish(std::span<const LedColour> colours);
    // Copies the first min(size, out.size()) LEDs into out; returns how many.
    std::size_t copyTo(std::span<LedColour> out) const;
    std::vector<LedColour> snapshot() const;

private:
    mutable std::mutex m_Lock;
    std::vector<LedColour> m_Colours;
};

// The packing the device base's older interface and the page's LED buttons use:
// red | green << 8 | blue << 16 | alpha << 24.
std::uint32_t packLedColour(const LedColour& colour);
LedColour unpackLedColour(std::uint32_t packed);

}  // namespace qm
