// A file written under a temporary name beside its target and renamed over it only when the
// writer says so: a download that fails or is refused leaves nothing behind.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

class PartFile {
public:
    // Creates ".<name>.part-XXXXXX" (mode 0644) in target's folder; see opened().
    explicit PartFile(const std::string& target);
    // Removes the temporary file unless kept.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool opened() const { return m_Fd >= 0; }
    // Appends all of data; false on a write error (errno tells).
    bool write(const char* data, std::size_t size);
    // Flushes to disk, closes and renames the file to the target; false (errno tells, the
    // temporary file is then removed) when any step fails.
    bool keep();

private:
    std::string m_Target;
    std::string m_Name;
    int m_Fd = -1;
};

}  // namespace qm
