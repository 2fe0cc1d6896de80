/*
 * Keeps one device's profile list file and its per-profile JSON files in step through load,
 * select, add, copy, import, export, rename, delete and reset. LoadProfileList has to run first,
 * because it fills m_Profiles and m_Selected. Until then, every operation but SelectProfile
 * returns Unchanged, and SelectProfile refuses any index. Each change writes files in an order
 * that lets a failure leave things as they were, undoing the first write where it can, and only
 * then updates the members. The owner hears of the active profile through tellOwner, after the
 * writes. m_ListUnreadable, set by a load, makes every later list write fail.
 */
#include "profile/profile_list.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "profile/json_access.h"
#include "profile/json_file.h"
#include "profile/profile_names.h"
#include "protocol/usb_interface_record.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListFileName = "ProfileList.ini";
constexpr const char* kProfileExtension = ".Json";

// Adds a '/' only when the folder does not already end in one: "data" and "data/" both give
// "data/x.Json". An empty folder gives the bare name.
std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The index stays -1 and the path stays empty; fileFailure and done fill them in where they apply.
ProfileOutcome outcome(ProfileResult result, std::string detail = {}, std::string messageKey = {}) {
    ProfileOutcome out;
    out.result = result;
    out.detail = std::move(detail);
    out.messageKey = std::move(messageKey);
    return out;
}

// path is what the message's "%s" shows, which is not always the same as the text in detail.
ProfileOutcome fileFailure(ProfileResult result, std::string detail, const char* messageKey,
                           const std::string& path) {
    ProfileOutcome out = outcome(result, std::move(detail), messageKey);
    out.path = path;
    return out;
}

ProfileOutcome cannotWrite(const std::string& path) {
    return fileFailure(ProfileResult::WriteFailed, "cannot write " + path, kMessageCannotWrite,
                       path);
}

// what only extends detail, e.g. "cannot read a.Json; nothing copied". The message key and path
// stay the same.
ProfileOutcome cannotRead(const std::string& path, const std::string& what = {}) {
    return fileFailure(ProfileResult::Refused, "cannot read " + path + what, kMessageCannotRead,
                       path);
}

// result keeps its default, Done; index is the profile that was made or acted on.
ProfileOutcome done(int index) {
    ProfileOutcome out;
    out.index = index;
    return out;
}

// The profiles of a list document; false when its shape is wrong: not an object, no
// "profilelist" array, an element without a text name and a plain id, or an id listed twice
// (deleting one would remove the other's file).
bool readList(const Json::Value& document, std::vector<ProfileEntry>& profiles) {
    const Json::Value& list = json::member(document, "profilelist");
    if (!list.isArray())
        return false;
    // insert().second is false for an id already seen, so a repeated id fails the whole list.
    std::set<std::string> ids;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& name = json::member(list[i], "profilename");
        const Json::Value& id = json::member(list[i], "profileUUID");
        if (!name.isString() || !id.isString() || !IsPlainProfileId(id.asString()) ||
            !ids.insert(id.asString()).second)
            return false;
        // profiles may already hold earlier elements when a later one fails; LoadProfileList
        // clears them in that case.
        profiles.push_back({name.asString(), id.asString()});
    }
    return true;
}

Json::Value listDocument(const std::vector<ProfileEntry>& profiles, int selected) {
    Json::Value list(Json::arrayValue);
    for (const ProfileEntry& profile : profiles) {
        Json::Value element(Json::objectValue);
        element["profilename"] = profile.name;
        element["profileUUID"] = profile.id;
        // Program links are not supported; the keys are kept for the file's layout.
        element["profileislink"] = 0;
        element["profilelinkmame"] = "";
        list.append(element);
    }
    Json::Value document(Json::objectValue);
    document["profilelist"] = list;
    // selected is written as given; LoadProfileList clamps a stored value that falls outside the
    // list.
    document["profileselect"] = selected;
    return document;
}

// document with the profile's name and id; anything but an object starts over as an empty one.
Json::Value named(Json::Value document, const std::string& name, const std::string& id) {
    // document is taken by value, so callers can move a loaded file in without a copy.
    if (!document.isObject())
        document = Json::Value(Json::objectValue);
    document["profilename"] = name;
    document["profileUUID"] = id;
    return document;
}

// The user's own equaliser curves of the headset survive a reset.
void keepOwnEqualiser(const Json::Value& current, Json::Value& reset) {
    const Json::Value& from = json::element(json::member(current, "Device"), 0);
    // A factory profile whose "Device" array has no object first cannot take the curves, so the
    // reset goes ahead without them.
    if (!json::element(json::member(reset, "Device"), 0).isObject())
        return;
    Json::Value& to = reset["Device"][Json::ArrayIndex{0}];
    for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
        const Json::Value& curves = json::member(from, key);
        // Only curves present in the current file are carried over; an absent key leaves the
        // factory value in place.
        if (!curves.isNull())
            to[key] = curves;
    }
}

bool existsOrDangles(const std::string& path) {
    // symlink_status does not follow links, so a dangling link still counts as taken. A status
    // error counts as absent.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

ProfileList::ProfileList(ProfileListOwner& owner, WallClock clock)
    : m_Owner(owner),
      m_Clock(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {}

std::string ProfileList::ListFilePath() const {
    return inFolder(m_Owner.UserDataFolder(), kListFileName);
}

std::string ProfileList::profileFile(const std::string& id) const {
    return inFolder(m_Owner.UserDataFolder(), id + kProfileExtension);
}

std::string ProfileList::GetProfileFilePath(int i) const {
    if (i < 0 || i >= GetProfileCount())
        return {};
    return profileFile(m_Profiles[static_cast<std::size_t>(i)].id);
}

std::string ProfileList::GetSelectedProfileId() const {
    // m_Selected is either -1 or a valid index, so the vector access needs no bounds check.
    return m_Selected < 0 ? std::string() : m_Profiles[static_cast<std::size_t>(m_Selected)].id;
}

std::vector<std::string> ProfileList::names() const {
    std::vector<std::string> result;
    for (const ProfileEntry& profile : m_Profiles)
        result.push_back(profile.name);
    return result;
}

std::string ProfileList::newProfileId(const std::vector<ProfileEntry>& profiles) const {
    // Two profiles made within one millisecond, or a file left by a clock set back, would share
    // an id; the next free millisecond is taken instead.
    for (auto when = m_Clock();; when += std::chrono::milliseconds(1)) {
        // Each clash moves the time forward one millisecond: with three ids already taken from
        // "now" on, the fourth try is returned.
        std::string id = MakeTimestampName(when);
        const bool listed = std::any_of(profiles.begin(), profiles.end(),
                                        [&](const ProfileEntry& p) { return p.id == id; });
        if (!listed && !existsOrDangles(profileFile(id)))
            return id;
    }
}

bool ProfileList::saveList(const std::vector<ProfileEntry>& profiles, int selected) const {
    if (m_ListUnreadable) {
        // Refusing here is what makes select, add, copy, import, rename and delete return
        // WriteFailed after an unreadable list.
        trace("profiles: " + ListFilePath() + " could not be read; it is not replaced");
        return false;
    }
    // SaveJsonDocument returns 0 on success.
    return SaveJsonDocument(ListFilePath(), listDocument(profiles, selected)) == 0;
}

std::vector<ProfileEntry> ProfileList::profilesFromFiles() const {
    std::vector<ProfileEntry> profiles;
    std::error_code error;
    // An error opening or advancing the directory ends the scan, keeping the profiles found so
    // far.
    for (fs::directory_iterator it(m_Owner.UserDataFolder(), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path& path = it->path();
        const std::string id = path.stem().string();
        std::error_code typeError;
        if (path.extension() != kProfileExtension || !IsPlainProfileId(id) ||
            !it->is_regular_file(typeError))
            continue;
        // Other JSON files share the folder; a profile is an object with a "Device" array.
        const Json::Value document = LoadJsonDocument(path.string());
        if (!json::member(document, "Device").isArray())
            continue;
        // A file without a readable "profilename" is listed under its id as its name.
        profiles.push_back({json::stringAt(document, "profilename", id), id});
    }
    // Sorting by id makes the rebuilt list's order independent of the order the directory returns.
    std::sort(profiles.begin(), profiles.end(),
              [](const ProfileEntry& a, const ProfileEntry& b) { return a.id < b.id; });
    return profiles;
}

void ProfileList::tellOwner(ProfileChange change) {
    // Read after m_Selected is updated, so the owner gets the new active profile.
    const std::string id = GetSelectedProfileId();
    m_Owner.ActiveProfileChanged(id, profileFile(id), change);
}

ProfileOutcome ProfileList::LoadProfileList() {
    // Creating the folder first lets the profile files and the list be written into it during this
    // load.
    makeDirs(m_Owner.UserDataFolder());
    const std::string listPath = ListFilePath();
    JsonFileState state = JsonFileState::Missing;
    const Json::Value document = LoadJsonDocumentKeepingBad(listPath, &state);

    // A list that is there but cannot be read (permissions, I/O error) is not ours to replace:
    // rebuild it in memory only.
    std::error_code statError;
    // Missing while the path exists, or while its status cannot be read, means the file is there
    // but could not be opened.
    const bool inaccessible = state == JsonFileState::Missing &&
                              (std::filesystem::exists(listPath, statError) || statError);
    if (inaccessible)
        trace("profiles: cannot read " + listPath + "; it is left as it is");
    m_ListUnreadable = inaccessible;

    std::vector<ProfileEntry> profiles;
    bool repaired = false;
    // A list that parses but has the wrong shape is kept aside and then rebuilt. If it cannot be
    // kept aside it is also marked unreadable, so it is never overwritten.
    if (state == JsonFileState::Ok && !readList(document, profiles)) {
        profiles.clear();
        // A list that cannot be kept aside is never replaced.
        if (keepAside(listPath).empty())
            m_ListUnreadable = true;
        trace("profiles: " + listPath + " has the wrong shape; rebuilt from the profile files");
    } else if (state == JsonFileState::Unreadable) {
        trace("profiles: " + listPath + " does not parse; rebuilt from the profile files");
    }
    // This value is read before any rebuild; a rebuilt list throws it away and selects its first
    // profile.
    std::int64_t selected = json::intAt(document, "profileselect", 0);
    // An empty but well-formed list is rebuilt from the files as well.
    if (profiles.empty()) {
        // A list lost or damaged must not hide the profiles whose files are still there.
        profiles = profilesFromFiles();
        selected = 0;
        repaired = true;
    }
    if (profiles.empty()) {
        const std::string id = newProfileId(profiles);
        const std::string name = "profile1";
        // A missing factory profile still gives a file here, since named turns a non-object into
        // an object holding just the name and id.
        if (SaveJsonDocument(profileFile(id), named(LoadJsonDocument(m_Owner.DefaultProfileFile()),
                                                    name, id)) != 0) {
            // On failure the list stays empty with nothing selected, and the owner is not told.
            m_Profiles.clear();
            m_Selected = -1;
            return cannotWrite(profileFile(id));
        }
        profiles.push_back({name, id});
    }
    const std::int64_t clamped =
        std::clamp<std::int64_t>(selected, 0, static_cast<std::int64_t>(profiles.size()) - 1);
    // A missing or non-integer "profileselect" is also written back.
    if (!json::member(document, "profileselect").isIntegral() || clamped != selected)
        repaired = true;

    m_Profiles = std::move(profiles);
    m_Selected = static_cast<int>(clamped);
    ProfileOutcome out = done(m_Selected);
    // The list is written only when it was repaired. If that write fails, the repaired list is
    // still kept and the owner is still told; only the result changes to WriteFailed.
    if (repaired && !m_ListUnreadable && !saveList(m_Profiles, m_Selected)) {
        out = cannotWrite(listPath);
        out.index = m_Selected;
    }
    tellOwner(ProfileChange::Loaded);
    return out;
}

ProfileOutcome ProfileList::SelectProfile(int index) {
    if (index < 0 || index >= GetProfileCount())
        return fileFailure(ProfileResult::Refused, "no profile number " + std::to_string(index),
                           kMessageNoSuchProfile, std::to_string(index));
    // The list is saved before m_Selected changes, so a failed write leaves the old selection.
    if (!saveList(m_Profiles, index))
        return cannotWrite(ListFilePath());
    m_Selected = index;
    tellOwner(ProfileChange::Selected);
    return done(index);
}

ProfileOutcome ProfileList::appendProfile(const std::string& name, const std::string& id,
                                          Json::Value document) {
    const std::string file = profileFile(id);
    // The file comes first; if the list cannot be written, the file is removed below and nothing
    // is left half done.
    if (SaveJsonDocument(file, named(std::move(document), name, id)) != 0)
        return cannotWrite(file);
    // The work is done on a copy, so m_Profiles changes only once both writes have succeeded.
    std::vector<ProfileEntry> next = m_Profiles;
    next.push_back({name, id});
    // The selection stays on the active profile.
    if (!saveList(next, m_Selected)) {
        std::error_code error;
        fs::remove(file, error);
        return cannotWrite(ListFilePath());
    }
    m_Profiles = std::move(next);
    // The new profile is always the last entry, and the selection does not move to it.
    return done(GetProfileCount() - 1);
}

ProfileOutcome ProfileList::AddProfile() {
    if (m_Selected < 0)
        return outcome(ProfileResult::Unchanged, "the profile list is not loaded");
    // The limit counts every profile, including copies and imports, even though only this
    // operation checks it.
    if (m_Profiles.size() >= kMaxAddedProfiles)
        return outcome(ProfileResult::Unchanged,
                       "the list already holds " + std::to_string(kMaxAddedProfiles) + " profiles");
    // A missing factory profile gives an empty profile, which the device fills when it loads it.
    return appendProfile(MakeAddedProfileName(names()), newProfileId(m_Profiles),
                         LoadJsonDocument(m_Owner.DefaultProfileFile()));
}

ProfileOutcome ProfileList::CopyProfile() {
    if (m_Selected < 0)
        return outcome(ProfileResult::Unchanged, "no profile is selected");
    const ProfileEntry& source = m_Profiles[static_cast<std::size_t>(m_Selected)];
    const std::string file = profileFile(source.id);
    JsonFileState state = JsonFileState::Missing;
    Json::Value document = LoadJsonDocument(file, &state);
    // A missing file loads as the factory profile, and so will its copy; a damaged one is not
    // copied.
    if (state == JsonFileState::Unreadable || (state == JsonFileState::Ok && !document.isObject()))
        return cannotRead(file, "; nothing copied");
    return appendProfile(MakeCopiedProfileName(source.name, names()), newProfileId(m_Profiles),
                         std::move(document));
}

ProfileOutcome ProfileList::ImportProfile(const std::string& path) {
    if (m_Selected < 0)
        return outcome(ProfileResult::Unchanged, "the profile list is not loaded");
    std::error_code error;
    // A failed status check counts as not a regular file.
    if (!fs::is_regular_file(path, error))
        return cannotRead(path);
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        return cannotRead(path);
    // The size is checked before parsing: 1048576 bytes passes, 1048577 is refused.
    if (size > kMaxImportFileSize)
        return fileFailure(ProfileResult::Refused, path + " is larger than 1 MiB; not imported",
                           kMessageImportTooLarge, path);
    JsonFileState state = JsonFileState::Missing;
    Json::Value document = LoadJsonDocument(path, &state);
    // Missing here means the file vanished or could not be opened after the checks above passed.
    if (state == JsonFileState::Missing)
        return cannotRead(path);
    if (state == JsonFileState::Unreadable)
        return fileFailure(ProfileResult::Refused, path + " is not a JSON file; not imported",
                           kMessageImportNotJson, path);
    if (!json::member(document, "Device").isArray())
        return fileFailure(
            ProfileResult::Refused,
            path + " is not a profile: it needs a JSON object with a \"Device\" array",
            kMessageImportNotProfile, path);
    // Any non-null value will do, since named overwrites both keys anyway.
    if (json::member(document, "profilename").isNull() ||
        json::member(document, "profileUUID").isNull())
        return fileFailure(ProfileResult::Refused,
                           path + " is not a profile: it has no \"profilename\" or \"profileUUID\"",
                           kMessageImportNotProfile, path);
    // The file's own id is never used: a new one names the new file.
    return appendProfile(MakeImportedProfileName(ImportedFileBaseName(path), names()),
                         newProfileId(m_Profiles), std::move(document));
}

ProfileOutcome ProfileList::ExportProfile(const std::string& path) {
    if (m_Selected < 0)
        return outcome(ProfileResult::Unchanged, "no profile is selected");
    if (path.empty())
        return outcome(ProfileResult::Unchanged, "no file name given");
    const std::string file = GetProfileFilePath(m_Selected);
    JsonFileState state = JsonFileState::Missing;
    const Json::Value document = LoadJsonDocument(file, &state);
    // Unlike a copy, a missing file is refused, because there is nothing to export.
    if (state != JsonFileState::Ok || !document.isObject())
        return cannotRead(file, "; nothing exported");
    // path is written as given, replacing any file already there.
    if (SaveJsonDocument(path, document) != 0)
        return cannotWrite(path);
    return done(m_Selected);
}

ProfileOutcome ProfileList::RenameProfile(const std::string& name) {
    if (m_Selected < 0 || name.empty())
        return outcome(ProfileResult::Unchanged, "no profile is selected or no name given");
    // The blank test comes first: a blank name is refused as blank even when another profile's
    // name is blank too.
    if (IsBlankProfileName(name))
        return outcome(ProfileResult::BlankName, "the name is blank", kMessageNameBlank);
    if (ProfileNameTaken(names(), name, m_Selected))
        return outcome(ProfileResult::NameTaken, "another profile is named " + name,
                       kMessageNameTaken);

    const std::size_t s = static_cast<std::size_t>(m_Selected);
    const std::string file = profileFile(m_Profiles[s].id);
    JsonFileState state = JsonFileState::Missing;
    // before keeps the old content so the file can be restored if the list write fails.
    const Json::Value before = LoadJsonDocument(file, &state);
    // A missing or damaged file keeps its content; the device repairs it when it loads it.
    const bool renameFile = state == JsonFileState::Ok && before.isObject();
    if (renameFile) {
        Json::Value after = before;
        after["profilename"] = name;
        if (SaveJsonDocument(file, after) != 0)
            return cannotWrite(file);
    }
    std::vector<ProfileEntry> next = m_Profiles;
    next[s].name = name;
    if (!saveList(next, m_Selected)) {
        // If the restore also fails, the file and the list disagree on the name; that is only
        // traced.
        if (renameFile && SaveJsonDocument(file, before) != 0)
            trace("profiles: " + file + " keeps the name " + name + " that the list lacks");
        return cannotWrite(ListFilePath());
    }
    m_Profiles = std::move(next);
    return done(m_Selected);
}

ProfileOutcome ProfileList::DeleteProfile() {
    if (m_Selected < 0)
        return outcome(ProfileResult::Unchanged, "no profile is selected");
    if (m_Profiles.size() < 2)
        return outcome(ProfileResult::Unchanged, "the last profile cannot be deleted");
    const int removed = m_Selected;
    const std::string file = GetProfileFilePath(removed);
    std::vector<ProfileEntry> next = m_Profiles;
    next.erase(next.begin() + removed);
    // Deleting index 0 selects the profile that moves up to 0; deleting index 3 selects 2.
    const int neighbour = removed == 0 ? 0 : removed - 1;
    // The list goes first: a file left behind by a failed removal is harmless, a list naming a
    // removed file is not.
    if (!saveList(next, neighbour))
        return cannotWrite(ListFilePath());
    std::error_code error;
    // remove returns false without an error when the file is already gone, so only real failures
    // are traced.
    if (!fs::remove(file, error) && error)
        trace("profiles: cannot remove " + file + ": " + error.message());
    m_Profiles = std::move(next);
    m_Selected = neighbour;
    // The device leaves the deleted profile at once, so its next save cannot bring the file back.
    tellOwner(ProfileChange::Deleted);
    return done(neighbour);
}

ProfileOutcome ProfileList::ResetProfile() {
    if (m_Selected < 0)
        return outcome(ProfileResult::Unchanged, "no profile is selected");
    const std::string factoryFile = m_Owner.DefaultProfileFile();
    JsonFileState state = JsonFileState::Missing;
    Json::Value factory = LoadJsonDocument(factoryFile, &state);
    // Without a factory profile a reset would only wipe the user's settings.
    if (state != JsonFileState::Ok || !factory.isObject())
        return cannotRead(factoryFile, "; nothing reset");

    // The reset profile keeps its list entry, so the list file is not rewritten.
    const ProfileEntry& profile = m_Profiles[static_cast<std::size_t>(m_Selected)];
    const std::string file = profileFile(profile.id);
    Json::Value document = named(std::move(factory), profile.name, profile.id);
    JsonFileState current = JsonFileState::Missing;
    const Json::Value before = LoadJsonDocument(file, &current);
    // A file that does not parse is kept aside before the factory profile replaces it.
    if (current == JsonFileState::Unreadable && existsOrDangles(file) && keepAside(file).empty())
        return cannotWrite(file);
    // before is null when the file is missing or does not parse, so no curves are carried over in
    // that case.
    if (m_Owner.DeviceKind() == DEVICE_HEADSET)
        keepOwnEqualiser(before, document);
    if (SaveJsonDocument(file, document) != 0)
        return cannotWrite(file);
    // Told with Reset, the owner reloads the file that was just written.
    tellOwner(ProfileChange::Reset);
    return done(m_Selected);
}

}  // namespace qm
