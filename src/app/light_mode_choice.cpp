/*
 * Turns what a person types into an index of the mode list. Short digit strings are taken as
 * indexes; anything else is matched against each visible mode's shown or stored name, ignoring
 * ASCII case.
 */
#include "app/light_mode_choice.h"

#include "platform/ascii_text.h"

namespace qm::app {

std::string lightModeName(const LightModeEntry& mode, const TranslateText& translate) {
    return translate ? translate(mode.LightName) : mode.LightName;
}

std::optional<int> findLightMode(std::string_view text, const std::vector<LightModeEntry>& modes,
                                 const TranslateText& translate) {
    // At most three digits are read as an index, so "0042" is tried as a name. With ten modes "7"
    // gives 7 and "12" gives none. A hidden mode can still be chosen by its index.
    if (!text.empty() && text.size() <= 3 &&
        text.find_first_not_of("0123456789") == std::string_view::npos) {
        int index = 0;
        for (const char c : text)
            index = index * 10 + (c - '0');
        if (index < static_cast<int>(modes.size()))
            return index;
        return std::nullopt;
    }
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (!modes[i].visible)
            continue;
        if (equalsIgnoringAsciiCase(text, lightModeName(modes[i], translate)) ||
            equalsIgnoringAsciiCase(text, modes[i].LightName))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace qm::app
