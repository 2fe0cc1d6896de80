// Host lighting frames of `quillmark-cli lighting run` to the virtual keyboard under the default
// timing model (1 ms out, 1 ms back per report), mode 30, on its cable and through its receiver:
// frames a second beside the rate the link allows, and their ratio (goal: 0.95 or more); then the
// four peripherals streaming at once, each beside its bound.
// Printed, not asserted.
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/lighting_run.h"
#include "emulator/virtual_bus.h"
#include "protocol/supported_interfaces.h"

namespace {

using namespace qm;

constexpr double kSeconds = 3;
constexpr double kGoal = 0.95;

// Runs lighting run on a bus with the peripherals plugged; the JSON object, or null.
Json::Value lightingRun(const std::vector<const char*>& peripherals) {
    emu::VirtualBus bus({});  // default timing, memory only
    for (const char* name : peripherals)
        bus.plug(name);
    cli::Context context;
    context.choice.backend = &bus;
    context.choice.tables = &virtualTables();
    context.json = true;
    cli::LightingRunOptions options;
    options.seconds = kSeconds;
    options.mode = 30;
    options.colour = std::array<std::uint8_t, 3>{0xFF, 0x80, 0x00};

    std::string out;
    int status = 0;
    {
        cli::OutputCapture capture;
        status = cli::runLighting(context, options, systemClock());
        out = capture.out;
    }
    Json::Value root;
    std::istringstream in(out);
    if (status != 0 || !Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr) ||
        !root["devices"].isArray() || root["devices"].empty()) {
        std::printf("lighting run failed (status %d)\n", status);
        return Json::Value();
    }
    return root;
}

void printDevice(const Json::Value& d, const std::string& label) {
    if (d["device"].asString() == "headset") {
        // Its frames are output reports of its own, not command frames.
        std::printf("%-28s not streaming yet\n", label.c_str());
        return;
    }
    const double ratio = d["ratio"].isDouble() ? d["ratio"].asDouble() : 0;
    std::printf("%-28s %6llu sent %5llu dropped %7.1f frames/s of %7.1f allowed  ratio %.3f%s\n",
                label.c_str(), static_cast<unsigned long long>(d["sent"].asUInt64()),
                static_cast<unsigned long long>(d["dropped"].asUInt64()),
                d["framesPerSecond"].asDouble(), d["boundPerSecond"].asDouble(), ratio,
                ratio >= kGoal ? "  (goal met)" : "  (below the goal)");
}

void run(const char* connection, const char* label) {
    const Json::Value root = lightingRun({connection});
    if (!root.isNull())
        printDevice(root["devices"][0], label);
}

// The four peripherals on their cables, streaming at once.
void runAll() {
    const Json::Value root = lightingRun({"keyboard", "mouse", "mousepad", "headset"});
    if (root.isNull())
        return;
    for (const Json::Value& d : root["devices"])
        printDevice(d, "  " + d["device"].asString() + " (" + d["connection"].asString() + ")");
}

}  // namespace

int main() {
    // The run keeps profiles like the CLI: in a folder of its own, not the user's.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / "quillmark-lighting-bench";
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    std::printf("lighting run, mode 30, %.0f s each, goal ratio >= %.2f\n", kSeconds, kGoal);
    run("keyboard", "keyboard (cable)");
    run("keyboard-receiver", "keyboard (receiver)");
    std::printf("all four at once:\n");
    runAll();
    std::filesystem::remove_all(home);
    return 0;
}
