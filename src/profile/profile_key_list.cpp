// The key assignment section ("KeyList") of the active and the other profile entry.
#include <algorithm>
#include <functional>
#include <optional>

#include "platform/trace.h"
#include "profile/basic_profile_data.h"
#include "profile/json_access.h"

namespace qm {
namespace {

constexpr std::int64_t kMaxKeyCode = 0xFFFFFF;

// A key code as the profile stores it: an integer of at most three bytes. Anything else (a
// string, a fraction, a number out of range, nothing) cannot be read.
std::optional<std::int64_t> readCode(const Json::Value& element, const char* key) {
    const Json::Value& value = json::member(element, key);
    if (!value.isInt64() || value.asInt64() < 0 || value.asInt64() > kMaxKeyCode)
        return std::nullopt;
    return value.asInt64();
}

// One record per element in order (at most one per layout position); the position is the
// element's index. An entry that cannot be read is the factory entry of its position: read as
// zero it would disable the key, and the next key table written would carry that to the
// keyboard. A "KeyList" that is missing or not an array is the factory list.
std::vector<KeyAssignmentRecord> readKeyList(const Json::Value& entry,
                                             const std::function<Json::Value()>& loadFactory,
                                             const std::string& path) {
    std::vector<KeyAssignmentRecord> records;
    Json::Value factory;
    bool factoryRead = false;
    const auto factoryList = [&]() -> const Json::Value& {
        if (!factoryRead) {
            factory = json::member(loadFactory(), "KeyList");
            factoryRead = true;
        }
        return factory;
    };
    const Json::Value& stored = json::member(entry, "KeyList");
    const Json::Value& list = stored.isArray() ? stored : factoryList();
    if (!list.isArray())
        return records;
    const Json::ArrayIndex count = std::min<Json::ArrayIndex>(list.size(), kLayoutPositions);
    records.reserve(count);
    int unreadable = 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const auto position = static_cast<std::uint16_t>(i);
        std::optional<std::int64_t> current = readCode(list[i], "Assignment");
        std::optional<std::int64_t> defaults = readCode(list[i], "DefaultAssignment");
        if (!current || !defaults) {
            ++unreadable;
            const Json::Value& factoryElement = json::element(factoryList(), i);
            const std::optional<std::int64_t> factoryDefault =
                readCode(factoryElement, "DefaultAssignment");
            if (!defaults)
                defaults = factoryDefault;
            if (!current)
                current = readCode(factoryElement, "Assignment");
            if (!current)
                current = factoryDefault;
        }
        records.push_back({unpackKeyCode(current.value_or(0), position),
                           unpackKeyCode(defaults.value_or(0), position)});
    }
    if (unreadable > 0 && stored.isArray())
        tracef("profile: %d key entries of %s cannot be read; the factory entries stand in",
               unreadable, path.c_str());
    else if (!stored.isArray() && !records.empty())
        trace("profile: " + path + " has no readable key list; the factory list stands in");
    return records;
}

// Only "Assignment" is written: the factory assignment comes from the default profile, and
// elements beyond the list stay as they are.
void writeKeyList(Json::Value& entry, const std::vector<KeyAssignmentRecord>& records) {
    if (records.empty())
        return;
    Json::Value& list = json::ensureArray(json::ensureObject(entry)["KeyList"]);
    const std::size_t count = std::min(records.size(), kLayoutPositions);
    for (std::size_t i = 0; i < count; ++i) {
        Json::Value& element = json::ensureObject(list[static_cast<Json::ArrayIndex>(i)]);
        element["Assignment"] = Json::Value(static_cast<int>(packKeyCode(records[i].current)));
    }
}

}  // namespace

std::vector<KeyAssignmentRecord> CBasicProfiledata::ReadKeyList() {
    m_KeyList = readKeyList(
        m_ActiveEntry, [this] { return factoryEntry(); }, m_ProfilePath);
    return m_KeyList;
}

void CBasicProfiledata::WriteKeyList(const std::vector<KeyAssignmentRecord>& list) {
    m_KeyList = list;
    writeKeyList(m_ActiveEntry, list);
}

std::vector<KeyAssignmentRecord> CBasicProfiledata::ReadOtherKeyList() {
    m_OtherKeyList = readKeyList(
        m_OtherEntry, [this] { return factoryEntry(); }, "the other profile");
    return m_OtherKeyList;
}

void CBasicProfiledata::WriteOtherKeyList(const std::vector<KeyAssignmentRecord>& list) {
    m_OtherKeyList = list;
    writeKeyList(m_OtherEntry, list);
}

}  // namespace qm
