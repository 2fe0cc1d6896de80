/*
 * Fills a LightLists from the profile in order: first the LED list, then the custom effect steps,
 * which are read after the light config is loaded from its path.
 */
#include "lighting/light_lists.h"

namespace qm::light {

LightLists readLightLists(CBasicProfiledata& profile) {
    LightLists lists;
    lists.leds = profile.ReadLightList();
    profile.LoadLightConfig(profile.GetLightConfigPath());
    lists.steps = profile.ReadCustomEffect();
    return lists;
}

}  // namespace qm::light
