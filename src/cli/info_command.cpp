// quillmark-cli info DEVICE: the device information block, decoded and raw.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands.h"
#include "device/model/peripheral_devices.h"
#include "device/transport/config_session.h"
#include "device/transport/transport_result.h"
#include "device/transport/usb_transport.h"
#include "protocol/device_info_block.h"
#include "device_session.h"

namespace qm::cli {
namespace {

// Decodes the raw block and prints it as JSON or as text. Both forms carry the raw bytes as hex.
// Only mouse kinds, cable or 2.4G, also get the sensor and step scale.
void printBlock(const std::string& name, const UsbInterfaceRecord& slot, int slotIndex,
                std::span<const std::uint8_t, report::kDeviceInfoSize> raw, bool json) {
    const DeviceInfoBlock info = DeviceInfoBlock::decode(raw);
    const bool isMouse = slot.Kind == DEVICE_MOUSE || slot.Kind == DEVICE_MOUSE_24G;
    std::string hex;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char byte[4];
        // The first byte has no leading space, so bytes 0x12 and 0xab give "12 ab". " xx" plus the
        // terminator fits in byte[4].
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", raw[i]);
        hex += byte;
    }
    if (json) {
        Json::Value out;
        out["device"] = name;
        out["slot"] = slotIndex;
        out["connection"] = connectionName(slot.Kind);
        out["keyCount"] = info.keyCount;
        out["macroCapacity"] = info.macroCapacity();
        if (isMouse) {
            Json::Value scale;
            scale["sensorId"] = info.sensorId;
            scale["step"] = info.step;
            scale["highestStep"] = info.highestStep;
            scale["lowestResolution"] = info.lowestResolution;
            // highestResolution is not read from the block; stepToCpi computes it from
            // highestStep.
            scale["highestResolution"] = info.stepToCpi(info.highestStep);
            out["stepScale"] = scale;
        }
        out["raw"] = hex;
        printJson(out);
        return;
    }
    printOut("%s on slot %d (%s)\n", name.c_str(), slotIndex, connectionName(slot.Kind));
    printOut("  keys:            %u\n", info.keyCount);
    printOut("  macro capacity:  %u bytes (%u x 128)\n", info.macroCapacity(), info.macroUnits);
    if (isMouse) {
        printOut("  sensor:          0x%04x\n", info.sensorId);
        printOut("  step scale:      %u..%u cpi, %u cpi per step, steps 0..%u%s\n",
                 info.lowestResolution, info.stepToCpi(info.highestStep), info.step,
                 info.highestStep,
                 info.sensorId == DeviceInfoBlock::kTwoSlopeSensor ? " (200 above step 48)" : "");
    }
    printOut("  raw:             %s\n", hex.c_str());
}

}  // namespace

// Resolves DEVICE to a command slot index, or returns -1 with error set. Text that strtol reads
// whole is a slot number; it must be in range, a command slot and connected. Any other text must
// be one of the four peripheral names.
int findCommandSlot(const DeviceSlots& slots, const std::string& device, std::string& error) {
    char* end = nullptr;
    const long number = std::strtol(device.c_str(), &end, 10);
    // A slot number is any text strtol consumes to the end, so "3" is a slot but "3a" falls
    // through to the name check. A leading sign parses too, and negative numbers are refused
    // below.
    if (!device.empty() && end != nullptr && *end == '\0') {
        if (number < 0 || static_cast<std::size_t>(number) >= slots.size()) {
            error = "there is no slot " + device;
            return -1;
        }
        const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(number)];
        if (slot.Role != ROLE_COMMAND) {
            error = "slot " + device + " is an event interface; name a command slot";
            return -1;
        }
        if (!slot.Connected) {
            error = "slot " + device + " is empty";
            return -1;
        }
        return static_cast<int>(number);
    }
    if (device != "keyboard" && device != "mouse" && device != "mousepad" && device != "headset") {
        error = "unknown device '" + device + "' (keyboard, mouse, mousepad, headset or a slot)";
        return -1;
    }
    int receiver = -1;
    // Picks among the connected command slots with that name. A non-receiver slot returns at once,
    // while the first receiver slot is kept as a fallback. With a receiver mouse on slot 2 and a
    // cable mouse on slot 5, "mouse" gives 5.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const UsbInterfaceRecord& slot = slots[i];
        if (!slot.Connected || slot.Role != ROLE_COMMAND || device != peripheralName(slot.Kind))
            continue;
        if (!isReceiverKind(slot.Kind))
            return static_cast<int>(i);
        if (receiver < 0)
            receiver = static_cast<int>(i);
    }
    if (receiver < 0)
        error = "no " + device + " found";
    return receiver;
}

namespace {

// In the app: its device object reads the block on its worker.
int runHostedInfo(Context& context, const std::string& device) {
    // In the hosted path, the host's attached device object reads the block. The slot is derived
    // from the connection that object uses, not from a scan.
    const DeviceSlots slots(context.choice.tables->Interfaces);
    char* end = nullptr;
    const long number = std::strtol(device.c_str(), &end, 10);
    const bool bySlot = !device.empty() && end != nullptr && *end == '\0';
    std::uint16_t kind = 0;
    if (bySlot) {
        if (number < 0 || static_cast<std::size_t>(number) >= slots.size()) {
            printError("there is no slot " + device);
            return 1;
        }
        if (slots[static_cast<std::size_t>(number)].Role != ROLE_COMMAND) {
            printError("slot " + device + " is an event interface; name a command slot");
            return 1;
        }
        kind = slots[static_cast<std::size_t>(number)].Kind;
    } else {
        // kind stays 0 when no name matches, and that is treated as the unknown-device case below.
        for (std::uint16_t each : {DEVICE_KEYBOARD, DEVICE_MOUSE, DEVICE_MOUSEPAD, DEVICE_HEADSET})
            if (device == peripheralName(each))
                kind = each;
        if (kind == 0) {
            printError("unknown device '" + device +
                       "' (keyboard, mouse, mousepad, headset or a slot)");
            return 1;
        }
    }
    const std::string name = peripheralName(kind);
    std::string why;
    CTessarinUSBDevice* object = context.host->attached(kind, why);
    if (object == nullptr) {
        // The host is asked for the attached device of that kind. When there is none, a slot named
        // by number is reported as empty.
        printError(bySlot ? "slot " + device + " is empty" : why);
        return 1;
    }
    // The slot of the connection in use: the cable's, or its receiver partner's.
    int slotIndex = -1;
    for (std::size_t i = 0; i < slots.size() && slotIndex < 0; ++i)
        if (slots[i] == object->Slot())
            slotIndex = static_cast<int>(i);
    // In receiver mode the connection in use is the receiver, so the index moves to the cable
    // slot's partner. Without a partner, or with a partner index out of range, it becomes -1.
    if (slotIndex >= 0 && object->Transport().IsReceiverMode()) {
        const UsbInterfaceRecord& cable = slots[static_cast<std::size_t>(slotIndex)];
        slotIndex = cable.HasPartner && cable.PartnerIndex < slots.size() ? cable.PartnerIndex : -1;
    }
    // A slot named by number must be the connection actually in use. Naming a cable slot while the
    // device runs through its receiver reports that slot as empty.
    if (slotIndex < 0 || (bySlot && slotIndex != number)) {
        printError(bySlot ? "slot " + device + " is empty" : "no " + name + " found");
        return 1;
    }
    CTessarinUSBDevice::InfoBlock block{};
    // The callback copies the read block into block. The result is checked before block is used.
    const int result = context.host->wait(object->ReadInfoBlock(
        [&block](const CTessarinUSBDevice::InfoBlock& read) { block = read; }));
    if (result != kResultOk) {
        printError(resultMessage(name, result));
        return 1;
    }
    printBlock(name, slots[static_cast<std::size_t>(slotIndex)], slotIndex, block, context.json);
    return 0;
}

// With a host, runHostedInfo reads the block through the app's device. Without one, the slots are
// scanned here, the command interface is opened directly and the block is read in a configuration
// session.
int runInfo(Context& context, const std::string& device) {
    if (context.host != nullptr)
        return runHostedInfo(context, device);
    DeviceSlots slots(context.choice.tables->Interfaces);
    std::vector<ScanProblem> problems;
    if (!scanSlots(context, slots, problems))
        return 1;
    std::string error;
    const int slotIndex = findCommandSlot(slots, device, error);
    if (slotIndex < 0) {
        printError(error);
        return 1;
    }
    const UsbInterfaceRecord& slot = slots[static_cast<std::size_t>(slotIndex)];
    const std::string name = peripheralName(slot.Kind);

    CUsbTransport transport(*context.choice.backend);
    // This int error shadows the string error above only inside the if; a nonzero code means the
    // interface did not open.
    if (const int error = transport.OpenCommandInterface(slot.Path, connectionModeFor(slot.Kind));
        error != 0) {
        printError(openFailure(slot.Path, error, transport));
        return 1;
    }

    std::array<std::uint8_t, report::kDeviceInfoSize> block{};
    // ReadDeviceInfo runs inside configSession, and configSession's result is the code checked
    // below.
    const int result = configSession(transport, [&] { return transport.ReadDeviceInfo(block); });
    if (result != kResultOk) {
        printError(resultMessage(name, result));
        return 1;
    }
    printBlock(name, slot, slotIndex, block, context.json);
    return 0;
}

}  // namespace

void addInfoCommand(CLI::App& app, Command& chosen) {
    CLI::App* info = app.add_subcommand("info", "Read a peripheral's information block");
    auto device = std::make_shared<std::string>();
    info->add_option("DEVICE", *device, "keyboard, mouse, mousepad, headset or a slot number")
        ->required();
    // The callback only records the run; device is read at run time, after CLI11 has filled it.
    info->callback([&chosen, device] {
        chosen = [device](Context& context) { return runInfo(context, *device); };
    });
}

}  // namespace qm::cli
