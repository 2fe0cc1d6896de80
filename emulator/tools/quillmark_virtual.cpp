// quillmark-virtual: the virtual peripherals as a bus in a process of their own, which several
// programs reach at once (quillmark-cli --virtual=socket:PATH), and the commands that plug,
// unplug, switch, fault and poke them while it runs, or change them as their own keys would.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "control_client.h"
#include "device/hid/bus_protocol.h"
#include "emulator/bus_server.h"
#include "emulator/virtual_bus.h"
#include "platform/termination_signals.h"
#include "platform/trace.h"

namespace {

// Returns exit status 1, so that main and serve can end with return fail(...).
int fail(const std::string& message) {
    std::fprintf(stderr, "quillmark-virtual: %s\n", message.c_str());
    return 1;
}

// "0x10" or "16"; false unless the whole text is a number from 0 to max.
bool parseNumber(const std::string& text, std::uint32_t max, std::uint32_t& number) {
    // The prefix counts only when more digits follow it: "0x" alone is read as decimal, and it
    // fails at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most six digits keep value from overflowing before the range check: six hex digits reach
    // at most 0xFFFFFF, six decimal digits at most 999999.
    if (digits.empty() || digits.size() > 6)
        return false;
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // For example, "0x1A" gives 0*16+1 = 1, then 1*16+10 = 26.
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // number is left untouched whenever the function returns false.
    if (value > max)
        return false;
    number = value;
    return true;
}

// Builds the server with the given socket and timing and starts it. The --plugged names are
// plugged only after start succeeds. The function then runs until a termination signal calls stop.
int serve(const std::string& socketPath, const std::string& plugged, int timingUs) {
    std::vector<std::string> names;
    std::string error;
    // Here an empty list means an empty bus, not the default set.
    if (!plugged.empty() && !qm::emu::parsePeripheralList(plugged, names, error))
        return fail(error);
    // The same delay is used for both directions, out and back.
    if (timingUs < 0)
        return fail("--timing-us must be 0 or more");

    qm::emu::BusServer::Options options;
    options.socketPath = socketPath;
    options.bus.stateDir = qm::emu::VirtualBus::defaultStateDir();
    options.bus.timing = {std::chrono::microseconds(timingUs), std::chrono::microseconds(timingUs)};
    qm::emu::BusServer server(std::move(options));
    // Before any other thread starts, so that every thread leaves the signals to this one.
    qm::TerminationSignals signals([&server](int) { server.stop(); });
    if (!server.start(error))
        return fail(error);
    for (const std::string& name : names)
        server.bus().plug(name);
    std::fprintf(stderr, "quillmark-virtual: serving at %s; Ctrl-C ends it\n", socketPath.c_str());
    // A false result from run is reported as a failure to save the peripherals' memory, with exit
    // status 1.
    if (!server.run())
        return fail("could not save the virtual peripherals' memory to " +
                    qm::emu::VirtualBus::defaultStateDir());
    return 0;
}

// One line per connection of a status answer; false when the answer is not one.
bool printStatus(const Json::Value& answer, std::string& why) {
    // The answer counts as a status answer only when "devices" is an array and every entry is an
    // object with a string name.
    const Json::Value& devices = answer["devices"];
    if (!devices.isArray()) {
        why = "the bus answered status without \"devices\"";
        return false;
    }
    for (const Json::Value& entry : devices) {
        if (!entry.isObject() || !entry["name"].isString()) {
            why = "the bus answered status with a bad entry";
            return false;
        }
        // Missing boolean fields read as false. "powered" instead defaults to true, so a receiver
        // entry without it is shown as on.
        const bool plugged = entry["plugged"].asBool();
        std::string state = plugged ? "plugged" : "-";
        if (plugged && entry["receiver"].asBool())
            state += entry.get("powered", true).asBool() ? ", peripheral on" : ", peripheral off";
        if (entry["external"].asBool()) {
            char ids[32];
            // The ids are masked to 16 bits, so each %04x prints at most four digits, well inside
            // the buffer.
            std::snprintf(ids, sizeof ids, " (external %04x:%04x)",
                          entry["vendorId"].asUInt() & 0xFFFF,
                          entry["productId"].asUInt() & 0xFFFF);
            state += ids;
        }
        // The name is padded to 20 columns so that the states line up.
        std::printf("%-20s %s\n", entry["name"].asCString(), state.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "The virtual Quillmark bus: serve it, or plug, unplug, switch and fault its "
        "peripherals while it runs, or change them as their own keys would."};
    // Exactly one subcommand must be given.
    app.require_subcommand(1);
    // Lets --socket and -v also be written after the subcommand's name.
    app.fallthrough();

    std::string socketPath = qm::bus::defaultSocketPath();
    bool verbose = false;
    app.add_option("--socket", socketPath,
                   "The bus's socket (default $XDG_RUNTIME_DIR/quillmark/virtual-bus)");
    app.add_flag("-v,--verbose", verbose, "Write debug traces to stderr");

    CLI::App* serveCommand =
        app.add_subcommand("serve", "Run the bus in the foreground until SIGINT or SIGTERM");
    std::string plugged;
    int timingUs = 1000;
    serveCommand->add_option("--plugged", plugged,
                             "Peripherals plugged in at start, a comma list of keyboard, "
                             "keyboard-receiver, keyboard-compact, mouse, mouse-receiver, "
                             "mouse-linear, mousepad, headset (default: none)");
    serveCommand->add_option("--timing-us", timingUs,
                             "What one report costs each way, in microseconds (default 1000)");

    // One name variable serves every subcommand, since only one runs.
    std::string name;
    CLI::App* plugCommand = app.add_subcommand("plug", "Plug a peripheral or device in");
    plugCommand->add_option("NAME", name, "keyboard, keyboard-receiver, mouse, ...")->required();
    CLI::App* unplugCommand = app.add_subcommand("unplug", "Pull a peripheral or device out");
    unplugCommand->add_option("NAME", name, "keyboard, keyboard-receiver, mouse, ...")->required();

    CLI::App* powerCommand =
        app.add_subcommand("power", "Switch the peripheral behind a receiver on or off");
    std::string state;
    powerCommand->add_option("STATE", state, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
    powerCommand
        ->add_option("NAME", name, "keyboard-receiver or mouse-receiver (or keyboard, mouse)")
        ->required();

    CLI::App* faultCommand =
        app.add_subcommand("fault", "Make a peripheral fail on its nth next command report");
    std::string kind;
    unsigned nth = 1;
    faultCommand->add_option("NAME", name, "keyboard, keyboard-receiver, mouse, ...")->required();
    faultCommand
        ->add_option("KIND", kind,
                     "no-answer, wrong-echo, status-fe, status-ff, unplug or power-off")
        ->required();
    faultCommand->add_option("N", nth, "Which report: 1 (default) is the next");

    CLI::App* emitCommand = app.add_subcommand("emit", "Send an event code on a peripheral");
    std::string code;
    emitCommand->add_option("NAME", name, "keyboard, mouse, ...")->required();
    emitCommand->add_option("CODE", code, "The event code, decimal or 0x hex")->required();

    CLI::App* profileCommand = app.add_subcommand(
        "profile", "Switch a peripheral's on-board profile slot, as its own keys would");
    std::string slot;
    profileCommand->add_option("NAME", name, "keyboard, mouse, ...")->required();
    profileCommand->add_option("SLOT", slot, "The slot, from 0")->required();

    CLI::App* setCommand = app.add_subcommand(
        "set", "Change one byte of a profile slot's settings block on the peripheral");
    std::string byte;
    std::string value;
    std::string setSlot;
    setCommand->add_option("NAME", name, "keyboard, mouse, ...")->required();
    setCommand->add_option("BYTE", byte, "The byte's offset in the block, decimal or 0x hex")
        ->required();
    setCommand->add_option("VALUE", value, "0 to 255, decimal or 0x hex")->required();
    setCommand->add_option("--slot", setSlot, "The profile slot (default: the active one)");

    CLI::App* resetCommand = app.add_subcommand(
        "reset", "The peripheral's own factory reset: factory memory back, then event 0x402");
    resetCommand->add_option("NAME", name, "keyboard, mouse, ...")->required();

    CLI::App* statusCommand = app.add_subcommand("status", "What is plugged in");

    // Returns from main on a parse error or on --help.
    CLI11_PARSE(app, argc, argv);
    if (verbose)
        qm::setTraceEnabled(true);

    // serve hosts the bus itself and never connects as a client.
    if (*serveCommand)
        return serve(socketPath, plugged, timingUs);

    // Every numeric argument is parsed and range-checked before connecting, so a bad argument
    // fails without touching the bus.
    std::uint32_t eventCode = 0;
    if (*emitCommand && !parseNumber(code, 0xFFFF, eventCode))
        return fail("CODE must be a number from 0 to 0xFFFF, decimal or 0x hex: " + code);
    // Shared by profile's SLOT and set's --slot; only one of the two subcommands can run.
    std::uint32_t slotNumber = 0;
    if (*profileCommand && !parseNumber(slot, 255, slotNumber))
        return fail("SLOT must be a number from 0 to 255: " + slot);
    std::uint32_t byteOffset = 0;
    std::uint32_t byteValue = 0;
    // Left empty when --slot is absent, so the request then carries no "slot" field.
    std::optional<std::uint8_t> blockSlot;
    if (*setCommand) {
        if (!parseNumber(byte, 0xFFFF, byteOffset))
            return fail("BYTE must be a number from 0 to 0xFFFF, decimal or 0x hex: " + byte);
        if (!parseNumber(value, 255, byteValue))
            return fail("VALUE must be a number from 0 to 255, decimal or 0x hex: " + value);
        if (!setSlot.empty()) {
            if (!parseNumber(setSlot, 255, slotNumber))
                return fail("--slot must be a number from 0 to 255: " + setSlot);
            blockSlot = static_cast<std::uint8_t>(slotNumber);
        }
    }

    qm::emu::ControlConnection control;
    std::string why;
    if (control.connect(socketPath, why) != 0)
        return fail(why);
    // Each branch creates the request with its op; "name" is added to all of them after the chain,
    // except status.
    Json::Value request;
    if (*plugCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kPlug);
    } else if (*unplugCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kUnplug);
    } else if (*powerCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kPower);
        // The IsMember check leaves only "on" or "off" here.
        request["on"] = state == "on";
    } else if (*faultCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kFault);
        request["kind"] = kind;
        request["nth"] = nth;
    } else if (*emitCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kEmit);
        // These casts lose nothing, because parseNumber already bounded each value to the cast
        // type's range.
        request["code"] = static_cast<std::uint16_t>(eventCode);
    } else if (*profileCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kProfile);
        request["slot"] = static_cast<std::uint8_t>(slotNumber);
    } else if (*setCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kSet);
        if (blockSlot)
            request["slot"] = *blockSlot;
        request["byte"] = byteOffset;
        request["value"] = static_cast<std::uint8_t>(byteValue);
    } else if (*resetCommand) {
        request = qm::bus::makeRequest(qm::bus::op::kReset);
    } else if (*statusCommand) {
        Json::Value answer;
        const bool ok = control.call(qm::bus::makeRequest(qm::bus::op::kStatus), answer, why) &&
                        printStatus(answer, why);
        return ok ? 0 : fail(why);
    }
    request["name"] = name;
    Json::Value answer;
    const bool ok = control.call(std::move(request), answer, why);
    return ok ? 0 : fail(why);
}
