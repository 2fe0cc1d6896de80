/*
 * Tests slot claiming over the tables of supported interfaces: a candidate record is matched to a
 * free table row, which sets the candidate's kind and role and stores it until the slot is
 * released. Other tests cover the mapping from any slot to the slot that stands for its
 * peripheral, whether a slot's partner connection is present, and how row lookups by vendor,
 * product, kind and role answer. The virtual tables are checked to match the hardware tables in
 * every field but the product id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/hid/device_slots.h"
#include "protocol/supported_interfaces.h"

namespace {

using qm::DeviceSlots;
using qm::UsbInterfaceRecord;

// Fills only the identifying fields; Kind and Role keep their defaults until ClaimSlot sets them.
UsbInterfaceRecord candidate(std::uint16_t vid, std::uint16_t pid, std::uint16_t mi,
                             std::uint16_t col, std::uint16_t page, std::uint16_t usage,
                             std::string path) {
    UsbInterfaceRecord r;
    r.VendorId = vid;
    r.ProductId = pid;
    r.InterfaceNumber = mi;
    r.CollectionNumber = col;
    r.UsagePage = page;
    r.Usage = usage;
    r.Path = std::move(path);
    return r;
}

// Matches table row 0 exactly; the path parameter lets a second, otherwise identical keyboard be
// built.
UsbInterfaceRecord keyboardCommand(std::string path = "kb-cmd") {
    return candidate(0x320F, 0x5055, 1, 4, 0xFF1C, 0x92, std::move(path));
}
UsbInterfaceRecord keyboardEvent() {
    return candidate(0x320F, 0x5055, 1, 3, 0x0C, 1, "kb-ev");
}

TEST(DeviceSlots, KeyboardInterfacesClaimTheirSlotsOnce) {
    DeviceSlots slots(qm::g_SupportedInterfaces);
    int slot = -1;
    UsbInterfaceRecord command = keyboardCommand();
    ASSERT_TRUE(slots.IsSupportedFreeInterface(command));
    ASSERT_TRUE(slots.ClaimSlot(command, slot));
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(command.Kind, qm::DEVICE_KEYBOARD);
    EXPECT_EQ(command.Role, qm::ROLE_COMMAND);
    // The claimed slot keeps the candidate's path.
    EXPECT_EQ(slots[0].Path, "kb-cmd");

    UsbInterfaceRecord event = keyboardEvent();
    ASSERT_TRUE(slots.ClaimSlot(event, slot));
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(event.Role, qm::ROLE_EVENT);

    // A second identical keyboard finds no free slot.
    UsbInterfaceRecord second = keyboardCommand("kb2-cmd");
    EXPECT_FALSE(slots.IsSupportedFreeInterface(second));
    // Both checks fail while slot 0 is taken; releasing it lets the same record claim slot 0.
    EXPECT_FALSE(slots.ClaimSlot(second, slot));

    slots.ReleaseSlot(0);
    EXPECT_TRUE(slots.ClaimSlot(second, slot));
    EXPECT_EQ(slot, 0);
}

TEST(DeviceSlots, WrongUsagePassesTheFreeCheckButFailsTheClaim) {
    DeviceSlots slots(qm::g_SupportedInterfaces);
    UsbInterfaceRecord other = candidate(0x320F, 0x5055, 1, 4, 0xFF00, 0x01, "x");
    int slot = -1;
    // The free check passes for this record while the claim, which also compares usage page and
    // usage, fails and leaves slot 0 unconnected.
    EXPECT_TRUE(slots.IsSupportedFreeInterface(other));
    EXPECT_FALSE(slots.ClaimSlot(other, slot));
    EXPECT_FALSE(slots[0].Connected);
}

TEST(DeviceSlots, AllSlotsBusyOnlyWhenEverySlotIsTaken) {
    DeviceSlots slots(qm::virtualTables().Interfaces);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_FALSE(slots.AllSlotsBusy());
        // Claims each slot with a copy of its own row, so every match is exact and slot i is taken
        // at step i.
        UsbInterfaceRecord r = slots[i];
        r.Path = "p" + std::to_string(i);
        int slot = -1;
        ASSERT_TRUE(slots.ClaimSlot(r, slot));
        EXPECT_EQ(slot, static_cast<int>(i));
    }
    EXPECT_TRUE(slots.AllSlotsBusy());
}

TEST(DeviceSlots, PeripheralResolvesToItsCableCommandSlot) {
    DeviceSlots slots(qm::g_SupportedInterfaces);
    // slot -> the slot whose record stands for the peripheral
    const std::vector<std::pair<int, int>> cases = {
        {0, 0}, {1, 0}, {2, 0},   {3, 0},  // keyboard: cable, event, receiver, receiver event
        {4, 4}, {6, 4}, {7, 4},            // mouse
        {8, 8}, {9, 8}, {10, 10},          // mousepad, headset
    };
    for (auto [slot, expected] : cases)
        EXPECT_EQ(slots.ResolveObjectSlot(slot), expected) << slot;
    // Indexes past the table resolve to -1.
    EXPECT_EQ(slots.ResolveObjectSlot(11), -1);

    const std::vector<UsbInterfaceRecord> entries = {slots[0]};
    // Slot 2 resolves to slot 0, whose record is in the list; slot 10 resolves to itself, which is
    // not.
    EXPECT_TRUE(slots.HasDeviceObject(2, entries));
    EXPECT_FALSE(slots.HasDeviceObject(10, entries));
}

TEST(DeviceSlots, PartnerConnectedNeedsTheOtherConnectionPresent) {
    DeviceSlots slots(qm::g_SupportedInterfaces);
    EXPECT_FALSE(slots.IsPartnerConnected(0));
    UsbInterfaceRecord receiver = candidate(0x320F, 0x5088, 1, 4, 0xFF1C, 0x92, "rx");
    int slot = -1;
    // This record claims slot 2, after which slot 0 counts its partner as connected.
    ASSERT_TRUE(slots.ClaimSlot(receiver, slot));
    EXPECT_EQ(slot, 2);
    EXPECT_TRUE(slots.IsPartnerConnected(0));
    EXPECT_FALSE(slots.IsPartnerConnected(8));  // the mousepad has no partner
}

TEST(DeviceTables, LookupsFindTheirRows) {
    const qm::DeviceSlots hardware(qm::g_SupportedInterfaces);
    EXPECT_EQ(hardware.FindSupportedRow(0x320F, 0x5055, qm::DEVICE_KEYBOARD, qm::ROLE_COMMAND), 0);
    // With product 0, the mouse command row 4 is still found.
    EXPECT_EQ(hardware.FindSupportedRow(0x320F, 0, qm::DEVICE_MOUSE, qm::ROLE_COMMAND), 4);
    EXPECT_EQ(hardware.FindSupportedRow(0x320F, 0x5055, 42, 0), -1);
    EXPECT_EQ(qm::FindDeviceOptionRow(qm::hardwareTables(), 0x320F, 0x5055, 1, 0), 1);
    EXPECT_EQ(qm::FindDeviceOptionRow(qm::hardwareTables(), 0x320F, 0x5055, 5, 0), -1);

    // The virtual tables tell every kind apart and otherwise equal the hardware tables.
    const auto& v = qm::virtualTables();
    ASSERT_EQ(v.Interfaces.size(), std::size(qm::g_SupportedInterfaces));
    for (std::size_t i = 0; i < v.Interfaces.size(); ++i) {
        UsbInterfaceRecord expected = qm::g_SupportedInterfaces[i];
        // Only ProductId may differ, so it is copied from the virtual row before comparing the
        // rest, and the partner links are checked separately.
        expected.ProductId = v.Interfaces[i].ProductId;
        EXPECT_EQ(v.Interfaces[i], expected);
        EXPECT_EQ(v.Interfaces[i].PartnerIndex, qm::g_SupportedInterfaces[i].PartnerIndex);
    }
    const qm::DeviceSlots virtualSlots(v.Interfaces);
    EXPECT_EQ(virtualSlots.FindSupportedRow(0x320F, qm::kVirtualMousePadPid, qm::DEVICE_MOUSEPAD,
                                            qm::ROLE_COMMAND),
              8);
    EXPECT_EQ(qm::FindDeviceOptionRow(v, 0x0C76, qm::kVirtualHeadsetPid, 7, 0), 3);
}

}  // namespace
