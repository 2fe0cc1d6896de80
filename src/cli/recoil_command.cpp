// quillmark-cli recoil mouse list | show N | import FILE | export N FILE | write [N]: the mouse's
// four recoil patterns ("ShootData_" n ".Shoot" in its data folder, the shipped defaults where one
// is missing, as the app's recoil page starts), their import and export, and their write to the
// mouse (the four as one block, command 0x17).
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "commands.h"
#include "device/transport/transport_result.h"
#include "mouse/recoil_store.h"
#include "mouse_session.h"
#include "platform/data_paths.h"

namespace qm::cli {
namespace {

using mouse::RecoilPattern;
using mouse::RecoilResult;
using mouse::RecoilStore;

// The action picked by the subcommand callback; List is only the starting value, since every
// subcommand sets its own action.
enum class RecoilAction { List, Show, Import, Export, Write };

// One instance is shared by all five subcommands. pattern is always set for show and export (their
// N is required), may be set for import and write, and is empty for list; file is used by import
// and export.
struct RecoilRequest {
    RecoilAction action = RecoilAction::List;
    std::optional<int> pattern;
    std::string file;
};

// The mouse's pattern files, the missing ones restored from the defaults first.
RecoilStore mouseRecoil() {
    // The store reads the "mouse/" subfolder of the product data folder and restores missing files
    // from the defaults folder before any action reads or writes a pattern.
    RecoilStore store(productDataFolder() + "mouse/", defaultDataFolder());
    store.restoreMissing();
    return store;
}

// runRecoil applies this check before any switch branch uses *request.pattern as an index.
// importTarget's regex only yields 0-3.
bool validPattern(int n) {
    return n >= 0 && n < static_cast<int>(mouse::kRecoilPatternCount);
}

// A correction as one signed number: X negative to the left, Y negative upwards.
int signedX(const Shot& shot) {
    // The unsigned magnitude is widened to int before it is negated. For example, x 5 with left
    // set gives -5, and x 5 without it gives 5.
    return shot.left ? -int{shot.x} : int{shot.x};
}
int signedY(const Shot& shot) {
    return shot.up ? -int{shot.y} : int{shot.y};
}

// Sums for one whole pattern, as list prints them.
struct Totals {
    int x = 0;
    int y = 0;
    unsigned correcting = 0;  // shots that move the pointer
    unsigned long time = 0;   // ms: each shot's press, X move and pause
};

// Each shot adds its signed corrections and the two fixed delays plus its own pause. For example,
// two shots with pauses 10 and 20 give 2 × (kPressDelay + kMoveXDelay) + 30 ms.
Totals totals(const RecoilPattern& pattern) {
    Totals sum;
    for (const Shot& shot : pattern) {
        sum.x += signedX(shot);
        sum.y += signedY(shot);
        // A shot counts as correcting when either axis moves, so x 0 with y 3 counts and x 0 with
        // y 0 does not.
        sum.correcting += shot.x != 0 || shot.y != 0 ? 1 : 0;
        sum.time += ShotCodes::kPressDelay + ShotCodes::kMoveXDelay + shot.pause;
    }
    return sum;
}

// b is the shot's index in the pattern. Direction is carried in the sign of x and y rather than in
// separate flags.
Json::Value shotJson(std::size_t b, const Shot& shot) {
    Json::Value row;
    row["shot"] = static_cast<Json::UInt>(b);
    row["x"] = signedX(shot);
    row["y"] = signedY(shot);
    row["pause"] = shot.pause;
    return row;
}

// Text mode prints a line and continues, which skips building the JSON row. The legend is printed
// after the loop in text mode only, and JSON mode prints one array at the end.
int list(Context& context, const RecoilStore& store) {
    Json::Value out(Json::arrayValue);
    for (std::size_t n = 0; n < mouse::kRecoilPatternCount; ++n) {
        const Totals sum = totals(store.pattern(n));
        if (!context.json) {
            // %+5d always prints a sign, so the direction of the summed correction shows at a
            // glance.
            printOut("%zu  %2u of %zu shots correct  X %+5d  Y %+5d  %5lu ms  %s\n", n,
                     sum.correcting, kShotsPerPattern, sum.x, sum.y, sum.time,
                     store.userFile(n).c_str());
            continue;
        }
        Json::Value row;
        row["pattern"] = static_cast<Json::UInt>(n);
        row["file"] = store.userFile(n);
        row["correctingShots"] = sum.correcting;
        row["x"] = sum.x;
        row["y"] = sum.y;
        row["milliseconds"] = static_cast<Json::UInt64>(sum.time);
        out.append(row);
    }
    if (context.json)
        printJson(out);
    else
        printOut("X: negative to the left; Y: negative upwards (counts, summed over the shots)\n");
    return 0;
}

// n must already be in range: runRecoil checks --pattern and N, and importTarget's regex only
// matches 0-3. Text mode prints magnitudes with direction words, while JSON prints signed values.
int show(Context& context, const RecoilStore& store, int n) {
    const RecoilPattern pattern = store.pattern(static_cast<std::size_t>(n));
    if (context.json) {
        Json::Value out;
        out["pattern"] = n;
        out["file"] = store.userFile(static_cast<std::size_t>(n));
        Json::Value shots(Json::arrayValue);
        for (std::size_t b = 0; b < pattern.size(); ++b)
            shots.append(shotJson(b, pattern[b]));
        out["shots"] = shots;
        printJson(out);
        return 0;
    }
    for (std::size_t b = 0; b < pattern.size(); ++b) {
        const Shot& shot = pattern[b];
        // The braces widen the narrow shot fields to unsigned to match %u.
        printOut("%2zu  X %3u %-5s  Y %3u %-4s  pause %5u ms\n", b, unsigned{shot.x},
                 shot.left ? "left" : "right", unsigned{shot.y}, shot.up ? "up" : "down",
                 unsigned{shot.pause});
    }
    return 0;
}

// The pattern an import goes to: --pattern, else the number of a file named "ShootData_"n
// ".Shoot" (the name an export from the app suggests); nothing with a message otherwise.
std::optional<int> importTarget(const RecoilRequest& request) {
    // An explicit --pattern takes precedence over the file name; runRecoil has already
    // range-checked it.
    if (request.pattern)
        return request.pattern;
    // The regex is compiled once. It must match the whole file name, ignoring case, with a single
    // digit 0-3. For example, "/tmp/shootdata_2.SHOOT" gives 2, while "ShootData_4.Shoot" and
    // "ShootData_1.Shoot.bak" match nothing.
    static const std::regex kName(R"(ShootData_([0-3])\.Shoot)", std::regex::icase);
    const std::string name = std::filesystem::path(request.file).filename().string();
    std::smatch match;
    if (std::regex_match(name, match, kName))
        return std::stoi(match[1].str());
    // Returning nullopt makes runRecoil exit with 2, without touching any pattern.
    printError("which pattern should " + request.file +
               " replace? Give --pattern N (0-3), or name the file ShootData_N.Shoot");
    return std::nullopt;
}

// All patterns are sent as one block whatever n is; n only chooses what is printed after a
// successful write. store is needed only for that show.
int writeToMouse(Context& context, const RecoilStore& store, const std::optional<int>& n) {
    MouseSession session(context);
    if (!session.attach())
        return 1;
    const int result = session.wait(session.mouse().WriteShootBlock());
    if (result != kResultOk) {
        printError("the recoil patterns were not written to the mouse: " +
                   resultMessage("mouse", result));
        return 1;
    }
    // With N, the confirmation is the shown pattern instead of the count line.
    if (n)
        return show(context, store, *n);
    if (context.json) {
        Json::Value out;
        out["written"] = static_cast<Json::UInt>(mouse::kRecoilPatternCount);
        printJson(out);
    } else {
        printOut("the %zu recoil patterns were written to the mouse\n", mouse::kRecoilPatternCount);
    }
    return 0;
}

// Exit codes: 2 for bad arguments (an out-of-range N, or an import with no target), 1 when the
// store or the mouse fails, and 0 on success.
int runRecoil(Context& context, const RecoilRequest& request) {
    // The check comes before mouseRecoil, so a bad N never leads to defaults being restored on
    // disk.
    if (request.pattern && !validPattern(*request.pattern)) {
        printError("no pattern " + std::to_string(*request.pattern) + ": the mouse holds 0 to " +
                   std::to_string(mouse::kRecoilPatternCount - 1));
        return 2;
    }
    RecoilStore store = mouseRecoil();
    switch (request.action) {
        case RecoilAction::List:
            return list(context, store);
        case RecoilAction::Show:
            // show's N is marked required, so pattern holds a value here.
            return show(context, store, *request.pattern);
        case RecoilAction::Import: {
            const std::optional<int> n = importTarget(request);
            if (!n)
                return 2;
            const RecoilResult result =
                store.importFrom(static_cast<std::size_t>(*n), request.file);
            if (result != RecoilResult::Done) {
                printError(request.file + " was not imported: " + recoilResultText(result) +
                           "; pattern " + std::to_string(*n) + " is unchanged");
                return 1;
            }
            if (!context.json)
                printOut("pattern %d now holds %s\n", *n, request.file.c_str());
            // Text mode prints only the confirmation line, while JSON mode answers with the new
            // pattern's shots.
            return context.json ? show(context, store, *n) : 0;
        }
        case RecoilAction::Export: {
            const RecoilResult result =
                store.exportTo(static_cast<std::size_t>(*request.pattern), request.file);
            if (result != RecoilResult::Done) {
                printError("pattern " + std::to_string(*request.pattern) + " was not exported to " +
                           request.file + ": " + recoilResultText(result));
                return 1;
            }
            if (!context.json)
                printOut("pattern %d exported to %s\n", *request.pattern, request.file.c_str());
            return 0;
        }
        case RecoilAction::Write:
            return writeToMouse(context, store, request.pattern);
    }
    // The switch returns in all five cases, so this line is reached only for a value outside the
    // enum.
    return 1;
}

// Adds N as a positional option parsed by decimalNumber. The option is returned so show and export
// can mark it required while write leaves it optional.
CLI::Option* patternArgument(CLI::App* command, RecoilRequest& request, const char* help) {
    return command->add_option("N", request.pattern, help)->transform(decimalNumber());
}

}  // namespace

// Each of recoil, mouse and the action requires exactly one subcommand. The callbacks only record
// the action and set chosen; the work runs later, when the caller invokes chosen with a Context.
void addRecoilCommand(CLI::App& app, Command& chosen) {
    CLI::App* recoil = app.add_subcommand("recoil", "The mouse's recoil patterns");
    recoil->require_subcommand(1);
    CLI::App* mouse =
        recoil->add_subcommand("mouse", "The mouse's four recoil patterns of 30 shots each");
    mouse->require_subcommand(1);

    // The request is a shared_ptr because CLI11 binds options to its fields and each chosen
    // closure keeps a copy, so it outlives this function.
    auto request = std::make_shared<RecoilRequest>();
    // The closures capture chosen by reference, so chosen must outlive parsing.
    const auto choose = [&chosen, request](RecoilAction action) {
        return [&chosen, request, action] {
            request->action = action;
            chosen = [request](Context& context) { return runRecoil(context, *request); };
        };
    };
    mouse->add_subcommand("list", "The four patterns: their files and summed corrections")
        ->callback(choose(RecoilAction::List));

    CLI::App* show = mouse->add_subcommand("show", "A pattern's 30 shots");
    patternArgument(show, *request, "The pattern, 0-3")->required();
    show->callback(choose(RecoilAction::Show));

    // FILE is required. --pattern is optional, because importTarget can take the number from the
    // file name.
    CLI::App* import = mouse->add_subcommand(
        "import",
        "Replace a pattern with a pattern file (30 shots, 180 events); anything else is refused "
        "and nothing changes");
    import->add_option("FILE", request->file, "The pattern file")->required();
    import
        ->add_option("-p,--pattern", request->pattern,
                     "The pattern to replace, 0-3 (default: N of a file named ShootData_N.Shoot)")
        ->transform(decimalNumber());
    import->callback(choose(RecoilAction::Import));

    CLI::App* exportTo = mouse->add_subcommand("export", "Copy a pattern's file");
    patternArgument(exportTo, *request, "The pattern, 0-3")->required();
    exportTo->add_option("FILE", request->file, "Where to write it")->required();
    exportTo->callback(choose(RecoilAction::Export));

    CLI::App* write = mouse->add_subcommand(
        "write",
        "Send the recoil patterns to the mouse (it takes the four as one block); with N, show "
        "pattern N as sent");
    // N is not required: without it, write prints the count of written patterns.
    patternArgument(write, *request, "A pattern to show afterwards, 0-3");
    write->callback(choose(RecoilAction::Write));
}

}  // namespace qm::cli
