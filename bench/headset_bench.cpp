// The headset's figures, printed beside their goals (not asserted):
// - host lighting frames to the virtual headset per second, divided by the rate the lighting
//   engine asks for (one frame each 10 ms on the cable; goal 0.95 or more), under the default
//   timing model (1 ms a report) and with reports that cost nothing;
// - host CPU time per headset frame (render, twelve reports, the virtual bus);
// - a band change: calls that reach the audio store, and the time until the value is there
//   (goal: one call, no read-back of the other bands).
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/emulated_audio_store.h"
#include "device/model/peripheral_devices.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "platform/data_paths.h"
#include "protocol/supported_interfaces.h"

namespace {

using namespace qm;
using namespace std::chrono_literals;

constexpr double kGoal = 0.95;
constexpr auto kRun = 2s;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

UsbInterfaceRecord headsetSlot() {
    for (const UsbInterfaceRecord& record : virtualTables().Interfaces)
        if (record.Kind == DEVICE_HEADSET && record.Role == ROLE_COMMAND)
            return record;
    return {};
}

struct Rig {
    explicit Rig(bool freeReports, const std::string& root) {
        emu::VirtualBus::Options options;
        if (freeReports)
            options.timing = {0us, 0us};
        bus = std::make_unique<emu::VirtualBus>(options);
        bus->plug("headset");
        audio::setDefaultAudioBackend(&store);
        context = std::make_unique<DeviceContext>(
            DeviceContext{*bus, loop, systemClock(), defaultDataFolder(), root + "/"});
        headset = std::make_unique<CTessarinHS6533Device>(*context);
        headset->SetLedCount(13);
        headset->SetDeviceName("HD");
        headset->BindSlot(headsetSlot());
        headset->SetDeviceTypeIndex(3);
        headset->SetLightConfigName("velto_light");
        headset->InitPage();
        headset->SetHostLightControl(false);
        headset->Transport().OpenCommandInterface(emu::VirtualBus::commandPath("headset"),
                                                  kModeUnset);
        wait(headset->OnAttached());
    }
    ~Rig() {
        headset.reset();
        audio::setDefaultAudioBackend(nullptr);
    }
    int wait(const WorkTicket& ticket) {
        loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    }

    LoopDispatcher loop;
    audio::EmulatedAudioStore store;
    std::unique_ptr<emu::VirtualBus> bus;
    std::unique_ptr<DeviceContext> context;
    std::unique_ptr<CTessarinHS6533Device> headset;
};

void frames(bool freeReports, const std::string& root) {
    Rig rig(freeReports, root);
    LightInfo info = rig.headset->ProfileData().ReadLightInfo();
    info.SelectItem = 1;  // the spectrum: every frame differs
    rig.wait(rig.headset->SetLighting(info));
    const FrameStats before = rig.headset->Lighting().frameStats();
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    rig.headset->SetHostLightControl(true);
    rig.headset->StartLightThread();
    rig.loop.run(systemClock().now() + kRun);
    rig.headset->StopLightThread();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    const FrameStats after = rig.headset->Lighting().frameStats();
    const auto sent = after.sent - before.sent;
    const double perSecond = static_cast<double>(sent) / seconds;
    const double asked = 1.0 / std::chrono::duration<double>(kCableFramePeriod).count();
    std::printf("frames, %-22s %6llu sent in %.2f s: %6.1f/s of %5.1f asked, ratio %.3f%s\n",
                freeReports ? "reports cost nothing:" : "1 ms a report:",
                static_cast<unsigned long long>(sent), seconds, perSecond, asked, perSecond / asked,
                perSecond / asked >= kGoal ? "  (goal met)" : "  (below)");
    if (sent > 0)
        std::printf("       host CPU per frame: %.1f us (render, 12 reports, the bus)\n",
                    cpu / static_cast<double>(sent) * 1e6);
}

void bandChange(const std::string& root) {
    Rig rig(true, root);
    const std::uint64_t calls = rig.headset->AudioBackendCalls();
    const int writes = rig.store.writes();
    const auto start = std::chrono::steady_clock::now();
    const int result = rig.wait(rig.headset->SetEqBand(4, 5));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "band change: result %d, %llu call(s) to the store (%d write), %.2f ms until "
        "stored (goal: one call)\n",
        result, static_cast<unsigned long long>(rig.headset->AudioBackendCalls() - calls),
        rig.store.writes() - writes, ms);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/qm-headset-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = pattern;
    frames(false, root);
    frames(true, root);
    bandChange(root);
    std::filesystem::remove_all(root);
    return 0;
}
