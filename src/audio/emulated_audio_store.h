// The virtual headset's audio chip: every property held in memory and kept in a JSON file, so that
// a later process reads back what an earlier one set. Refuses what the chip would refuse (an
// unknown property, a level outside 0.0-1.0, an effect outside 0-3, a band outside -20..20), and
// fails on demand: a property that fails, or a store that is gone. The faults can also be armed
// in the file ("faults": {"failing": [names], "gone": true}) for another process to meet.
//
// Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "audio/audio_backend.h"

namespace qm::audio {

class EmulatedAudioStore final : public AudioBackend {
public:
    // path: the file the properties are kept in; empty keeps them for this run only. A file that
    // cannot be parsed is kept aside and the store starts afresh.
    explicit EmulatedAudioStore(std::string path = {});

    // The default file of the virtual headset: $XDG_STATE_HOME/Quillmark/virtual/headset-audio.json
    static std::string defaultPath();

    std::string name() const override { return "emulated"; }
    std::string unavailableReason() const override;
    int init() override;
    void createDeviceList() override {}
    int deviceCount(Flow flow, std::int32_t& count) override;
    int deviceById(Flow flow, std::int32_t index, AudioEndpointRecord& record) override;
    int propertyControl(const AudioEndpointRecord& endpoint, std::string_view property,
                        PropertyBuffer& value, std::span<const std::int32_t> parameter,
                        bool set) override;

    // What the chip holds, for tests and tools: the value, none when never set.
    using Value = std::variant<std::int32_t, float>;
    std::optional<Value> value(const std::string& property) const;
    // Sets a value as the chip itself would (no write counted).
    void setValue(const std::string& property, Value value);
    // Faults on demand.
    void setFailing(const std::string& property, bool failing);
    void setGone(bool gone);
    // Successful writes so far, and the last property written.
    int writes() const;
    std::string lastWritten() const;

    static constexpr AudioEndpointRecord kRenderRecord{1, 1, 0, 1};
    static constexpr AudioEndpointRecord kCaptureRecord{2, 2, 0, 1};

private:
    void load();
    bool save() const;  // under m_Lock
    std::optional<std::string> readLocked(std::string_view property,
                                          std::span<const std::int32_t> parameter) const;
    bool writeLocked(std::string_view property, const PropertyBuffer& value);

    const std::string m_Path;
    mutable std::mutex m_Lock;
    std::map<std::string, Value, std::less<>> m_Values;
    std::set<std::string, std::less<>> m_Failing;
    bool m_Gone = false;
    int m_Writes = 0;
    std::string m_LastWritten;
};

}  // namespace qm::audio
