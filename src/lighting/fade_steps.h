// How far a lit key or LED fades on one step (FadeLed): coarse steps for every mode, finer ones
// for music lighting (mode 29), and a gentler middle for mode 0.
#pragma once

#include <cstdint>

namespace qm::light {

inline constexpr int kMusicMode = 29;

// value after one fade step in mode.
std::uint8_t fadeStep(std::uint8_t value, int mode);

}  // namespace qm::light
