/*
 * Keeps a device folder's macros as a list file plus one event file per macro. Every public
 * operation starts from list(), which rereads "macro.config", changes that copy and writes it back
 * whole through saveList, so an index is a position in the file at that moment. New entries from
 * add and importFrom go through appendEntry, which picks the name and a timestamp identifier that
 * is not yet used in the list or on disk. An identifier is used as a file name only when
 * isPlainFileName accepts it, and readBounded caps every event file read at kMaxEventFileSize.
 */
#include "macros/macro_store.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/trace.h"
#include "profile/json_access.h"
#include "profile/json_file.h"

namespace qm::macros {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEventFileSuffix = ".mac";

// An empty text counts as blank too, so rename rejects an empty name as BlankName.
bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The file's size; false when it cannot be looked at.
bool fileSize(const std::string& path, std::uint64_t& size) {
    // stat follows symbolic links, so a link to a regular file passes and its target's size is
    // taken.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// The whole file, when it is a regular file of at most kMaxEventFileSize bytes.
bool readBounded(const std::string& path, std::string& content) {
    std::uint64_t size = 0;
    if (!fileSize(path, size) || size > kMaxEventFileSize)
        return false;
    // The size is checked again after reading because the file can grow between stat and the read.
    return readFile(path, content) && content.size() <= kMaxEventFileSize;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // A destination that does not exist yet compares as a different file.
    return fs::equivalent(a, b, error) && !error;
}

// Copies from's bytes whole to to, through a temporary file beside it.
MacroResult copyFile(const std::string& from, const std::string& to) {
    // Checked before reading so that a copy onto the source itself is reported instead of
    // rewriting it.
    if (sameFile(from, to))
        return MacroResult::SameFile;
    std::string content;
    if (!readBounded(from, content))
        return MacroResult::ReadFailed;
    return writeFileAtomic(to, content) ? MacroResult::Done : MacroResult::WriteFailed;
}

const Json::Value& eventArray(const Json::Value& document) {
    return json::member(document, "Events");
}

}  // namespace

const char* macroResultText(MacroResult result) {
    // The numbers in these texts are written out by hand and follow kMaxMacros, kMaxImportEvents
    // and kMaxEventFileSize.
    switch (result) {
        case MacroResult::Done:
            return "done";
        case MacroResult::Full:
            return "the device already has the most macros it can keep (50)";
        case MacroResult::NameTaken:
            return "another macro already has that name";
        case MacroResult::BlankName:
            return "a macro name cannot be blank";
        case MacroResult::NotFound:
            return "no such macro";
        case MacroResult::NoEventFile:
            return "the macro's identifier names no file of the device folder";
        case MacroResult::BadFile:
            return "not a macro file (an object with an \"Events\" list of at most 4096 events, "
                   "at most 1 MiB)";
        case MacroResult::SameFile:
            return "the file would be copied onto itself";
        case MacroResult::ReadFailed:
            return "the file cannot be read";
        case MacroResult::WriteFailed:
            return "the file cannot be written";
    }
    // Reached only for a value outside the enumerators.
    return "failed";
}

bool isPlainFileName(std::string_view name) {
    // ".." is refused anywhere in the name, so "a..b" is not a plain name either; a '\0' would cut
    // the path short where it is handed to stat as a C string.
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::vector<MacroEvent> parseEventFile(std::string_view text) {
    std::vector<MacroEvent> events;
    Json::Value document;
    // The size cap is applied before parsing; the event count is not limited here, only in
    // importFrom.
    if (text.size() > kMaxEventFileSize || !parseJsonText(text, document))
        return events;
    const Json::Value& list = eventArray(document);
    if (!list.isArray())
        return events;
    events.reserve(list.size());
    // Every element yields one event, whatever it holds, so the events keep their array positions.
    for (Json::ArrayIndex i = 0; i < list.size(); ++i)
        events.push_back(readMacroEvent(list[i]));
    return events;
}

std::vector<MacroEntry> parseMacroList(std::string_view text) {
    std::vector<MacroEntry> entries;
    Json::Value document;
    if (!parseJsonText(text, document))
        return entries;
    const Json::Value& list = json::member(document, "MacroInfo");
    if (!list.isArray())
        return entries;
    // Every element yields an entry, even one that is not an object, so a macro's index stays its
    // position in the list file.
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& item = list[i];
        MacroEntry entry;
        entry.name = json::stringAt(item, "MacroName");
        entry.storedGuid = json::stringAt(item, "Guid");
        // An identifier that names a path is no file of this folder: ignored.
        if (isPlainFileName(entry.storedGuid))
            entry.guid = entry.storedGuid;
        entries.push_back(std::move(entry));
    }
    return entries;
}

MacroStore::MacroStore(std::string folder, WallClock clock)
    : m_Folder(std::move(folder)), m_Clock(std::move(clock)) {
    // The trailing '/' lets paths be formed by plain concatenation; an empty folder stays empty,
    // which makes every path relative to the working directory.
    if (!m_Folder.empty() && m_Folder.back() != '/')
        m_Folder += '/';
    if (!m_Clock)
        m_Clock = [] { return std::chrono::system_clock::now(); };
}

std::vector<MacroEntry> MacroStore::list() const {
    std::string text;
    // A missing or unreadable list reads as no macros.
    if (!readFile(configFile(), text))
        return {};
    return parseMacroList(text);
}

std::vector<std::string> MacroStore::names() const {
    std::vector<std::string> out;
    for (MacroEntry& entry : list())
        out.push_back(std::move(entry.name));
    return out;
}

int MacroStore::find(std::string_view name) const {
    const std::vector<MacroEntry> entries = list();
    // Exact matches are tried first: with "Macro" and "macro" in the list, find("macro") returns
    // 1, not 0.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (equalsIgnoringAsciiCase(entries[i].name, name))
            return static_cast<int>(i);
    return -1;
}

std::string MacroStore::eventFile(std::size_t index) const {
    const std::vector<MacroEntry> entries = list();
    // An entry whose identifier failed isPlainFileName has an empty guid and so no event file.
    if (index >= entries.size() || entries[index].guid.empty())
        return {};
    return m_Folder + entries[index].guid + kEventFileSuffix;
}

std::vector<MacroEvent> MacroStore::events(std::size_t index) const {
    const std::string file = eventFile(index);
    std::string text;
    if (file.empty() || !readBounded(file, text))
        return {};
    return parseEventFile(text);
}

bool MacroStore::saveList(const std::vector<MacroEntry>& entries) const {
    // Members this program does not know are kept as the file has them.
    Json::Value document = LoadJsonDocument(configFile());
    // old is a copy taken before document may be replaced; it keeps the previous items for the
    // members this program does not know.
    Json::Value old = json::member(document, "MacroInfo");
    if (!document.isObject())
        document = Json::Value(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Json::Value item(Json::objectValue);
        const Json::Value& before = json::element(old, static_cast<Json::ArrayIndex>(i));
        // An old item is reused only when the item at the same position has the same stored Guid;
        // otherwise the new item holds just "MacroName" and "Guid".
        if (before.isObject() && json::stringAt(before, "Guid") == entries[i].storedGuid)
            item = before;
        item["MacroName"] = entries[i].name;
        item["Guid"] = entries[i].storedGuid;
        list.append(item);
    }
    document["MacroInfo"] = list;
    std::error_code error;
    // The folder is created first, so a save into a folder that does not exist yet can succeed;
    // the creation error is not checked.
    fs::create_directories(m_Folder, error);
    return SaveJsonDocument(configFile(), document) == 0;
}

std::string MacroStore::newIdentifier(const std::vector<MacroEntry>& entries) const {
    auto when = m_Clock();
    for (;;) {
        const std::string id = MakeTimestampName(when);
        // An identifier is free only when no entry stores it and no event file of that name is
        // already on disk.
        bool taken = false;
        for (const MacroEntry& entry : entries)
            taken = taken || entry.storedGuid == id;
        std::error_code error;
        taken = taken || fs::exists(m_Folder + id + kEventFileSuffix, error);
        if (!taken)
            return id;
        // Two macros made in one millisecond: the later one takes the next.
        when += std::chrono::milliseconds(1);
    }
}

MacroResult MacroStore::appendEntry(const std::string& name, std::size_t* index) {
    std::vector<MacroEntry> entries = list();
    if (entries.size() >= kMaxMacros)
        return MacroResult::Full;
    std::string chosen = name;
    if (chosen.empty()) {
        // The lowest free number is taken, compared without regard to case: with "macro_1" and
        // "Macro_2" present, the name becomes "macro_3".
        for (int n = 1;; ++n) {
            chosen = "macro_" + std::to_string(n);
            bool taken = false;
            for (const MacroEntry& entry : entries)
                taken = taken || equalsIgnoringAsciiCase(entry.name, chosen);
            if (!taken)
                break;
        }
    } else if (blank(chosen)) {
        return MacroResult::BlankName;
    } else {
        for (const MacroEntry& entry : entries)
            if (equalsIgnoringAsciiCase(entry.name, chosen))
                return MacroResult::NameTaken;
    }
    MacroEntry entry;
    entry.name = chosen;
    // Only the list is written here; the event file first appears at setEvents or at the copy in
    // importFrom.
    entry.guid = entry.storedGuid = newIdentifier(entries);
    entries.push_back(entry);
    if (!saveList(entries))
        return MacroResult::WriteFailed;
    // The new entry is the last one, so its index is the list size minus one.
    if (index != nullptr)
        *index = entries.size() - 1;
    return MacroResult::Done;
}

MacroResult MacroStore::add(const std::string& name, std::size_t* index) {
    return appendEntry(name, index);
}

MacroResult MacroStore::rename(std::size_t index, const std::string& name) {
    std::vector<MacroEntry> entries = list();
    if (index >= entries.size())
        return MacroResult::NotFound;
    if (blank(name))
        return MacroResult::BlankName;
    for (const MacroEntry& entry : entries)
        if (equalsIgnoringAsciiCase(entry.name, name))
            return MacroResult::NameTaken;
    entries[index].name = name;
    return saveList(entries) ? MacroResult::Done : MacroResult::WriteFailed;
}

MacroResult MacroStore::remove(std::size_t index) {
    std::vector<MacroEntry> entries = list();
    if (index >= entries.size())
        return MacroResult::NotFound;
    // The identifier is taken before the erase, which moves every later entry down by one.
    const std::string guid = entries[index].guid;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    // The list first: a list write that fails loses no events.
    if (!saveList(entries))
        return MacroResult::WriteFailed;
    if (guid.empty())
        return MacroResult::Done;
    // A plain file name: the path lies directly in this folder. A link goes, not what it names.
    const fs::path file = fs::path(m_Folder) / (guid + kEventFileSuffix);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (fs::is_regular_file(status) || fs::is_symlink(status)) {
        // A file that cannot be removed is only traced; the macro is already gone from the list,
        // so Done is returned.
        fs::remove(file, error);
        if (error)
            tracef("macros: %s could not be removed: %s", file.c_str(), error.message().c_str());
    }
    return MacroResult::Done;
}

MacroResult MacroStore::setEvents(std::size_t index, const std::vector<MacroEvent>& events) {
    const std::vector<MacroEntry> entries = list();
    if (index >= entries.size())
        return MacroResult::NotFound;
    if (entries[index].guid.empty())
        return MacroResult::NoEventFile;
    // A fresh document replaces the whole file; "Guid" and "MacroName" come from the list entry.
    Json::Value document(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (const MacroEvent& event : events)
        list.append(writeMacroEvent(event));
    document["Events"] = list;
    document["Guid"] = entries[index].guid;
    document["MacroName"] = entries[index].name;
    document["Version"] = kEventFileVersion;
    return SaveJsonDocument(m_Folder + entries[index].guid + kEventFileSuffix, document) == 0
               ? MacroResult::Done
               : MacroResult::WriteFailed;
}

MacroResult MacroStore::exportTo(std::size_t index, const std::string& path) {
    const std::vector<MacroEntry> entries = list();
    if (index >= entries.size())
        return MacroResult::NotFound;
    const std::string file = eventFile(index);
    if (file.empty())
        return MacroResult::NoEventFile;
    std::error_code error;
    if (!fs::exists(file, error)) {
        // Never saved: saved (with no events) first, so that the export is a macro file.
        if (const MacroResult saved = setEvents(index, {}); saved != MacroResult::Done)
            return saved;
    }
    // copyFile reads the file back through readBounded, so an event file over kMaxEventFileSize is
    // not exported.
    return copyFile(file, path);
}

MacroResult MacroStore::importFrom(const std::string& path, std::size_t* index) {
    std::string content;
    std::uint64_t size = 0;
    // The size is looked at first so that a file that is too large is reported as BadFile, not
    // ReadFailed.
    if (!fileSize(path, size))
        return MacroResult::ReadFailed;
    if (size > kMaxEventFileSize)
        return MacroResult::BadFile;
    if (!readBounded(path, content))
        return MacroResult::ReadFailed;
    Json::Value document;
    // All checks come before appendEntry, so a rejected file adds no entry.
    if (!parseJsonText(content, document) || !document.isObject() ||
        !eventArray(document).isArray() || eventArray(document).size() > kMaxImportEvents)
        return MacroResult::BadFile;
    std::size_t added = 0;
    // An empty name makes the import take the lowest free "macro_N".
    if (const MacroResult result = appendEntry({}, &added); result != MacroResult::Done)
        return result;
    const std::string file = eventFile(added);
    MacroResult copied = file.empty() ? MacroResult::WriteFailed : MacroResult::Done;
    // The content is written as it was read, so the "Guid" and "MacroName" inside it can differ
    // from the new list entry.
    if (copied == MacroResult::Done)
        copied = sameFile(path, file)             ? MacroResult::SameFile
                 : writeFileAtomic(file, content) ? MacroResult::Done
                                                  : MacroResult::WriteFailed;
    if (copied != MacroResult::Done) {
        // Nothing changes: the entry just added goes again.
        std::vector<MacroEntry> entries = list();
        if (added < entries.size()) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(added));
            // The list is read again and the added entry is removed by its index; a failure of
            // this save is not reported, the copy's result is.
            saveList(entries);
        }
        return copied;
    }
    if (index != nullptr)
        *index = added;
    return MacroResult::Done;
}

}  // namespace qm::macros
