/*
 * The constructor creates a hidden, uniquely named file with mkostemp, and write() appends until
 * all data is written. keep() syncs, closes and renames the file onto the target. The destructor
 * closes and unlinks whatever was not kept.
 */
#include "platform/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qm {

PartFile::PartFile(const std::string& target) : m_Target(target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // For "/data/map.bin" this is "/data/.map.bin.part-XXXXXX". mkostemp replaces the six X's in
    // place, so m_Name ends up holding the real path.
    m_Name = folder + "/." + base + ".part-XXXXXX";
    m_Fd = mkostemp(m_Name.data(), O_CLOEXEC);
    if (m_Fd < 0)
        m_Name.clear();
    else
        fchmod(m_Fd, 0644);
}

PartFile::~PartFile() {
    if (m_Fd >= 0)
        close(m_Fd);
    if (!m_Name.empty())
        unlink(m_Name.c_str());
}

bool PartFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(m_Fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PartFile::keep() {
    if (m_Fd < 0)
        return false;
    const bool flushed = fsync(m_Fd) == 0;
    const bool closed = close(m_Fd) == 0;
    m_Fd = -1;
    if (!flushed || !closed || rename(m_Name.c_str(), m_Target.c_str()) != 0)
        return false;
    // Cleared so the destructor does not unlink that path after the rename; a failed keep leaves
    // it set, so the temporary file is removed.
    m_Name.clear();
    return true;
}

}  // namespace qm
