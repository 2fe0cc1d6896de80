/*
 * Checks and normalises an option's text as a signed decimal whole number before CLI11 converts
 * it.
 */
#include <algorithm>
#include <string>

#include "commands.h"

namespace qm::cli {

CLI::Validator decimalNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
            if (text.size() == sign ||
                text.find_first_not_of("0123456789", sign) != std::string::npos)
                return text + " is not a whole number";
            // The clamp keeps one digit: "-007" loses two zeros and becomes "-7", and "000"
            // becomes "0" rather than empty.
            const std::size_t first = std::min(text.find_first_not_of('0', sign), text.size() - 1);
            text.erase(sign, first - sign);
            return {};
        },
        "", "DECIMAL");
}

}  // namespace qm::cli
