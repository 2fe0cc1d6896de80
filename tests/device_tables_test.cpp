// The constant device tables against their documented values, written out literally: the
// supported-interface table (and the udev rule that follows it) and the default key code of each
// keyboard layout position.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/model/key_position_table.h"
#include "protocol/supported_interfaces.h"

namespace qm {
namespace {

struct InterfaceRow {
    std::uint16_t vid, pid, interfaceNumber, collection, kind, role, usagePage, usage, hasPartner,
        partner;
};

// VID, PID, MI, COL, kind, role (0 command, 255 event), usage page, usage, has partner, partner.
// clang-format off
constexpr InterfaceRow kDocumentedInterfaces[11] = {
    {0x320F, 0x5055, 1, 4, 1, 0,   0xFF1C, 0x0092, 1, 2},
    {0x320F, 0x5055, 1, 3, 1, 255, 0x000C, 0x0001, 1, 3},
    {0x320F, 0x5088, 1, 4, 9, 0,   0xFF1C, 0x0092, 1, 0},
    {0x320F, 0x5088, 1, 3, 9, 255, 0x000C, 0x0001, 1, 1},
    {0x320F, 0x0000, 1, 4, 2, 0,   0xFF1C, 0x0092, 1, 6},
    {0x320F, 0x0000, 1, 3, 2, 255, 0x000C, 0x0001, 1, 7},
    {0x320F, 0x0000, 1, 4, 6, 0,   0xFF1C, 0x0092, 1, 4},
    {0x320F, 0x0000, 1, 3, 6, 255, 0x000C, 0x0001, 1, 5},
    {0x320F, 0x0000, 1, 4, 3, 0,   0xFF1C, 0x0092, 0, 0},
    {0x320F, 0x0000, 1, 3, 3, 255, 0x000C, 0x0001, 0, 0},
    {0x0C76, 0x0000, 3, 0, 7, 0,   0x000C, 0x0001, 0, 0},
};
// clang-format on

TEST(SupportedInterfaces, EveryRowHoldsItsDocumentedValues) {
    ASSERT_EQ(std::size(g_SupportedInterfaces), std::size(kDocumentedInterfaces));
    for (std::size_t row = 0; row < std::size(kDocumentedInterfaces); ++row) {
        const InterfaceRow& want = kDocumentedInterfaces[row];
        const UsbInterfaceRecord& have = g_SupportedInterfaces[row];
        EXPECT_EQ(have.VendorId, want.vid) << "row " << row;
        EXPECT_EQ(have.ProductId, want.pid) << "row " << row;
        EXPECT_EQ(have.InterfaceNumber, want.interfaceNumber) << "row " << row;
        EXPECT_EQ(have.CollectionNumber, want.collection) << "row " << row;
        EXPECT_EQ(have.Kind, want.kind) << "row " << row;
        EXPECT_EQ(have.Role, want.role) << "row " << row;
        EXPECT_EQ(have.Connected, 0) << "row " << row;
        EXPECT_EQ(have.UsagePage, want.usagePage) << "row " << row;
        EXPECT_EQ(have.Usage, want.usage) << "row " << row;
        EXPECT_EQ(have.HasPartner, want.hasPartner) << "row " << row;
        EXPECT_EQ(have.PartnerIndex, want.partner) << "row " << row;
        EXPECT_TRUE(have.Path.empty()) << "row " << row;
    }
}

// The udev rule gives the user access to the hidraw nodes of every vendor of the table, on USB
// (idVendor) and without a USB parent (the HID id in the kernel's device name).
TEST(SupportedInterfaces, TheUdevRuleCoversEveryVendor) {
    std::ifstream in(std::string(QM_DATA_DIR) + "/udev/70-quillmark.rules");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string rules = text.str();
    for (const UsbInterfaceRecord& row : g_SupportedInterfaces) {
        char usb[64], hid[64];
        std::snprintf(usb, sizeof usb, "ATTRS{idVendor}==\"%04x\", TAG+=\"uaccess\"",
                      static_cast<unsigned>(row.VendorId));
        std::snprintf(hid, sizeof hid, "KERNELS==\"*:%04X:*\", TAG+=\"uaccess\"",
                      static_cast<unsigned>(row.VendorId));
        EXPECT_NE(rules.find(usb), std::string::npos) << usb;
        EXPECT_NE(rules.find(hid), std::string::npos) << hid;
    }
}

// Type, b1, b2 as 0xTTB1B2. Keys are their keyboard table entries: a plain key is 20 00 usage,
// a modifier key is the modifier alone (20 bit 00).
constexpr std::uint32_t kEmpty = 0x200000;
// clang-format off
constexpr std::uint32_t kDocumentedPositions[126] = {
    // 0 Esc, 1-12 F1-F12, 13 Print Screen, 14 Scroll Lock, 15 Pause, 16 GM, 17 lighting key,
    // 18-20 empty
    0x200029, 0x20003A, 0x20003B, 0x20003C, 0x20003D, 0x20003E, 0x20003F, 0x200040, 0x200041,
    0x200042, 0x200043, 0x200044, 0x200045, 0x200046, 0x200047, 0x200048, 0xA01B00, 0xA02400,
    kEmpty, kEmpty, kEmpty,
    // 21 `, 22-31 1-9 0, 32 -, 33 =, 34 Backspace, 35 Insert, 36 Home, 37 Page Up, 38 Num Lock,
    // 39 Num /, 40 Num *, 41 Num -
    0x200035, 0x20001E, 0x20001F, 0x200020, 0x200021, 0x200022, 0x200023, 0x200024, 0x200025,
    0x200026, 0x200027, 0x20002D, 0x20002E, 0x20002A, 0x200049, 0x20004A, 0x20004B, 0x200053,
    0x200054, 0x200055, 0x200056,
    // 42 Tab, 43-52 Q W E R T Y U I O P, 53 [, 54 ], 55 \, 56 Delete, 57 End, 58 Page Down,
    // 59-61 Num 7 8 9, 62 K42
    0x20002B, 0x200014, 0x20001A, 0x200008, 0x200015, 0x200017, 0x20001C, 0x200018, 0x20000C,
    0x200012, 0x200013, 0x20002F, 0x200030, 0x200031, 0x20004C, 0x20004D, 0x20004E, 0x20005F,
    0x200060, 0x200061, 0x200032,
    // 63 Caps Lock, 64-72 A S D F G H J K L, 73 ;, 74 ', 75 Enter, 76-78 Num 4 5 6, 79 K132,
    // 80 K131, 81 K151, 82 K150, 83 K133
    0x200039, 0x200004, 0x200016, 0x200007, 0x200009, 0x20000A, 0x20000B, 0x20000D, 0x20000E,
    0x20000F, 0x200033, 0x200034, 0x200028, 0x20005C, 0x20005D, 0x20005E, 0x20008A, 0x20008B,
    0x200090, 0x200091, 0x200088,
    // 84 Left Shift, 85-91 Z X C V B N M, 92 comma, 93 full stop, 94 /, 95 Right Shift, 96 Up,
    // 97-99 Num 1 2 3, 100 K56, 101 K14, 102 K45, 103 K107, 104 empty
    0x200200, 0x20001D, 0x20001B, 0x200006, 0x200019, 0x200005, 0x200011, 0x200010, 0x200036,
    0x200037, 0x200038, 0x202000, 0x200052, 0x200059, 0x20005A, 0x20005B, 0x200087, 0x200089,
    0x200064, 0x200085, kEmpty,
    // 105 Left Ctrl, 106 Left Win, 107 Left Alt, 108 Space, 109 Right Alt, 110 FN,
    // 111 Application, 112 Right Ctrl, 113 Left, 114 Down, 115 Right, 116 Num 0, 117 Num .,
    // 118 Num Enter, 119 Num +, 120-124 M1-M5, 125 Right Win
    0x200100, 0x200800, 0x200400, 0x20002C, 0x204000, 0xA00100, 0x200065, 0x201000, 0x200050,
    0x200051, 0x20004F, 0x200062, 0x200063, 0x200058, 0x200057, 0xD0A201, 0xD0A202, 0xD0A203,
    0xD0A204, 0xD0A205, 0x208000,
};
// clang-format on

std::uint32_t packed(const PositionKeyCode& code) {
    return std::uint32_t{code.type} << 16 | std::uint32_t{code.b1} << 8 | code.b2;
}

TEST(KeyPositionTable, EveryPositionHoldsItsDocumentedCode) {
    const KeyPositionTable& table = keyPositionTable();
    ASSERT_EQ(table.size(), 170u);
    for (std::size_t p = 0; p < table.size(); ++p) {
        const std::uint32_t want =
            p < std::size(kDocumentedPositions) ? kDocumentedPositions[p] : kEmpty;  // 126-169
        EXPECT_EQ(packed(table[p]), want) << "position " << p << std::hex << ": 0x" << want;
    }
    EXPECT_EQ(packed(table[16]), 0xA01B00u);
    EXPECT_EQ(packed(table[110]), 0xA00100u);
    EXPECT_EQ(packed(table[120]), 0xD0A201u);
}

}  // namespace
}  // namespace qm
