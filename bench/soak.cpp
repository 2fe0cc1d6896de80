// The fault-injection soak: random configuration operations on the virtual keyboard through the
// real device objects, while the bus drops answers, echoes the wrong command, answers busy or
// refused, unplugs mid-transfer or switches the peripheral behind the receiver off, and writes of
// the profile folder fail as on a full disk. After every operation the folder and the keyboard's
// memory are read back: every file parses, each profile holds its old or its new content, and
// what an operation reported as done is what the keyboard holds. A watchdog fails the run when
// one operation or the whole run takes too long.
#include <stdlib.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/trace.h"
#include "soak_driver.h"

namespace {

using namespace qm::soak;
using Steady = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
        .count();
}

// Ends the process when an operation runs past its bound or the run past its own: a hang never
// ends by itself.
std::jthread watchdog(Progress& progress, double opSeconds, double runSeconds) {
    const std::int64_t runStart = nowNs();
    return std::jthread([&progress, opSeconds, runSeconds, runStart](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::int64_t now = nowNs();
            const long op = progress.op;
            if (op >= 0 && static_cast<double>(now - progress.startedNs) / 1e9 > opSeconds) {
                std::printf("hang: operation %ld (%s) still runs after %.0f s\n", op,
                            opName(static_cast<OpKind>(progress.kind.load())), opSeconds);
                std::fflush(stdout);
                std::_Exit(3);
            }
            if (static_cast<double>(now - runStart) / 1e9 > runSeconds) {
                std::printf("the run took longer than %.0f s (at operation %ld); stopped\n",
                            runSeconds, op);
                std::fflush(stdout);
                std::_Exit(4);
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Fault-injection soak of the keyboard's configuration operations"};
    long ops = 10000;
    std::uint32_t seed = 20240607;
    double maxSeconds = 600;
    double opSeconds = 30;
    bool verbose = false;
    bool keep = false;
    app.add_option("--ops", ops, "Operations to run")->check(CLI::PositiveNumber);
    app.add_option("--seed", seed, "Seed of the random choices")->capture_default_str();
    app.add_option("--max-seconds", maxSeconds, "Bound of the whole run; past it the run fails")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--op-seconds", opSeconds, "Bound of one operation; past it the run fails")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_flag("-v,--verbose", verbose, "Print every operation and fault");
    app.add_flag("--keep", keep, "Keep the run's folder");
    CLI11_PARSE(app, argc, argv);
    if (verbose)
        qm::setTraceEnabled(true);

    char pattern[] = "/tmp/qm-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::printf("cannot make a folder for the run\n");
        return 2;
    }
    const std::string root = pattern;
    Progress progress;
    const auto started = Steady::now();
    std::jthread guard = watchdog(progress, opSeconds, maxSeconds);
    int status = 0;
    {
        Soak soak(root, seed, verbose);
        if (soak.start()) {
            for (long i = 0; i < ops; ++i)
                soak.step(i, progress);
            soak.finish();
        }
        const Figures& figures = soak.figures();
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        std::printf("seed: %u\n", seed);
        std::printf("operations: %ld\n", figures.operations);
        std::printf("faults injected: %ld\n", figures.faultsInjected);
        std::printf("failures reported: %ld\n", figures.failuresReported);
        std::printf("lost: %zu\n", figures.lost.size());
        for (const std::string& line : figures.lost)
            std::printf("  lost: %s\n", line.c_str());
        std::printf("checks failed: %zu\n", figures.checkFailures.size());
        for (const std::string& line : figures.checkFailures)
            std::printf("  check failed: %s\n", line.c_str());
        std::printf("longest operation: %.1f ms (operation %ld, %s)\n", figures.longestMs,
                    figures.longestOp, opName(figures.longestKind));
        std::printf("faults armed: %ld\n", figures.faultsArmed);
        std::printf("operations by kind (done/run):");
        for (std::size_t k = 0; k < figures.perKind.size(); ++k)
            std::printf(" %s %ld/%ld", opName(static_cast<OpKind>(k)), figures.perKindDone[k],
                        figures.perKind[k]);
        std::printf("\nrun time: %.1f s\n", seconds);
        status = figures.lost.empty() && figures.checkFailures.empty() && figures.operations == ops
                     ? 0
                     : 1;
    }
    guard.request_stop();
    if (!keep) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    } else {
        std::printf("folder: %s\n", root.c_str());
    }
    return status;
}
