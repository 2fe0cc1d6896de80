// quillmark-cli lighting headset set: the headset's lighting settings into its profile and its
// settings block, as the lighting page sets them. Options left out keep their values.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "device/transport/transport_result.h"
#include "headset_session.h"
#include "lighting_run.h"

namespace qm::cli {
namespace {

// An unset field or an empty colour keeps the profile's current value.
struct HeadsetLightRequest {
    std::optional<int> mode;
    std::optional<int> brightness;
    std::optional<int> speed;
    std::optional<int> direction;
    std::optional<int> multicolor;
    std::string colour;
};

// An unset value passes; otherwise the message names the option, its bounds and the rejected
// value.
bool checkRange(const std::optional<int>& value, int low, int high, const char* what) {
    if (!value || (*value >= low && *value <= high))
        return true;
    printError(std::string(what) + " takes " + std::to_string(low) + " to " + std::to_string(high) +
               "; " + std::to_string(*value) + " is out of range");
    return false;
}

// All input is checked before the headset is attached, so bad options never open it; returns 1 on
// any failure and 0 once the headset and profile both took the lighting.
int runSet(Context& context, const HeadsetLightRequest& request) {
    std::array<std::uint8_t, 3> rgb{};
    if (!request.colour.empty() && !parseColour(request.colour, rgb)) {
        printError("--color takes RRGGBB in hexadecimal, not '" + request.colour + "'");
        return 1;
    }
    if (!checkRange(request.brightness, 0, 4, "--brightness") ||
        !checkRange(request.speed, 0, 4, "--speed") ||
        !checkRange(request.direction, 0, 1, "--direction") ||
        !checkRange(request.multicolor, 0, 1, "--multicolor") ||
        !checkRange(request.mode, 0, 255, "--mode"))
        return 1;
    HeadsetSession session(context);
    if (!session.attach())
        return 1;
    CTessarinHS6533Device& headset = session.headset();
    if (request.mode) {
        const auto& modes = headset.ModeLists().modes;
        // Bounded by the headset's own mode list only when it reports one; with an empty list the
        // 0 to 255 check stands. With 9 modes, --mode 9 is rejected as outside 0 to 8.
        if (!modes.empty() && *request.mode >= static_cast<int>(modes.size())) {
            printError("--mode takes 0 to " + std::to_string(modes.size() - 1) +
                       " on the headset; " + std::to_string(*request.mode) + " is out of range");
            return 1;
        }
    }
    // Starting from the stored profile is what lets omitted options keep their values.
    LightInfo info = headset.ProfileData().ReadLightInfo();
    if (request.mode)
        info.SelectItem = static_cast<std::uint8_t>(*request.mode);
    if (request.brightness)
        info.Light = static_cast<std::uint8_t>(*request.brightness);
    if (request.speed)
        info.Speed = static_cast<std::uint8_t>(*request.speed);
    if (request.direction)
        info.Fx = static_cast<std::uint8_t>(*request.direction);
    if (request.multicolor)
        info.MultiColor = static_cast<std::uint8_t>(*request.multicolor);
    if (!request.colour.empty()) {
        info.Red = rgb[0];
        info.Green = rgb[1];
        info.Blue = rgb[2];
    }
    // session.wait blocks until SetLighting completes and yields its result code.
    const int result = session.wait(headset.SetLighting(info));
    // This code means the headset was written but the profile file was not, distinct from a failed
    // write to the headset.
    if (result == kResultProfileNotSaved) {
        printError("the headset took its lighting, but the profile file could not be saved");
        return 1;
    }
    if (result != kResultOk) {
        printError(
            "the headset's lighting was kept in the profile but not written to the "
            "headset: " +
            resultMessage("headset", result));
        return 1;
    }
    return 0;
}

}  // namespace

// Registers headset set under lighting; each level requires exactly one subcommand.
void addLightingHeadsetCommand(CLI::App& lighting, Command& chosen) {
    CLI::App* headset = lighting.add_subcommand("headset", "The headset's lighting settings");
    headset->require_subcommand(1);
    CLI::App* set = headset->add_subcommand(
        "set", "Change the headset's lighting in its profile and on the headset");
    // Shared so the option storage stays alive for the parser and for the deferred callback.
    auto request = std::make_shared<HeadsetLightRequest>();
    set->add_option("--mode", request->mode,
                    "Mode N: 0 wave, 1 spectrum, 2 breathing, 3 static, 4 blink, 5 own effect, "
                    "6 ring, 7 pairs, 8 off")
        ->transform(decimalNumber());
    set->add_option("--brightness", request->brightness, "Brightness level 0-4")
        ->transform(decimalNumber());
    set->add_option("--speed", request->speed, "Speed level 0-4")->transform(decimalNumber());
    set->add_option("--direction", request->direction, "Direction 0 or 1")
        ->transform(decimalNumber());
    set->add_option("--multicolor", request->multicolor, "1: colours from the spectrum")
        ->transform(decimalNumber());
    set->add_option("--color", request->colour, "The colour RRGGBB (e.g. ff8000)");
    // The callback only stores the closure in chosen, so runSet runs later with the context it is
    // given, not at parse time.
    set->callback([&chosen, request] {
        chosen = [request](Context& context) { return runSet(context, *request); };
    });
}

}  // namespace qm::cli
