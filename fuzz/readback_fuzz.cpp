// The read-backs of the peripherals, answered with anything: the keyboard's layout read on attach
// (information block, table length, key code and LED index tables) and the key table built from
// it, the keyboard's settings block and its mapping to the profile's records, the information
// block's decode, and the power status. Whatever comes back, every result is one of the
// transport's codes, a layout is valid only when read whole, a key table is built only from a
// valid layout, and the settings a page shows stay within their ranges.
#include <array>
#include <cstdint>
#include <vector>

#include "device/model/key_layout.h"
#include "device/model/keyboard_settings.h"
#include "device/model/keyboard_settings_mirror.h"
#include "device/transport/usb_transport.h"
#include "fuzz_peripheral.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "protocol/device_info_block.h"
#include "protocol/power_status.h"

namespace {

using qm::fuzz::check;
using qm::fuzz::knownResult;

// True for a read that succeeded; any other result must still be one of the transport's.
bool succeeded(int result) {
    check(knownResult(result));
    return result == qm::kResultOk;
}

void keyLayout(qm::CUsbTransport& transport, qm::fuzz::FuzzInput& input) {
    qm::KeyLayout::Read read;
    check(knownResult(qm::KeyLayout::read(transport, "keyboard", read)));
    check(read.keys <= qm::kMaxTableLength / 3);
    qm::KeyLayout layout;
    const bool whole = layout.apply(read);
    check(whole == layout.valid());
    check(!whole || read.valid);

    // Assignments as a profile might hold them, macros among them.
    std::vector<qm::KeyAssignmentRecord> assignments;
    for (std::uint16_t position = 0; position < qm::kLayoutPositions;
         position += 1 + input.next()) {
        qm::KeyAssignmentRecord record;
        record.current = {position, input.next(), input.next(), input.next(), 0};
        record.defaults = {position, input.next(), input.next(), input.next(), 0};
        assignments.push_back(record);
    }
    const std::size_t macroCount = input.next() % 8;
    const auto table = layout.build(assignments, macroCount);
    check(table.has_value() == layout.valid());
    for (int macro : layout.usedMacros(assignments, macroCount))
        check(macro >= 0 && static_cast<std::size_t>(macro) < macroCount);
    if (table)
        check(knownResult(qm::KeyLayout::send(transport, "keyboard", input.next() % 4, *table)));
}

void settingsBlock(qm::CUsbTransport& transport, qm::fuzz::FuzzInput& input) {
    qm::KeyboardSettingsMirror::Read read;
    if (!succeeded(qm::KeyboardSettingsMirror::read(transport, read)))
        return;
    qm::KeyboardSettingsMirror mirror;
    mirror.take(read);
    std::vector<int> modeValues(input.next() % 32);
    for (int& value : modeValues)
        value = input.next();
    const qm::DecodedKeyboardSettings decoded =
        qm::decodeKeyboardSettings(mirror.block(), modeValues, {}, {});
    for (int s = 0; s < static_cast<int>(qm::KeyboardSetting::Count); ++s) {
        const auto setting = static_cast<qm::KeyboardSetting>(s);
        const qm::KeyboardSettingInfo& info = qm::keyboardSettingInfo(setting);
        const int value = qm::keyboardSettingValue(setting, decoded.light, decoded.stages);
        check(value >= info.min && value <= info.max);
    }
    // A block read and written back unchanged gives the keyboard what it held (the mode goes
    // through the mode list, the polling rate lives in the profile).
    qm::KeyboardSettingsFields before = qm::decodeKeyboardBlock(mirror.block());
    qm::KeyboardSettingsFields after = qm::decodeKeyboardBlock(
        qm::encodeKeyboardSettings(decoded.light, decoded.stages, modeValues, before.firstByte));
    after.modeCode = before.modeCode;
    after.pollingRate = before.pollingRate;
    // A speed code above the top stands for no speed: it goes back as the slowest.
    if (before.speedCode > qm::kKeyboardSpeedTop) {
        check(after.speedCode == qm::kKeyboardSpeedTop);
        after.speedCode = before.speedCode;
    }
    check(after == before);
}

}  // namespace

// Input: one flags byte (bit 0: receiver mode), then the answers, each led by a control byte
// (see fuzz_peripheral.h); the layout's assignments and mode lists take bytes in between.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    qm::fuzz::FuzzInput input({data + 1, size - 1});
    qm::fuzz::FuzzBackend backend(input);
    qm::FakeClock clock;
    qm::CUsbTransport transport(backend, clock);
    check(qm::fuzz::openTransport(transport, (data[0] & 1) != 0));

    keyLayout(transport, input);
    settingsBlock(transport, input);

    std::array<std::uint8_t, qm::report::kDeviceInfoSize> raw{};
    if (succeeded(transport.ReadDeviceInfo(raw))) {
        const qm::DeviceInfoBlock info = qm::DeviceInfoBlock::decode(raw);
        (void)info.macroCapacity();
        (void)info.stepToCpi(info.highestStep);
        (void)info.stepToCpi(input.next() | input.next() << 8);
    }
    qm::PowerStatus power;
    if (succeeded(transport.ReadStatus(0, power.raw)))
        (void)(power.level() + power.state() + power.throughReceiver() + power.phoneType());
    return 0;
}
