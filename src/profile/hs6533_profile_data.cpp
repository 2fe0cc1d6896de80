/*
 * Moves the headset's audio settings and equaliser curves between the held device entry and plain
 * values. System settings are named keys of one "SystemSetStages" object, matched by position to
 * kSystemSetKeys. Preset curves are elements of "EQHzValueInfo" chosen by EqType. Own curves and
 * their names are parallel elements of "CustomEQHzValueInfo" and "CustomEQNameInfo", matched by
 * index. Each curve is an array of band objects whose "value" member holds one band. Reading a
 * missing curve writes a flat one into the entry, so a read can change what the next save stores.
 */
#include "profile/hs6533_profile_data.h"

#include <algorithm>

#include "platform/trace.h"
#include "profile/json_access.h"

namespace qm {
namespace {

// Entry i names the JSON key of SystemSetStages position i, in SystemSetIndex order. Renaming one
// would read and write a different key in existing files.
constexpr const char* kSystemSetKeys[SystemSetIndex::Count] = {
    "MagicEnable", "MagicType",  "EqType",           "CustomEqSeletIndex",
    "MicInSelect", "MicInValue", "MicMoniterSelect", "MicMoniterValue"};

constexpr const char* kPresetCurves = "EQHzValueInfo";
constexpr const char* kCustomCurves = "CustomEQHzValueInfo";
constexpr const char* kCustomNames = "CustomEQNameInfo";

// EqType 13 selects the own curve rather than a preset. Presets occupy EqType 1-12.
constexpr int kOwnCurveType = 13;
constexpr int kLastPreset = 12;

// The "EQHzValueInfo" element of EqType e; -1 for the own curve.
int presetElement(int eqType) {
    if (eqType == kOwnCurveType)
        return -1;
    // Any other type falls back to element 1: EqType 0 or 20 reads element 1, while EqType 7 reads
    // element 7.
    return eqType >= 1 && eqType <= kLastPreset ? eqType : 1;
}

bool validCustomCurve(int n) {
    return n >= 0 && n < kMaxCustomEqCurves;
}

// Creates the section, the curve element and each band object as needed, and sets only "value", so
// other members of the band objects stay. At most kEqBandCount values are written. Shorter input
// leaves the later bands as they were: four values update bands 0-3 only.
void writeCurve(Json::Value& entry, const char* section, int index,
                const std::vector<int>& values) {
    Json::Value& curves = json::ensureArray(json::ensureObject(entry)[section]);
    Json::Value& curve = json::ensureArray(curves[static_cast<Json::ArrayIndex>(index)]);
    const std::size_t bands = std::min(values.size(), kEqBandCount);
    for (std::size_t b = 0; b < bands; ++b)
        json::ensureObject(curve[static_cast<Json::ArrayIndex>(b)])["value"] = values[b];
}

std::vector<int> readCurve(Json::Value& entry, const char* section, int index) {
    std::vector<int> values(kEqBandCount, 0);
    const Json::Value& curve =
        json::element(json::member(entry, section), static_cast<Json::ArrayIndex>(index));
    // Writing the zero curve back means the returned values and the held entry agree.
    if (!curve.isArray()) {
        // A missing curve is created flat so that the next save holds it.
        writeCurve(entry, section, index, values);
        return values;
    }
    for (Json::ArrayIndex b = 0; b < kEqBandCount; ++b)
        values[b] = static_cast<int>(json::intAt(json::element(curve, b), "value"));
    return values;
}

// An index past the end, or a section that is not an array, is ignored, so RemoveCustomEq still
// reports true.
void removeElement(Json::Value& entry, const char* section, int index) {
    const Json::Value& list = json::member(entry, section);
    if (!list.isArray() || static_cast<Json::ArrayIndex>(index) >= list.size())
        return;
    Json::Value removed;
    // removeIndex shifts the later elements down by one.
    entry[section].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
}

}  // namespace

SystemSetStages CHs6533Profiledata::ReadSystemSetStages() {
    // Zero-initialised, so a missing or non-object section yields all zeros.
    SystemSetStages values{};
    const Json::Value& section = json::member(activeEntry(), "SystemSetStages");
    if (section.isObject()) {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int32_t>(json::intAt(section, kSystemSetKeys[i]));
    }
    m_SystemSetStages = values;
    return values;
}

void CHs6533Profiledata::WriteSystemSetStages(const SystemSetStages& values) {
    m_SystemSetStages = values;
    // Only the listed keys are assigned. Any other keys already in the section are kept.
    Json::Value& section = json::ensureObject(json::ensureObject(activeEntry())["SystemSetStages"]);
    for (std::size_t i = 0; i < values.size(); ++i)
        section[kSystemSetKeys[i]] = values[i];
}

std::vector<int> CHs6533Profiledata::ReadPresetEq(int eqType) {
    const int p = presetElement(eqType);
    // The own curve has no preset element, so it gives an empty list rather than a default curve.
    if (p < 0)
        return {};
    return readCurve(activeEntry(), kPresetCurves, p);
}

bool CHs6533Profiledata::WritePresetEq(int eqType, const std::vector<int>& values) {
    const int p = presetElement(eqType);
    if (p < 0)
        return false;
    writeCurve(activeEntry(), kPresetCurves, p, values);
    return true;
}

std::vector<int> CHs6533Profiledata::ReadCustomEq(int n) {
    // An invalid n returns ten zeros without touching the entry, unlike a missing valid curve,
    // which is created.
    if (!validCustomCurve(n)) {
        tracef("headset profile: own curve %d does not exist", n);
        return std::vector<int>(kEqBandCount, 0);
    }
    return readCurve(activeEntry(), kCustomCurves, n);
}

bool CHs6533Profiledata::WriteCustomEq(int n, const std::vector<int>& values) {
    if (!validCustomCurve(n)) {
        tracef("headset profile: own curve %d refused", n);
        return false;
    }
    writeCurve(activeEntry(), kCustomCurves, n, values);
    return true;
}

bool CHs6533Profiledata::RemoveCustomEq(int n) {
    if (!validCustomCurve(n))
        return false;
    // Removing from both lists keeps curves and names paired: removing n = 2 moves curve 3 and
    // name 3 to position 2 together.
    removeElement(activeEntry(), kCustomCurves, n);
    removeElement(activeEntry(), kCustomNames, n);
    return true;
}

std::vector<std::string> CHs6533Profiledata::ReadCustomEqNames() {
    std::vector<std::string> names;
    const Json::Value& list = json::member(activeEntry(), kCustomNames);
    if (list.isArray()) {
        // Names beyond kMaxCustomEqCurves in the file are not returned.
        const auto count = std::min<Json::ArrayIndex>(
            list.size(), static_cast<Json::ArrayIndex>(kMaxCustomEqCurves));
        for (Json::ArrayIndex i = 0; i < count; ++i)
            names.push_back(json::stringAt(list[i], "Name"));
    }
    return names;
}

void CHs6533Profiledata::WriteCustomEqNames(const std::vector<std::string>& names) {
    const std::size_t count = std::min(names.size(), static_cast<std::size_t>(kMaxCustomEqCurves));
    if (count < names.size())
        tracef("headset profile: %zu own curve names past the last own curve not written",
               names.size() - count);
    // Names go into their elements in place: a profile from elsewhere may hold more curves (and
    // names) than are shown, and each must stay paired with its curve.
    Json::Value& list = json::ensureArray(json::ensureObject(activeEntry())[kCustomNames]);
    for (std::size_t i = 0; i < count; ++i)
        json::ensureObject(list[static_cast<Json::ArrayIndex>(i)])["Name"] = names[i];
}

}  // namespace qm
