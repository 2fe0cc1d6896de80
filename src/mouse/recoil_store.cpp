/*
 * Keeps the recoil pattern files on disk. Each pattern n has a user file and a default file of the
 * same name, each built by joining a folder with recoilFileName. Reads go through readBounded,
 * which accepts only a regular file up to kMaxRecoilFileSize. Writes go through SaveJsonDocument
 * or writeFileAtomic after the user folder is created. reset is what restoreMissing and exportTo
 * fall back on, and RecoilCursor separately tracks which pattern and shot the page shows.
 */
#include "mouse/recoil_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/trace.h"
#include "profile/json_file.h"

namespace qm::mouse {
namespace {

namespace fs = std::filesystem;

std::string withSlash(std::string folder) {
    // An empty folder stays empty, so file names then resolve against the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The whole file, when it is a regular file of at most kMaxRecoilFileSize bytes.
bool readBounded(const std::string& path, std::string& content) {
    struct stat info {};
    // The size is checked before reading so an oversized file is never loaded, and checked again
    // after reading in case the file changed between the two steps.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxRecoilFileSize)
        return false;
    return readFile(path, content) && content.size() <= kMaxRecoilFileSize;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // A failed comparison counts as different files, so an export to a path that does not exist
    // yet goes ahead.
    return fs::equivalent(a, b, error) && !error;
}

bool parses(const std::string& content) {
    Json::Value document;
    return parseJsonText(content, document) && document.isObject();
}

// The user folder is made on the first write: on a first run nothing has made it yet.
void makeFolderOf(const std::string& path) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
}

// A user file about to be replaced is kept aside first when it does not parse.
void keepBadAside(const std::string& path) {
    (void)LoadJsonDocumentKeepingBad(path);
}

}  // namespace

const char* recoilResultText(RecoilResult result) {
    switch (result) {
        case RecoilResult::Done:
            return "done";
        case RecoilResult::NoSuchPattern:
            return "no such pattern (0-3)";
        case RecoilResult::NoSuchShot:
            return "no such shot (0-29)";
        case RecoilResult::BadFile:
            return "not a recoil pattern of 30 shots";
        case RecoilResult::SameFile:
            return "the file is the pattern's own";
        case RecoilResult::ReadFailed:
            return "the file could not be read";
        case RecoilResult::WriteFailed:
            return "the file could not be written";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

std::string recoilFileName(std::size_t n) {
    return "ShootData_" + std::to_string(n) + ".Shoot";
}

RecoilStore::RecoilStore(std::string userFolder, std::string defaultFolder)
    : m_User(withSlash(std::move(userFolder))), m_Default(withSlash(std::move(defaultFolder))) {}

std::string RecoilStore::userFile(std::size_t n) const {
    return m_User + recoilFileName(n);
}

std::string RecoilStore::defaultFile(std::size_t n) const {
    return m_Default + recoilFileName(n);
}

std::vector<std::size_t> RecoilStore::restoreMissing() {
    std::vector<std::size_t> restored;
    for (std::size_t n = 0; n < kRecoilPatternCount; ++n) {
        JsonFileState state = JsonFileState::Ok;
        const Json::Value document = LoadJsonDocumentKeepingBad(userFile(n), &state);
        // A file that parses but is not a JSON object counts as broken too and is restored.
        if (state == JsonFileState::Ok && document.isObject())
            continue;
        std::error_code error;
        if (state == JsonFileState::Missing && fs::exists(userFile(n), error)) {
            // There but unreadable (and not kept aside): left alone.
            tracef("recoil: %s cannot be read; left as it is", userFile(n).c_str());
            continue;
        }
        // A pattern whose reset fails is simply left out of the result.
        if (reset(n) == RecoilResult::Done)
            restored.push_back(n);
    }
    return restored;
}

RecoilPattern RecoilStore::pattern(std::size_t n) const {
    std::string content;
    Json::Value document;
    // This read uses only readBounded and parseJsonText, so it changes nothing on disk. An
    // oversized or unparsable file gives all neutral shots.
    if (n >= kRecoilPatternCount || !readBounded(userFile(n), content) ||
        !parseJsonText(content, document))
        return {};
    return readRecoilPattern(document);
}

std::array<RecoilPattern, kRecoilPatternCount> RecoilStore::patterns() const {
    std::array<RecoilPattern, kRecoilPatternCount> all{};
    for (std::size_t n = 0; n < kRecoilPatternCount; ++n)
        all[n] = pattern(n);
    return all;
}

RecoilResult RecoilStore::saveShot(std::size_t n, std::size_t b, const Shot& shot) {
    if (n >= kRecoilPatternCount)
        return RecoilResult::NoSuchPattern;
    if (b >= kShotsPerPattern)
        return RecoilResult::NoSuchShot;
    JsonFileState state = JsonFileState::Ok;
    // Loading sets aside a file that does not parse, so the neutral document written below does
    // not lose its contents.
    Json::Value document = LoadJsonDocumentKeepingBad(userFile(n), &state);
    std::error_code error;
    if (state == JsonFileState::Missing && fs::exists(userFile(n), error))
        return RecoilResult::ReadFailed;  // not to be replaced by one shot
    // A missing or unparsable file starts from neutral shots, so every shot before and after b is
    // defined.
    if (!document.isObject())
        document = neutralRecoilDocument();
    writeRecoilShot(document, b, shot);
    makeFolderOf(userFile(n));
    return SaveJsonDocument(userFile(n), document) == 0 ? RecoilResult::Done
                                                        : RecoilResult::WriteFailed;
}

RecoilResult RecoilStore::reset(std::size_t n) {
    if (n >= kRecoilPatternCount)
        return RecoilResult::NoSuchPattern;
    keepBadAside(userFile(n));
    makeFolderOf(userFile(n));
    std::string content;
    // A default that is missing, too large or not a JSON object gives a file of neutral shots
    // instead of no file. Otherwise the default's text is copied byte for byte, not re-serialized.
    if (!readBounded(defaultFile(n), content) || !parses(content)) {
        tracef("recoil: no usable default for pattern %zu; neutral shots", n);
        return SaveJsonDocument(userFile(n), neutralRecoilDocument()) == 0
                   ? RecoilResult::Done
                   : RecoilResult::WriteFailed;
    }
    return writeFileAtomic(userFile(n), content) ? RecoilResult::Done : RecoilResult::WriteFailed;
}

RecoilResult RecoilStore::importFrom(std::size_t n, const std::string& path) {
    if (n >= kRecoilPatternCount)
        return RecoilResult::NoSuchPattern;
    // Checked before reading, so importing the pattern's own file never rewrites it from itself.
    if (sameFile(path, userFile(n)))
        return RecoilResult::SameFile;
    std::string content;
    if (!readBounded(path, content)) {
        std::error_code error;
        // A regular file that cannot be read whole is reported as BadFile; a missing path or a
        // directory gives ReadFailed.
        return fs::is_regular_file(path, error) ? RecoilResult::BadFile : RecoilResult::ReadFailed;
    }
    // The content is validated but written as the original text, so its formatting and extra
    // members survive.
    if (!parseRecoilImport(content))
        return RecoilResult::BadFile;
    keepBadAside(userFile(n));
    makeFolderOf(userFile(n));
    return writeFileAtomic(userFile(n), content) ? RecoilResult::Done : RecoilResult::WriteFailed;
}

RecoilResult RecoilStore::exportTo(std::size_t n, const std::string& path) {
    if (n >= kRecoilPatternCount)
        return RecoilResult::NoSuchPattern;
    if (sameFile(path, userFile(n)))
        return RecoilResult::SameFile;
    std::error_code error;
    // A missing user file is first recreated from the default, so the export then copies that; a
    // failure of reset is returned as is.
    if (!fs::exists(userFile(n), error)) {
        if (const RecoilResult restored = reset(n); restored != RecoilResult::Done)
            return restored;
    }
    std::string content;
    // An existing file that does not parse is still exported byte for byte; only readability and
    // size are checked.
    if (!readBounded(userFile(n), content))
        return RecoilResult::ReadFailed;
    return writeFileAtomic(path, content) ? RecoilResult::Done : RecoilResult::WriteFailed;
}

std::size_t RecoilCursor::selectPattern(int n) {
    // Example: selectPattern(7) selects pattern 3, and selectPattern(-1) selects pattern 0.
    m_Pattern = static_cast<std::size_t>(std::clamp(n, 0, int{kRecoilPatternCount} - 1));
    return m_Pattern;
}

std::size_t RecoilCursor::selectShot(int b) {
    m_Shot = static_cast<std::size_t>(std::clamp(b, 0, int{kShotsPerPattern} - 1));
    return *m_Shot;
}

std::size_t RecoilCursor::previousShot() {
    // With no shot shown yet, both previousShot and nextShot select shot 0. At the ends they stay
    // put: nextShot from 29 stays at 29.
    return selectShot(m_Shot ? static_cast<int>(*m_Shot) - 1 : 0);
}

std::size_t RecoilCursor::nextShot() {
    return selectShot(m_Shot ? static_cast<int>(*m_Shot) + 1 : 0);
}

}  // namespace qm::mouse
