/*
 * Emulates the virtual headset's audio chip as a property store shared through a mutex. Every
 * backend call locks it, checks the fault flags, the endpoint and the property's side, and then
 * reads or writes m_Values. Values are a float or an int32 per name. A write is stored only if
 * save() succeeds, otherwise the old value is restored. load() fills the store from the JSON file
 * after the factory levels are set, and the test hooks can mark properties failing or the chip
 * gone.
 */
#include "audio/emulated_audio_store.h"

#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "audio/audio_properties.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace qm::audio {
namespace {

// The level range the chip reports, in dB, and its step.
constexpr double kMinDb = -40.0;
constexpr double kMaxDb = 0.0;
constexpr double kDbStep = 0.5;
constexpr int kLowestBand = -20;
// The equaliser band range, in steps, and the highest voice-changer effect number.
constexpr int kHighestBand = 20;
constexpr int kLastEffect = 3;
constexpr const char kFeatureAnswer[] = "131072,0,0,0,0,0,0";  // the voice changer state is kept
constexpr const char kRenderFeatureAnswer[] = "0,0,0,0,0,0,0";

// The chip's factory levels.
constexpr float kFactoryMicLevel = 0.8f;
constexpr float kFactoryMonitorLevel = 0.5f;

// The names the store accepts writes for; the volume limit names and GetSupportFeature can only be
// read.
bool knownProperty(std::string_view name) {
    using namespace prop;
    for (std::string_view each :
         {kVolume, kVolumeScalar, kMute, kMonitorVolume, kMonitorVolumeScalar, kMonitorMute,
          kMagicEnable, kMagicSelection, kMicEcho, kNoiseProcessing, kEqEnable, kRoomEnable,
          kRoomEnvironment, kRoomSize, kSurround})
        if (name == each)
            return true;
    return eqSliderBand(name) >= 0;
}

// Properties stored as 0 or 1 only.
bool isSwitch(std::string_view name) {
    using namespace prop;
    return name == kMute || name == kMonitorMute || name == kMagicEnable || name == kMicEcho ||
           name == kNoiseProcessing || name == kEqEnable || name == kRoomEnable;
}

// The shortest text that reads back as the same float: 0.53f is "0.53".
std::string floatText(float value) {
    char text[32];
    // Tries 6 to 9 significant digits and keeps the first that reads back as the same float. Nine
    // digits always round-trip a float, so the loop ends with a usable text.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

void answer(PropertyBuffer& buffer, const std::string& text) {
    buffer.fill(0);
    // At most 1023 bytes are copied into the zeroed buffer, so the answer keeps a terminating NUL.
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
}

// Linear over the chip's range: 0.8 gives -40 + 40 * 0.8 = -8 dB.
double dbOf(float scalar) {
    return kMinDb + (kMaxDb - kMinDb) * static_cast<double>(scalar);
}

}  // namespace

EmulatedAudioStore::EmulatedAudioStore(std::string path) : m_Path(std::move(path)) {
    m_Values[std::string(prop::kVolumeScalar)] = kFactoryMicLevel;
    m_Values[std::string(prop::kMute)] = 0;
    m_Values[std::string(prop::kMonitorVolumeScalar)] = kFactoryMonitorLevel;
    m_Values[std::string(prop::kMonitorMute)] = 1;
    // Factory levels are set first, so a missing file or one without these keys leaves them in
    // place.
    load();
}

std::string EmulatedAudioStore::defaultPath() {
    const std::string home = stateHome();
    // Without a state home the path is empty, and the store then lives in memory only: load and
    // save do nothing.
    return home.empty() ? std::string() : home + "/Quillmark/virtual/headset-audio.json";
}

std::string EmulatedAudioStore::unavailableReason() const {
    std::lock_guard lock(m_Lock);
    return m_Gone ? "the virtual headset's audio chip is gone" : std::string();
}

int EmulatedAudioStore::init() {
    std::lock_guard lock(m_Lock);
    return m_Gone ? kAudioFailed : kAudioOk;
}

int EmulatedAudioStore::deviceCount(Flow, std::int32_t& count) {
    std::lock_guard lock(m_Lock);
    count = m_Gone ? 0 : 1;
    return m_Gone ? kAudioFailed : kAudioOk;
}

int EmulatedAudioStore::deviceById(Flow flow, std::int32_t index, AudioEndpointRecord& record) {
    std::lock_guard lock(m_Lock);
    if (m_Gone || index != 0)
        return kAudioFailed;
    record = flow == Flow::Render ? kRenderRecord : kCaptureRecord;
    return kAudioOk;
}

int EmulatedAudioStore::propertyControl(const AudioEndpointRecord& endpoint,
                                        std::string_view property, PropertyBuffer& value,
                                        std::span<const std::int32_t> parameter, bool set) {
    std::lock_guard lock(m_Lock);
    // Both fault hooks make a call fail before the endpoint is looked at.
    if (m_Gone || m_Failing.contains(property))
        return kAudioFailed;
    // Only the two fixed records are accepted; any other endpoint fails.
    const bool render = endpoint == kRenderRecord;
    if (!render && endpoint != kCaptureRecord)
        return kAudioFailed;
    // The feature answer is read-only and differs per endpoint.
    if (property == prop::kSupportFeature) {
        if (set)
            return kAudioFailed;
        answer(value, render ? kRenderFeatureAnswer : kFeatureAnswer);
        return kAudioOk;
    }
    // Each property lives on its own endpoint.
    if (render != isRenderProperty(property))
        return kAudioFailed;
    if (set)
        return writeLocked(property, value) ? kAudioOk : kAudioFailed;
    // The parameter words are not used in reading, so a channel parameter gives the same answer as
    // none.
    const std::optional<std::string> text = readLocked(property, parameter);
    if (!text)
        return kAudioFailed;
    answer(value, *text);
    return kAudioOk;
}

std::optional<std::string> EmulatedAudioStore::readLocked(
    std::string_view property, std::span<const std::int32_t> parameter) const {
    (void)parameter;
    using namespace prop;
    char text[32];
    // The limits are fixed texts with one decimal: "0.0", "-40.0" and "0.5".
    if (property == kMaxVol || property == kMonitorMaxVol) {
        std::snprintf(text, sizeof text, "%.1f", kMaxDb);
        return text;
    }
    if (property == kMinVol || property == kMonitorMinVol) {
        std::snprintf(text, sizeof text, "%.1f", kMinDb);
        return text;
    }
    if (property == kVolStep || property == kMonitorVolStep) {
        std::snprintf(text, sizeof text, "%.1f", kDbStep);
        return text;
    }
    // A dB level is not stored but derived from the scalar level on each read, with two decimals:
    // a scalar of 0.8 answers "-8.00". It fails if the scalar is missing or was stored as an
    // integer.
    if (property == kVolume || property == kMonitorVolume) {
        const auto found =
            m_Values.find(property == kVolume ? kVolumeScalar : kMonitorVolumeScalar);
        if (found == m_Values.end() || !std::holds_alternative<float>(found->second))
            return std::nullopt;
        std::snprintf(text, sizeof text, "%.2f", dbOf(std::get<float>(found->second)));
        return text;
    }
    // A property never written or loaded, such as an equaliser band, has no entry and the read
    // fails.
    const auto found = m_Values.find(property);
    if (found == m_Values.end())
        return std::nullopt;
    if (const float* f = std::get_if<float>(&found->second))
        return floatText(*f);
    return std::to_string(std::get<std::int32_t>(found->second));
}

bool EmulatedAudioStore::writeLocked(std::string_view property, const PropertyBuffer& value) {
    if (!knownProperty(property))
        return false;
    using namespace prop;
    // The first four bytes are read both ways; the property's type decides which reading is used.
    std::int32_t whole = 0;
    float level = 0;
    std::memcpy(&whole, value.data(), sizeof whole);
    std::memcpy(&level, value.data(), sizeof level);
    Value stored;
    std::string key(property);
    if (isFloatProperty(property)) {
        if (!std::isfinite(level) || level < 0.0f || level > 1.0f)
            return false;
        stored = level;
    } else if (property == kVolume || property == kMonitorVolume) {
        // A level in dB moves the scalar level.
        if (whole < kMinDb || whole > kMaxDb)
            return false;
        // A dB write is stored as the scalar under the scalar's key: -10 gives (-10 + 40) / 40 =
        // 0.75. A dB value therefore reads back only to within float rounding of the scalar.
        stored = static_cast<float>((whole - kMinDb) / (kMaxDb - kMinDb));
        key = std::string(property == kVolume ? kVolumeScalar : kMonitorVolumeScalar);
    } else if (isSwitch(property)) {
        if (whole != 0 && whole != 1)
            return false;
        stored = whole;
    } else if (property == kMagicSelection) {
        if (whole < 0 || whole > kLastEffect)
            return false;
        stored = whole;
    } else if (eqSliderBand(property) >= 0) {
        if (whole < kLowestBand || whole > kHighestBand)
            return false;
        stored = whole;
    } else {
        // The room environment, room size, surround and microphone echo values are kept without a
        // range check.
        stored = whole;
    }
    // The old value, or the absence of one, is kept so that a failed save can undo the change.
    const auto previous = m_Values.find(key);
    const std::optional<Value> before =
        previous == m_Values.end() ? std::nullopt : std::optional<Value>(previous->second);
    m_Values[key] = stored;
    if (!save()) {
        // The chip keeps nothing it could not keep.
        if (before)
            m_Values[key] = *before;
        else
            m_Values.erase(key);
        return false;
    }
    // The counter and lastWritten record the name as called, so a dB write is logged under its dB
    // name although the scalar key changed.
    ++m_Writes;
    m_LastWritten = std::string(property);
    return true;
}

std::optional<EmulatedAudioStore::Value> EmulatedAudioStore::value(
    const std::string& property) const {
    std::lock_guard lock(m_Lock);
    const auto found = m_Values.find(property);
    if (found == m_Values.end())
        return std::nullopt;
    return found->second;
}

// The test hook stores the value without a type or range check and ignores whether the save
// succeeded.
void EmulatedAudioStore::setValue(const std::string& property, Value value) {
    std::lock_guard lock(m_Lock);
    m_Values[property] = value;
    save();
}

// The fault flags change only in memory; they reach the file with the next save.
void EmulatedAudioStore::setFailing(const std::string& property, bool failing) {
    std::lock_guard lock(m_Lock);
    if (failing)
        m_Failing.insert(property);
    else
        m_Failing.erase(property);
}

void EmulatedAudioStore::setGone(bool gone) {
    std::lock_guard lock(m_Lock);
    m_Gone = gone;
}

int EmulatedAudioStore::writes() const {
    std::lock_guard lock(m_Lock);
    return m_Writes;
}

std::string EmulatedAudioStore::lastWritten() const {
    std::lock_guard lock(m_Lock);
    return m_LastWritten;
}

void EmulatedAudioStore::load() {
    if (m_Path.empty())
        return;
    std::string text;
    // An unreadable or missing file keeps the factory levels.
    if (!readFile(m_Path, text))
        return;
    Json::Value root;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
        !root.isObject()) {
        // A file that is not a JSON object is kept aside so it is not lost, and the store keeps
        // its factory levels.
        const std::string aside = keepAside(m_Path);
        tracef("audio: %s cannot be read (kept as %s); the store starts afresh", m_Path.c_str(),
               aside.c_str());
        return;
    }
    const Json::Value& properties = root["properties"];
    if (properties.isObject()) {
        for (const std::string& name : properties.getMemberNames()) {
            const Json::Value& v = properties[name];
            if (!knownProperty(name))
                continue;
            // Unknown names are skipped; a scalar must be numeric and within 0 to 1, and any other
            // property must be an integer, else its entry is ignored.
            if (isFloatProperty(name) && v.isNumeric()) {
                const double level = v.asDouble();
                if (level >= 0.0 && level <= 1.0)
                    m_Values[name] = static_cast<float>(level);
            } else if (!isFloatProperty(name) && v.isInt()) {
                m_Values[name] = static_cast<std::int32_t>(v.asInt());
            }
        }
    }
    // The faults block restores the gone flag and the failing names, so a fault set before a
    // restart persists.
    const Json::Value& faults = root["faults"];
    if (faults.isObject()) {
        if (faults["gone"].isBool())
            m_Gone = faults["gone"].asBool();
        const Json::Value& failing = faults["failing"];
        if (failing.isArray())
            for (const Json::Value& name : failing)
                if (name.isString())
                    m_Failing.insert(name.asString());
    }
}

bool EmulatedAudioStore::save() const {
    // With no path there is nothing to write, and the call counts as a success so writes still
    // take effect in memory.
    if (m_Path.empty())
        return true;
    Json::Value root(Json::objectValue);
    Json::Value& properties = root["properties"] = Json::Value(Json::objectValue);
    for (const auto& [name, value] : m_Values) {
        // A float is written as its shortest round-trip text, read back as a double, so the file
        // shows 0.53 rather than 0.529999971.
        if (const float* f = std::get_if<float>(&value))
            properties[name] = std::strtod(floatText(*f).c_str(), nullptr);
        else
            properties[name] = std::get<std::int32_t>(value);
    }
    // The faults block is written only while some fault is set, so clearing all faults removes it
    // on the next save.
    if (m_Gone || !m_Failing.empty()) {
        Json::Value& faults = root["faults"] = Json::Value(Json::objectValue);
        faults["gone"] = m_Gone;
        Json::Value& failing = faults["failing"] = Json::Value(Json::arrayValue);
        for (const std::string& name : m_Failing)
            failing.append(name);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["precision"] = 9;
    // The parent directory is created first, because writing the file would fail if it did not
    // exist.
    const std::size_t slash = m_Path.rfind('/');
    if (slash != std::string::npos)
        makeDirs(m_Path.substr(0, slash));
    return writeFileAtomic(m_Path, Json::writeString(builder, root) + "\n");
}

}  // namespace qm::audio
