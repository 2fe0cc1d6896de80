// The steps the mouse and the mousepad share: the wave over a row of units (an LED, or a group
// of LEDs lit alike) and the colour of one unit of a chase.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lighting/light_settings.h"
#include "lighting/light_tables.h"
#include "protocol/led_colour.h"

namespace qm::light {

// One step of the wave (EffectWave): the phase moves one entry along the colour wheel
// (colourful) or the wave curve (one colour), and unit k takes the entry 7 x k further on.
void waveColours(std::uint8_t& phase, const LightSettings& s, std::span<LedColour> units);

// How far apart the colours of neighbouring chase units lie on the wheel.
inline constexpr std::uint8_t kChaseColourSpacing = 12;

// The colour of the next unit of a chase. Colourful: phase (a copy of the effect's phase, one per
// step) moves 12 entries on, and the unit takes that wheel entry, except while the head is lit:
// then it keeps current, its present colour (nothing when it has none). One colour: the set
// colour.
std::optional<Rgb> chaseColour(const LightSettings& s, std::uint8_t& phase, bool headLit,
                               const LedColour* current);

}  // namespace qm::light
