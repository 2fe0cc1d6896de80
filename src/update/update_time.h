// "updatetime.config": the date of the last update check that found a package, as the settings
// window shows it. {"updatelasttime": {"value": "Y-M-D"}}.
#pragma once

#include <ctime>
#include <string>

namespace qm::update {

// "%d-%d-%d" of a local date (2026-1-5).
std::string DateText(const std::tm& date);

enum class LastCheckState {
    Read,        // the file holds a date
    Created,     // there was no date: today's was written
    NotWritten,  // there was no date, and today's could not be written
    Unreadable,  // the file exists but cannot be read: left as it is
};

// Reads the stored date into date; when the file is missing or holds no date, writes today's
// (a file that does not parse is kept aside first). A file that cannot be read is never replaced.
LastCheckState LoadLastCheckDate(const std::string& path, const std::tm& today, std::string& date);

// Stores today's date (after a package was added). False when it could not be written, or when
// the file exists but cannot be read (it is then left alone).
bool StoreLastCheckDate(const std::string& path, const std::tm& today);

}  // namespace qm::update
