// A lighting mode as a person names it: its index in the mode list, or the name the mode list
// shows (in the chosen language, or as the list file has it), ignoring case.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/model/light_mode_lists.h"

namespace qm::app {

using TranslateText = std::function<std::string(std::string_view)>;

// The name the mode combo shows for a mode: its "LightName" in the chosen language.
std::string lightModeName(const LightModeEntry& mode, const TranslateText& translate);

// The mode index of text: decimal digits below the list's length, or the name of a mode the
// list offers (visible). None otherwise.
std::optional<int> findLightMode(std::string_view text, const std::vector<LightModeEntry>& modes,
                                 const TranslateText& translate);

}  // namespace qm::app
