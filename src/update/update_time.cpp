/*
 * Keeps a small JSON file that holds one date string, and never overwrites a file it cannot read.
 * readExisting separates a missing file from one that exists but fails to read. readDate parses
 * the file, sets aside a file that does not parse so it can be replaced, and extracts
 * updatelasttime.value. write serialises a fresh object and replaces the file atomically. Both
 * public functions refuse to write when the read was Unreadable.
 */
#include "update/update_time.h"

#include <json/json.h>

#include <filesystem>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace qm::update {
namespace {

enum class FileRead { Missing, Unreadable, Read };

FileRead readExisting(const std::string& path, std::string& content) {
    std::error_code error;
    // The error_code overload reports a permission or I/O problem as Unreadable instead of
    // throwing or treating the file as absent.
    const bool exists = std::filesystem::exists(path, error);
    if (error)
        return FileRead::Unreadable;
    if (!exists)
        return FileRead::Missing;
    return readFile(path, content) ? FileRead::Read : FileRead::Unreadable;
}

bool parse(const std::string& content, Json::Value& root) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 100;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(content.data(), content.data() + content.size(), &root, nullptr);
}

bool write(const std::string& path, const std::string& date) {
    Json::Value root;
    root["updatelasttime"]["value"] = date;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    std::string text = writer.write(root);
#pragma GCC diagnostic pop
    text += '\n';
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        makeDirs(path.substr(0, slash));
    return writeFileAtomic(path, text);
}

// Reads the file's state; a file that does not parse is kept aside (and then counts as missing).
FileRead readDate(const std::string& path, std::string& date) {
    std::string content;
    const FileRead read = readExisting(path, content);
    if (read != FileRead::Read)
        return read;
    Json::Value root;
    if (!parse(content, root)) {
        // An empty result from keepAside is taken to mean the file could not be moved, so it stays
        // in place and counts as unreadable.
        if (keepAside(path).empty())
            return FileRead::Unreadable;
        return FileRead::Missing;
    }
    // Any other shape, such as a non-object root or a value that is not text or is empty, leaves
    // date empty but still counts as Read, so the caller writes today's date over it.
    const Json::Value& section = root.isObject() ? root["updatelasttime"] : Json::Value();
    const Json::Value& value = section.isObject() ? section["value"] : Json::Value();
    if (value.isString() && !value.asString().empty())
        date = value.asString();
    return FileRead::Read;
}

}  // namespace

std::string DateText(const std::tm& date) {
    // No zero padding: 5 January 2026 gives "2026-1-5".
    return std::to_string(date.tm_year + 1900) + "-" + std::to_string(date.tm_mon + 1) + "-" +
           std::to_string(date.tm_mday);
}

LastCheckState LoadLastCheckDate(const std::string& path, const std::tm& today, std::string& date) {
    date.clear();
    if (readDate(path, date) == FileRead::Unreadable)
        return LastCheckState::Unreadable;
    if (!date.empty())
        return LastCheckState::Read;
    // When the file is missing, was set aside or holds no date, today's date is both returned and
    // written.
    date = DateText(today);
    return write(path, date) ? LastCheckState::Created : LastCheckState::NotWritten;
}

bool StoreLastCheckDate(const std::string& path, const std::tm& today) {
    std::string date;
    if (readDate(path, date) == FileRead::Unreadable)
        return false;
    return write(path, DateText(today));
}

}  // namespace qm::update
