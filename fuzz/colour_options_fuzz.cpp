// The colour picker's "color_option_info.config" as anyone may have edited it: reading it never
// fails, selections stay within the 20 options, and what is saved reads back the same.
#include <cstdint>
#include <string>

#include "app/colour_options.h"
#include "fuzz_support.h"
#include "profile/json_file.h"

namespace {

using qm::fuzz::check;

}  // namespace

// Input: the user's file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::fuzz::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.fresh("colours");
    const std::string user = (folder / qm::app::kColourOptionsFile).string();
    qm::fuzz::writeFile(user, qm::fuzz::asText(data, size));

    bool writable = false;
    const qm::app::ColourOptions options =
        qm::app::loadColourOptions(user, (folder / "none").string(), &writable);
    check(options.presetSelected >= -1 && options.presetSelected < qm::app::kColourOptions);
    check(options.collectedSelected >= -1 && options.collectedSelected < qm::app::kColourOptions);
    check(qm::app::saveColourOptions(user, options));
    check(qm::app::loadColourOptions(user, (folder / "none").string()) == options);
    return 0;
}
