// The soak's driver: the virtual keyboard on a bus with a fake clock, its device object set up as
// the device manager does, random operations on it with random faults, and the checks after each.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/languages.h"
#include "device/model/keyboard_device.h"
#include "emulator/virtual_bus.h"
#include "platform/clock.h"
#include "platform/dispatcher.h"
#include "soak_state.h"

namespace qm::soak {

enum class OpKind {
    Setting,
    Keys,
    Select,
    Add,
    Copy,
    Rename,
    Delete,
    Reset,
    Import,
    Replug,
    Language,
    Count
};
const char* opName(OpKind kind);

// What the running operation is, for the watchdog on another thread.
struct Progress {
    std::atomic<long> op{-1};
    std::atomic<int> kind{0};
    std::atomic<std::int64_t> startedNs{0};  // steady clock
};

struct Figures {
    long operations = 0;
    long faultsArmed = 0;
    long faultsInjected = 0;  // those that fired
    long failuresReported = 0;
    std::vector<std::string> lost;
    std::vector<std::string> checkFailures;
    double longestMs = 0;
    long longestOp = -1;
    OpKind longestKind = OpKind::Setting;
    std::array<long, static_cast<std::size_t>(OpKind::Count)> perKind{};
    std::array<long, static_cast<std::size_t>(OpKind::Count)> perKindDone{};
};

class Soak {
public:
    // root: an empty folder the soak owns.
    Soak(std::string root, std::uint32_t seed, bool verbose);
    ~Soak();
    Soak(const Soak&) = delete;
    Soak& operator=(const Soak&) = delete;

    // Attaches the keyboard and reads the starting state; false with a line in the figures.
    bool start();
    // Runs one random operation and checks what it left.
    void step(long index, Progress& progress);
    // The checks of the whole folder at the end.
    void finish();
    const Figures& figures() const { return m_Figures; }

private:
    // What an operation means to change when it succeeds.
    struct Intent {
        enum class List { None, Append, Rename, Remove, Select } list = List::None;
        std::string name;  // Rename
        int index = -1;    // Select: the index; Remove: the neighbour selected after
        enum class Content { Factory, Copy, Any } content = Content::Factory;  // Append
        std::vector<std::pair<std::size_t, int>> fields;  // of the active profile
        bool fieldsMayFail = false;   // the fields may stay as they were even on success
        bool reset = false;           // the active profile: factory
        bool deviceKeys = false;      // on success, the keyboard holds
        bool deviceSettings = false;  // the active profile's keys/settings
        bool language = false;
        int languageId = 0;
    };

    OpKind pick();
    // Each returns whether the operation reported success, and fills intent.
    bool doSetting(Intent& intent);
    bool doKeys(Intent& intent);
    bool doSelect(Intent& intent);
    bool doAppend(OpKind kind, Intent& intent);
    bool doRename(Intent& intent);
    bool doDelete(Intent& intent);
    bool doReset(Intent& intent);
    bool doReplug(Intent& intent);
    bool doLanguage(Intent& intent);
    bool attach();
    int wait(const WorkTicket& ticket);
    std::string mangledImport();

    void check(long index, OpKind kind, bool success, const Intent& intent,
               const FolderSnapshot& before, const DeviceSnapshot& deviceBefore);
    void lose(long index, OpKind kind, const std::string& what);
    std::optional<int> storedLanguageId() const;

    std::string m_Root;
    std::string m_DataFolder;
    std::string m_ProfileFolder;
    std::string m_SettingsFile;
    bool m_Verbose;
    std::mt19937 m_Random;
    FakeClock m_Clock;
    LoopDispatcher m_Loop{m_Clock};
    emu::VirtualBus m_Bus;
    std::unique_ptr<DeviceContext> m_Context;
    std::unique_ptr<CTessarinKeyboardDevice> m_Keyboard;
    std::unique_ptr<app::Languages> m_Languages;
    std::string m_Connection = "keyboard";

    FolderReader m_Reader;
    FolderSnapshot m_Folder;
    std::map<std::string, ProfileModel> m_Models;
    ProfileModel m_Factory;
    std::vector<int> m_Positions;
    std::vector<std::uint8_t> m_FactoryKeys;
    std::vector<int> m_LanguageIds;  // the ids settings.json may hold; empty: none yet
    Figures m_Figures;
};

}  // namespace qm::soak
