// The two lists a profile gives a device's lighting: the LED list ("LightList") and the steps of
// the own effect that the lighting settings select (its ".light" file).
#pragma once

#include <vector>

#include "profile/basic_profile_data.h"
#include "profile/lighting_records.h"

namespace qm::light {

struct LightLists {
    std::vector<LedEffectRecord> leds;
    std::vector<CustomEffectStep> steps;
};

// Reads both from the loaded profile: the LED list, the lighting configuration at the profile's
// configuration path and the effect it names for the profile's LightInfo (read that first).
// Missing or damaged parts give empty lists.
LightLists readLightLists(CBasicProfiledata& profile);

}  // namespace qm::light
