/*
 * Defines the fixed rows that the update check queries and the text forms of their versions.
 * UpdateTable copies the static table into UpdateRecords and gives only the program's row an
 * installed version, parsed from the build's version text. The other functions format a record's
 * version for display or for the query body, and match a command-line name to a row.
 */
#include "update/update_table.h"

#include <cstdio>

#include "platform/ascii_text.h"

namespace qm::update {

namespace {

struct TableRow {
    int row;
    const char* appKey;
    const char* name;
    const char* listName;
};

// The model codes the update service knows the peripherals' firmware by.
constexpr TableRow kRows[] = {
    {0, "ALL", "Quillmark", "AP"},
    {1, "QMKB01", "Quillmark keyboard", "keyboard"},
    {2, "QMMS01", "Quillmark mouse", "mouse"},
    {3, "QMMP01", "Quillmark mousepad", "MousePad"},
};

constexpr const char* kVendor = "VELTO";

bool readPart(std::string_view& text, std::uint32_t& value, bool last) {
    value = 0;
    std::size_t digits = 0;
    // At most three digits are read, so a fourth digit is left to fail the separator or end check.
    // Values above 99 are refused so that major×10000 + minor×100 + patch cannot be ambiguous.
    while (!text.empty() && text.front() >= '0' && text.front() <= '9' && digits < 3) {
        value = value * 10 + static_cast<std::uint32_t>(text.front() - '0');
        text.remove_prefix(1);
        ++digits;
    }
    if (digits == 0 || value > 99)
        return false;
    // The last part must end the text, so "1.2.3-rc" fails.
    if (last)
        return text.empty();
    if (text.empty() || text.front() != '.')
        return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::uint32_t ProgramVersionNumber(std::string_view text) {
    std::uint32_t major = 0, minor = 0, patch = 0;
    if (!readPart(text, major, false) || !readPart(text, minor, false) ||
        !readPart(text, patch, true))
        return 0;
    // For example, "1.2.3" gives 10203 and "12.0.5" gives 120005.
    return major * 10000 + minor * 100 + patch;
}

const char* ProgramVersionText() {
    return QM_VERSION;
}

std::vector<UpdateRecord> UpdateTable() {
    std::vector<UpdateRecord> rows;
    for (const TableRow& entry : kRows) {
        UpdateRecord record;
        record.row = entry.row;
        record.vendor = kVendor;
        record.appKey = entry.appKey;
        record.name = entry.name;
        record.listName = entry.listName;
        if (record.isProgram()) {
            record.versionText = ProgramVersionText();
            record.installed = ProgramVersionNumber(record.versionText);
        }
        rows.push_back(record);
    }
    return rows;
}

std::string InstalledVersionText(const UpdateRecord& record) {
    if (record.isProgram())
        return record.versionText;
    char text[16];
    // At least four hex digits: installed 0x105 gives "V0105", and larger values widen the text.
    std::snprintf(text, sizeof text, "V%04x", record.installed);
    return text;
}

std::string UpdateQueryBody(const UpdateRecord& record) {
    char version[16];
    // Device rows send hex without a prefix (0x105 is sent as "105"); the program's row sends
    // decimal (10203).
    std::snprintf(version, sizeof version, record.radix() == VersionRadix::Hex ? "%x" : "%u",
                  record.installed);
    return "app_key=" + record.appKey + "&version=" + version;
}

std::string RowName(const UpdateRecord& record) {
    if (record.isProgram())
        return "app";
    std::string name = record.listName;
    for (char& c : name)
        c = foldAscii(c);
    return name;
}

int FindUpdateRow(const std::vector<UpdateRecord>& rows, std::string_view name) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const UpdateRecord& record = rows[i];
        // The first row in table order that matches any of the three names wins.
        if (equalsIgnoringAsciiCase(name, record.listName) ||
            equalsIgnoringAsciiCase(name, record.appKey) ||
            equalsIgnoringAsciiCase(name, RowName(record)))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace qm::update
