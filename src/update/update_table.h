// The rows the update check asks the service about: the program itself and the peripherals'
// firmware. The table's data lives in update_table.cpp alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::update {

// Device rows count versions in hexadecimal ("V%04x", "&version=%x"), the program's row in
// decimal ("V%d", "&version=%d").
enum class VersionRadix { Decimal, Hex };

struct UpdateRecord {
    int row = 0;  // 0: the program's own row; any other value: a device firmware row
    int enabled = 1;
    std::uint32_t installed = 0;  // the program's version number, or the device's firmware
    std::string vendor;           // "VELTO"
    std::string appKey;           // what the service knows the row by ("ALL" for the program)
    std::string name;             // the product or device name shown
    std::string listName;         // "AP" for the program, else the device folder's name
    std::string versionText;      // the program's row only: its version as text

    bool isProgram() const { return row == 0; }
    VersionRadix radix() const { return isProgram() ? VersionRadix::Decimal : VersionRadix::Hex; }
};

// The program's version number sent to the service: major × 10000 + minor × 100 + patch
// ("1.2.3" → 10203). 0 for a text that is not "N.N.N" with parts below 100.
std::uint32_t ProgramVersionNumber(std::string_view text);
// This build's version text ("0.1.0").
const char* ProgramVersionText();

// The rows, in their order, the program's row first with this build's version; device rows have
// installed version 0 until a caller sets the firmware version it read from the device.
std::vector<UpdateRecord> UpdateTable();

// "V0105" for a device row, the version text for the program's row.
std::string InstalledVersionText(const UpdateRecord& record);
// The query's form body: "app_key=KEY&version=N", N in the row's radix.
std::string UpdateQueryBody(const UpdateRecord& record);

// The row's name on the command line: "app" for the program's row, else the list name in lower
// case ("keyboard", "mouse", "mousepad").
std::string RowName(const UpdateRecord& record);

// The row that NAME names (its row name, list name or application key, ignoring ASCII case). -1
// when none does.
int FindUpdateRow(const std::vector<UpdateRecord>& rows, std::string_view name);

}  // namespace qm::update
