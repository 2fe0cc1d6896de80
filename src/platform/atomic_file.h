// Whole-file writes that never leave a truncated file behind, and keeping unreadable files aside.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qm {

// Writes content to a temporary file in the same folder, flushes it to disk and renames it over
// path. Returns false (and traces why) when any step fails; path is then unchanged. Temporary
// files of path that a writer which died left behind are removed first (those of a live writer,
// in this process or another, are left alone).
bool writeFileAtomic(const std::string& path, std::string_view content);

// Reads a whole file. Returns false when it cannot be opened or read.
bool readFile(const std::string& path, std::string& content);

// While one lives, readFile fails (errno EIO) for every path the predicate accepts: how tests
// stand in for a file that exists but cannot be read (no permission, an I/O error). One at a time.
class ScopedReadFailure {
public:
    explicit ScopedReadFailure(std::function<bool(const std::string& path)> fails);
    ~ScopedReadFailure();
    ScopedReadFailure(const ScopedReadFailure&) = delete;
    ScopedReadFailure& operator=(const ScopedReadFailure&) = delete;
};

// While one lives, writeFileAtomic fails (errno ENOSPC, as on a full disk) for every path the
// predicate accepts, leaving the file as it was. One at a time.
class ScopedWriteFailure {
public:
    explicit ScopedWriteFailure(std::function<bool(const std::string& path)> fails);
    ~ScopedWriteFailure();
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};

// Moves an unreadable file out of the way as "<path>.bad" (or "<path>.bad.N" when that is taken)
// before anything replaces it. Returns the new name, or an empty string on failure.
std::string keepAside(const std::string& path);

}  // namespace qm
