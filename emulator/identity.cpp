#include "emulator/identity.h"

#include <array>

#include "emulator/descriptors.h"
#include "emulator/virtual_bus.h"
#include "protocol/command_report.h"

namespace qm::emu {
namespace {

// What sits on one USB interface of a connection.
enum class Layout {
    BootKeyboard,  // boot keyboard, no report ids, the LED output byte
    BootMouse,     // boot mouse, no report ids
    Command,       // keyboard, system control, consumer control (events), vendor (commands)
    Headset,       // one consumer-control collection: command reports and lighting reports
};

struct InterfaceRow {
    Layout layout;
    int number;  // the USB interface number ("mi_" in paths)
};

struct ConnectionRow {
    const char* name;
    const char* firmware;  // a peripheral and its receiver share one firmware
    bool receiver;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t versionNumber;
    std::array<InterfaceRow, 2> interfaces;
    std::size_t interfaceCount;
};

// Every connection of the virtual bus, as each presents itself on USB. The keyboard and its
// receiver carry the ids of the real ones; the mouse, its receiver, the mousepad and the headset
// have product ids of their own (the real ones report 0000), so that each can be told apart.
// The compact keyboard is a keyboard model of the same ids without a numeric keypad; the linear
// mouse a mouse model of the same ids with a sensor of one slope.
// clang-format off
constexpr std::array<ConnectionRow, 8> kConnections = {{
    // name               firmware            receiver VID     PID     version  interfaces
    {"keyboard",          "keyboard",         false,   0x320F, 0x5055, 0x0107,
        {{{Layout::BootKeyboard, 0}, {Layout::Command, 1}}}, 2},
    {"keyboard-receiver", "keyboard",         true,    0x320F, 0x5088, 0x0101,
        {{{Layout::BootKeyboard, 0}, {Layout::Command, 1}}}, 2},
    {"keyboard-compact",  "keyboard-compact", false,   0x320F, 0x5055, 0x0105,
        {{{Layout::BootKeyboard, 0}, {Layout::Command, 1}}}, 2},
    {"mouse",             "mouse",            false,   0x320F, 0x50A1, 0x0203,
        {{{Layout::BootMouse, 0},    {Layout::Command, 1}}}, 2},
    {"mouse-receiver",    "mouse",            true,    0x320F, 0x50A2, 0x0101,
        {{{Layout::BootKeyboard, 0}, {Layout::Command, 1}}}, 2},
    {"mouse-linear",      "mouse-linear",     false,   0x320F, 0x50A1, 0x0201,
        {{{Layout::BootMouse, 0},    {Layout::Command, 1}}}, 2},
    {"mousepad",          "mousepad",         false,   0x320F, 0x50A3, 0x0102,
        {{{Layout::Command, 1}}}, 1},
    {"headset",           "headset",          false,   0x0C76, 0x6533, 0x0100,
        {{{Layout::Headset, 3}}}, 1},
}};
// clang-format on

InterfaceLayout layoutOf(const InterfaceRow& row) {
    InterfaceLayout layout;
    layout.number = row.number;
    switch (row.layout) {
        case Layout::BootKeyboard:
            layout.descriptor = bootKeyboardDescriptor();
            layout.outputs = {{0, 2}};  // the LED byte
            break;
        case Layout::BootMouse:
            layout.descriptor = bootMouseDescriptor();
            break;
        case Layout::Command:
            layout.descriptor = commandInterfaceDescriptor();
            layout.collectionCount = 4;
            layout.eventCollection = 3;    // consumer control
            layout.commandCollection = 4;  // vendor 0xFF1C
            layout.outputs = {{kKeyboardReportId, 2}, {kCommandReportId, report::kSize}};
            break;
        case Layout::Headset:
            layout.descriptor = headsetDescriptor();
            layout.commandCollection = 1;
            layout.outputs = {{kCommandReportId, report::kSize},
                              {kHeadsetLightingReportId, kHeadsetLightingReportSize}};
            break;
    }
    return layout;
}

Identity identityOf(const ConnectionRow& row) {
    Identity identity;
    identity.name = row.name;
    identity.firmware = row.firmware;
    identity.receiver = row.receiver;
    identity.vendorId = row.vendorId;
    identity.productId = row.productId;
    identity.versionNumber = row.versionNumber;
    for (std::size_t i = 0; i < row.interfaceCount; ++i)
        identity.interfaces.push_back(layoutOf(row.interfaces[i]));
    return identity;
}

}  // namespace

const std::array<const char*, kPeripheralCount> kPeripheralNames = [] {
    static_assert(kConnections.size() == kPeripheralCount);
    std::array<const char*, kPeripheralCount> names{};
    for (std::size_t i = 0; i < kConnections.size(); ++i)
        names[i] = kConnections[i].name;
    return names;
}();

const OutputReport* InterfaceLayout::output(std::uint8_t id) const {
    for (const OutputReport& report : outputs)
        if (report.id == id)
            return &report;
    return nullptr;
}

const Identity* findIdentity(std::string_view name) {
    static const std::vector<Identity> identities = [] {
        std::vector<Identity> all;
        for (const ConnectionRow& row : kConnections)
            all.push_back(identityOf(row));
        return all;
    }();
    for (const Identity& identity : identities)
        if (identity.name == name)
            return &identity;
    return nullptr;
}

}  // namespace qm::emu
