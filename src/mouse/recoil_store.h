// The four recoil pattern files of the mouse's data folder ("ShootData_" n ".Shoot", n 0-3), with
// defaults of the same names in the default data folder. Every file is written whole and
// atomically; a file that does not parse is kept aside before anything replaces it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mouse/recoil_pattern.h"

namespace qm::mouse {

enum class RecoilResult {
    Done,
    NoSuchPattern,  // outside 0-3
    NoSuchShot,     // outside 0-29
    BadFile,        // an import that is no pattern of 180 events, or too large
    SameFile,       // a copy onto the file itself
    ReadFailed,
    WriteFailed,
};
// A line for the user.
const char* recoilResultText(RecoilResult result);

// "ShootData_" n ".Shoot".
std::string recoilFileName(std::size_t n);
// A pattern file is at most this large.
inline constexpr std::size_t kMaxRecoilFileSize = 1 << 20;

class RecoilStore {
public:
    // Both folders with or without the trailing '/'.
    RecoilStore(std::string userFolder, std::string defaultFolder);

    std::string userFile(std::size_t n) const;
    std::string defaultFile(std::size_t n) const;

    // Each pattern whose user file is missing or does not parse gets the default file (a pattern
    // of neutral shots when the default is unusable too). Returns the patterns restored.
    std::vector<std::size_t> restoreMissing();

    // Pattern n's shots; neutral shots for what its file lacks or when it cannot be read.
    RecoilPattern pattern(std::size_t n) const;
    std::array<RecoilPattern, kRecoilPatternCount> patterns() const;

    // Rewrites shot b's six events in pattern n's file, keeping everything else in it.
    RecoilResult saveShot(std::size_t n, std::size_t b, const Shot& shot);
    // The default file over pattern n's.
    RecoilResult reset(std::size_t n);
    // A copy of path becomes pattern n's file. The file must be a pattern (an object with
    // exactly 180 event objects, at most kMaxRecoilFileSize bytes); otherwise nothing changes.
    RecoilResult importFrom(std::size_t n, const std::string& path);
    // Pattern n's file, byte for byte, to path (restored first when it is missing).
    RecoilResult exportTo(std::size_t n, const std::string& path);

private:
    std::string m_User;
    std::string m_Default;
};

// Where the recoil page is: the pattern on show and its shot, none until a shot was shown (so
// nothing reloads a shot before the page has one).
class RecoilCursor {
public:
    std::size_t pattern() const { return m_Pattern; }
    std::optional<std::size_t> shot() const { return m_Shot; }
    // Clamped to 0-3.
    std::size_t selectPattern(int n);
    // Clamped to 0-29.
    std::size_t selectShot(int b);
    std::size_t previousShot();
    std::size_t nextShot();

private:
    std::size_t m_Pattern = 0;
    std::optional<std::size_t> m_Shot;
};

}  // namespace qm::mouse
