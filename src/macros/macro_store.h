// The macros of one peripheral in its data folder: the list file "macro.config" ({"MacroInfo":
// [{"MacroName", "Guid"}]}, a macro's index is its position in the list) and one event file per
// macro, named by its identifier and ".mac" ({"Events", "Guid", "MacroName", "Version": 64}).
// Every operation reads the list afresh, so two programs working on one folder see each other's
// changes; every file is written whole and atomically.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/macro_event.h"

namespace qm::macros {

inline constexpr std::size_t kMaxMacros = 50;
// An imported event file holds at most this many events and bytes.
inline constexpr std::size_t kMaxImportEvents = 4096;
inline constexpr std::size_t kMaxEventFileSize = 1 << 20;
inline constexpr int kEventFileVersion = 64;

struct MacroEntry {
    std::string name;
    // The identifier, when it is a plain file name; empty otherwise, and then the macro has no
    // event file: nothing is read, written or removed through it.
    std::string guid;
    // The identifier as the list file holds it, written back as it was.
    std::string storedGuid;
};

enum class MacroResult {
    Done,
    Full,         // kMaxMacros already
    NameTaken,    // another macro has the name, compared without regard to case
    BlankName,    // white space only
    NotFound,     // no such macro
    NoEventFile,  // the macro's identifier names no file of this folder
    BadFile,      // an import that is no event file, or too large
    SameFile,     // a copy onto the file itself
    ReadFailed,
    WriteFailed,
};

// A line for the user.
const char* macroResultText(MacroResult result);

// True for a plain file name: not empty, no path separators, no "..".
bool isPlainFileName(std::string_view name);

class MacroStore {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // folder: the device's data folder, with or without the trailing '/'.
    explicit MacroStore(std::string folder, WallClock clock = {});

    const std::string& folder() const { return m_Folder; }
    std::string configFile() const { return m_Folder + "macro.config"; }

    // The list as "macro.config" holds it now (empty when missing or unreadable).
    std::vector<MacroEntry> list() const;
    std::vector<std::string> names() const;
    // The macro of this name: the first of exactly the name, else the first that differs only in
    // case; -1 when none.
    int find(std::string_view name) const;

    // The event file of a macro; empty when it has none (no such macro, an unusable identifier).
    std::string eventFile(std::size_t index) const;
    // The macro's events; none when its file is missing, unreadable or larger than
    // kMaxEventFileSize.
    std::vector<MacroEvent> events(std::size_t index) const;

    // A new macro with no events (the event file is written at its first save). An empty name
    // takes "macro_N" with the lowest free N. index is set on Done.
    MacroResult add(const std::string& name, std::size_t* index = nullptr);
    MacroResult rename(std::size_t index, const std::string& name);
    // Removes the list entry, then the event file (only a file of this folder).
    MacroResult remove(std::size_t index);
    // Saves the events as the macro's event file.
    MacroResult setEvents(std::size_t index, const std::vector<MacroEvent>& events);
    // Copies the event file to path unchanged; a macro never saved is saved first.
    MacroResult exportTo(std::size_t index, const std::string& path);
    // A new macro whose event file is a copy of path. The file must parse as an object with an
    // "Events" array of at most kMaxImportEvents events and be at most kMaxEventFileSize bytes;
    // otherwise, or at kMaxMacros, nothing changes.
    MacroResult importFrom(const std::string& path, std::size_t* index = nullptr);

private:
    std::string newIdentifier(const std::vector<MacroEntry>& entries) const;
    bool saveList(const std::vector<MacroEntry>& entries) const;
    MacroResult appendEntry(const std::string& name, std::size_t* index);

    std::string m_Folder;
    WallClock m_Clock;
};

// Reads an event file's text: the "Events" of an object (none for anything else).
std::vector<MacroEvent> parseEventFile(std::string_view text);
// Reads "macro.config"'s text.
std::vector<MacroEntry> parseMacroList(std::string_view text);

}  // namespace qm::macros
