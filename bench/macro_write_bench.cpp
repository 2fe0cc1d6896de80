// Writing the largest macro block the virtual keyboard takes (its whole 4096-byte macro memory)
// under the default timing model (1 ms out, 1 ms back per report), on its cable and through its
// receiver. Printed, not asserted: reports sent and time, beside the least number of reports the
// block needs (its chunks, begin and end); goal: sent / least <= 1.05. Median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_keyboard.h"
#include "device/model/keyboard_device.h"
#include "emulator/peripheral.h"
#include "emulator/virtual_bus.h"
#include "macros/macro_store.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/macro_block.h"

namespace {

using namespace qm;
using Steady = std::chrono::steady_clock;

constexpr int kRuns = 5;

void run(const char* connection, int mode, const std::string& root) {
    emu::VirtualBus bus({});  // default timing, memory only
    bus.plug(connection);
    emu::Peripheral& firmware = *bus.firmware("keyboard");
    LoopDispatcher loop;
    const std::string folder = root + "/" + connection + "/";
    DeviceContext context{bus, loop, systemClock(), defaultDataFolder(), folder};
    CTessarinKeyboardDevice keyboard(context);
    if (!bench::openKeyboard(keyboard, connection, mode))
        return;
    const auto wait = [&loop](const WorkTicket& ticket) {
        loop.runUntil([&] { return ticket.done(); });
        return ticket.result();
    };
    wait(keyboard.OnAttached());
    const std::size_t capacity = firmware.area(emu::Area::Macro).size();
    // One macro filling the memory: 16 + 6 + 4 x events bytes.
    const std::size_t events = (capacity - MacroBlock::kHeaderSize - 6) / MacroEventRecord::kSize;
    macros::MacroStore store(keyboard.UserDataFolder());
    store.add("full");
    store.setEvents(0, std::vector<macros::MacroEvent>(events, {10, 4, true, 1}));
    const std::size_t bytes = 16 + 6 + 4 * events;

    std::vector<double> times;
    std::uint64_t reports = 0;
    int failed = 0;
    for (int n = 0; n < kRuns; ++n) {
        const std::uint64_t before = firmware.counters().requests;
        const auto start = Steady::now();
        const MacroBlockWrite write = keyboard.WriteMacroBlock({0});
        failed += write.result != 0 || wait(write.sent) != kResultOk;
        times.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
        reports = firmware.counters().requests - before;
    }
    std::sort(times.begin(), times.end());
    const std::size_t chunk = keyboard.Transport().ChunkSize();
    const std::size_t least = (bytes + chunk - 1) / chunk + 2;
    std::printf("%-18s macro block (%zu bytes): %3llu reports, %7.1f ms   least %zu   ratio %.3f\n",
                connection, bytes, static_cast<unsigned long long>(reports),
                times[times.size() / 2], least, static_cast<double>(reports) / least);
    if (failed > 0)
        std::printf("%-18s %d writes failed\n", connection, failed);
}

}  // namespace

int main() {
    return qm::bench::runOnBothConnections(kRuns, run);
}
