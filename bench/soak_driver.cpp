/*
 * Drives a long run of random configuration operations against the emulated keyboard and checks
 * each one afterwards. start() must succeed before any step(): it builds the device over the
 * virtual bus, parses the factory profile into m_Factory, reads the firmware's key positions and
 * factory key memory, attaches and seeds one ProfileModel per listed profile. Each step() picks an
 * operation, may arm a bus fault and a write fault, records what the operation means to change in
 * an Intent, runs it to completion on m_Loop, then hands the before and after snapshots to
 * check(). check() compares the profile list, each profile's fields, the keyboard's memory and
 * settings.json with what the Intent allows, records findings in m_Figures, and narrows or widens
 * the models for later steps. finish() runs whatever is still due and checks the folder one last
 * time.
 */
#include "soak_driver.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "device/model/key_position_table.h"
#include "device/transport/usb_transport.h"
#include "platform/atomic_file.h"
#include "platform/data_paths.h"
#include "protocol/supported_interfaces.h"

namespace qm::soak {
namespace {

namespace fs = std::filesystem;
using emu::FaultKind;

// doAppend deletes instead of appending once the list holds this many profiles, so the profile
// list does not grow through a long run.
constexpr std::size_t kMostProfiles = 8;

// Indexed by OpKind; the static_assert ties the array length to OpKind::Count.
const char* const kOpNames[] = {"setting", "keys",  "select", "add",    "copy",    "rename",
                                "delete",  "reset", "import", "replug", "language"};
static_assert(std::size(kOpNames) == static_cast<std::size_t>(OpKind::Count));

// How often each operation comes, out of the sum.
constexpr int kWeights[] = {24, 18, 10, 5, 4, 6, 5, 3, 10, 10, 5};
static_assert(std::size(kWeights) == static_cast<std::size_t>(OpKind::Count));

// Indexed by the FaultKind value that step() draws with % 6, so the order has to follow that enum.
const char* const kFaultNames[] = {"no answer", "wrong echo", "status FE",
                                   "status FF", "unplug",     "power off"};

// Rename targets: names that differ only in case, blank and empty names, a slash, spaces, escaped
// non-ASCII bytes, and names that may equal an existing one.
const char* const kNames[] = {"alpha",      "Alpha",        "beta", "profile1", "  ",           "",
                              "Game night", "\xc3\x84rger", "a/b",  "x y z",    "profile1 copy"};

// Packs a key code into one int so a key position compares like any other field value: type 2, b1
// 0x01, b2 0x04 gives 0x020104.
int codeValue(const PositionKeyCode& code) {
    return code.type << 16 | code.b1 << 8 | code.b2;
}

// Equal when both lists have the same entries in the same order by name and id; other members of
// an entry are not compared.
bool sameList(const std::vector<ProfileEntry>& a, const std::vector<ProfileEntry>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
               return x.name == y.name && x.id == y.id;
           });
}

// Text for a finding: "anything" for an open field, otherwise the accepted values joined, e.g.
// values {3, 5} give "3 or 5"; no values give an empty string.
std::string describe(const FieldModel& model) {
    if (model.any)
        return "anything";
    std::string text;
    for (int value : model.values)
        text += (text.empty() ? "" : " or ") + std::to_string(value);
    return text;
}

// Field indices list the checked settings first, then the key positions: with ten checked
// settings, field 12 is "key position 2".
std::string fieldName(std::size_t field) {
    if (field < checkedSettings().size())
        return std::string("setting ") + checkedSettings()[field].name;
    return "key position " + std::to_string(field - checkedSettings().size());
}

// A write failure of the profile folder or the settings file while it lives: every write, only
// the list, only profile files, or only the nth write.
class WriteFault {
public:
    // Both draws come from the soak's own generator, so arming a write fault shifts the random
    // sequence of the rest of the operation.
    WriteFault(std::mt19937& random, bool& fired) {
        const int variant = static_cast<int>(random() % 4);
        const int nth = 1 + static_cast<int>(random() % 3);
        // Shared so that every copy of the predicate counts the same writes; only the nth-write
        // variant uses it.
        auto count = std::make_shared<int>(0);
        m_Failure = std::make_unique<ScopedWriteFailure>(
            [variant, nth, count, &fired](const std::string& path) {
                bool fails = false;
                switch (variant) {
                    case 0:
                        fails = true;
                        break;
                    case 1:
                        fails = path.ends_with("ProfileList.ini");
                        break;
                    case 2:
                        fails = path.ends_with(".Json");
                        break;
                    default:
                        // nth lies in 1..3, so this variant fails exactly one write, and none if
                        // the operation writes fewer times.
                        fails = ++*count == nth;
                        break;
                }
                // Latches: once any write failed, fired stays true, and step() counts it as one
                // injected fault.
                fired = fired || fails;
                return fails;
            });
    }

private:
    // The failure lasts exactly as long as this member; step() resets the WriteFault right after
    // the operation, so check()'s reads and the next operation's writes are not affected.
    std::unique_ptr<ScopedWriteFailure> m_Failure;
};

}  // namespace

const char* opName(OpKind kind) {
    return kOpNames[static_cast<std::size_t>(kind)];
}

// Each path is built from the one before it, which works because members initialise in declaration
// order. The bus answers with no delay and runs on the soak's fake clock.
Soak::Soak(std::string root, std::uint32_t seed, bool verbose)
    : m_Root(std::move(root)),
      m_DataFolder(m_Root + "/data/"),
      m_ProfileFolder(m_DataFolder + "keyboard/"),
      m_SettingsFile(m_Root + "/config/settings.json"),
      m_Verbose(verbose),
      m_Random(seed),
      m_Bus(emu::VirtualBus::Options{
          {}, {std::chrono::microseconds(0), std::chrono::microseconds(0)}, &m_Clock}),
      m_Reader(m_ProfileFolder) {
    // settings.json lives under config, and mangledImport() writes its files under import; neither
    // folder is made elsewhere.
    fs::create_directories(m_Root + "/config");
    fs::create_directories(m_Root + "/import");
}

// Detaches the keyboard while the bus and loop members it works through still exist.
Soak::~Soak() {
    if (m_Keyboard)
        m_Keyboard->Detach();
}

// The keyboard's asynchronous work only advances while m_Loop runs, so each call that returns a
// WorkTicket is followed by wait() to get its result.
int Soak::wait(const WorkTicket& ticket) {
    m_Loop.runUntil([&] { return ticket.done(); });
    return ticket.result();
}

// On each of the three failures a check failure is recorded and false returned; main then runs no
// steps and the run fails.
bool Soak::start() {
    m_Context = std::make_unique<DeviceContext>(
        DeviceContext{m_Bus, m_Loop, m_Clock, defaultDataFolder(), m_DataFolder});
    m_Keyboard = std::make_unique<CTessarinKeyboardDevice>(*m_Context);
    m_Keyboard->SetKeyCount(170);
    m_Keyboard->SetLedCount(170);
    m_Keyboard->SetDeviceName("keyboard");
    m_Keyboard->BindSlot(g_SupportedInterfaces[0]);
    m_Keyboard->SetLightConfigName("velto_light");
    m_Keyboard->InitPage();
    m_Languages = std::make_unique<app::Languages>(defaultDataFolder() + "Language.config",
                                                   shippedDataFolder() + "lang/", m_SettingsFile);

    std::string factoryText;
    std::optional<ProfileContent> factory;
    // If the file cannot be read, factory stays empty and the start fails below.
    if (readFile(m_Keyboard->DefaultSettingsFile(), factoryText))
        factory = FolderReader::parseProfile(factoryText);
    if (!factory) {
        m_Figures.checkFailures.push_back("the factory profile cannot be read");
        return false;
    }
    m_Factory = modelOf(*factory);
    emu::Peripheral& firmware = *m_Bus.firmware("keyboard");
    m_Positions = devicePositions(firmware);
    m_FactoryKeys = firmware.factoryMemory()[emu::Area::KeyCodes];

    // The first attach goes over whatever connection m_Connection names initially; a failed plug
    // skips attach().
    if (!m_Bus.plug(m_Connection) || !attach()) {
        m_Figures.checkFailures.push_back("the keyboard cannot be attached at the start");
        return false;
    }
    m_Folder = m_Reader.read();
    for (const auto& [id, content] : m_Folder.profiles)
        m_Models[id] = modelOf(content);
    // Without parsable files and at least one profile there is nothing for later checks to compare
    // against.
    if (!m_Folder.unparsable.empty() || m_Folder.profiles.empty()) {
        m_Figures.checkFailures.push_back("the profile folder is not usable at the start");
        return false;
    }
    return true;
}

// Opens the command interface in the mode that matches the connection. Through the receiver the
// keyboard must also answer online, which a power-off fault prevents; the result is then
// OnAttached's alone.
bool Soak::attach() {
    const bool receiver = m_Connection == "keyboard-receiver";
    if (m_Keyboard->Transport().OpenCommandInterface(emu::VirtualBus::commandPath(m_Connection),
                                                     receiver ? kModeReceiver : kModeCable) != 0)
        return false;
    if (receiver) {
        bool online = false;
        wait(m_Keyboard->QueryOnline([&](bool answer) { online = answer; }));
        if (!online)
            return false;
    }
    return wait(m_Keyboard->OnAttached()) == kResultOk;
}

// An unplugged or unpowered connection always leads to a re-plug, since no other operation could
// reach the keyboard. The weights sum to 100, so a draw of 30 skips Setting (30 - 24 = 6) and
// lands on Keys.
OpKind Soak::pick() {
    if (!m_Bus.isPlugged(m_Connection) || !m_Bus.isPowered(m_Connection))
        return OpKind::Replug;
    int total = 0;
    for (int weight : kWeights)
        total += weight;
    int at = static_cast<int>(m_Random() % static_cast<unsigned>(total));
    for (std::size_t k = 0; k < std::size(kWeights); ++k) {
        if (at < kWeights[k])
            return static_cast<OpKind>(k);
        at -= kWeights[k];
    }
    // Fallback after the walk; the draw stays below the sum, so the loop returns first.
    return OpKind::Setting;
}

// The order matters: faults are armed before the snapshots, the operation runs, due work drains,
// faults are disarmed, and only then is anything read back.
void Soak::step(long index, Progress& progress) {
    const OpKind kind = pick();
    progress.kind = static_cast<int>(kind);
    ++m_Figures.operations;
    ++m_Figures.perKind[static_cast<std::size_t>(kind)];

    // The faults of this operation: one on the bus now and then, a failing write now and then.
    int armed = 0;
    // Kept aside because a re-plug may switch m_Connection.
    const std::string armedOn = m_Connection;
    // About 35 in 100 operations arm a bus fault on a report chosen from 1 to 12; power-off only
    // has meaning behind the receiver, so on a cable it becomes a missing answer. If the bus
    // refuses the fault, armed stays 0.
    if (m_Random() % 100 < 35) {
        auto fault = static_cast<FaultKind>(m_Random() % 6);
        if (fault == FaultKind::PowerOff && m_Connection != "keyboard-receiver")
            fault = FaultKind::NoAnswer;
        const int nth = 1 + static_cast<int>(m_Random() % 12);
        if (m_Bus.injectFault(m_Connection, fault, nth)) {
            armed = 1;
            ++m_Figures.faultsArmed;
            if (m_Verbose)
                std::fprintf(stderr, "  fault: %s on report %d\n",
                             kFaultNames[static_cast<int>(fault)], nth);
        }
    }
    bool writeFired = false;
    std::unique_ptr<WriteFault> writeFault;
    // About 15 in 100 operations also get a write fault; it counts as armed even if it never
    // fires.
    if (m_Random() % 100 < 15) {
        writeFault = std::make_unique<WriteFault>(m_Random, writeFired);
        ++m_Figures.faultsArmed;
    }

    // The folder as the previous check left it, not a fresh read; the device snapshot feeds the
    // other-slot comparison in check().
    const FolderSnapshot before = m_Folder;
    const emu::Peripheral::Counters countersBefore = m_Bus.firmware("keyboard")->counters();
    const DeviceSnapshot deviceBefore = readDevice(*m_Bus.firmware("keyboard"));
    Intent intent;
    const auto started = std::chrono::steady_clock::now();
    // The start time is stored before the index, so once the watchdog sees an index of 0 or more,
    // the time it reads already belongs to this operation.
    progress.startedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
    progress.op = index;
    bool success = false;
    switch (kind) {
        case OpKind::Setting:
            success = doSetting(intent);
            break;
        case OpKind::Keys:
            success = doKeys(intent);
            break;
        case OpKind::Select:
            success = doSelect(intent);
            break;
        case OpKind::Add:
        case OpKind::Copy:
        case OpKind::Import:
            success = doAppend(kind, intent);
            break;
        case OpKind::Rename:
            success = doRename(intent);
            break;
        case OpKind::Delete:
            success = doDelete(intent);
            break;
        case OpKind::Reset:
            success = doReset(intent);
            break;
        case OpKind::Replug:
            success = doReplug(intent);
            break;
        case OpKind::Language:
            success = doLanguage(intent);
            break;
        case OpKind::Count:
            break;
    }
    // Runs work the operation left due on the loop before the folder is read, so deferred writes
    // are part of what is checked.
    m_Loop.runDue();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // From here the watchdog no longer times anything; time spent in check() does not count toward
    // the operation's bound.
    progress.op = -1;
    // Ends the write fault before the checks read and before the next operation writes.
    writeFault.reset();
    if (ms > m_Figures.longestMs) {
        m_Figures.longestMs = ms;
        m_Figures.longestOp = index;
        m_Figures.longestKind = kind;
    }
    // Disarmed where it was armed: a re-plug may have moved to the other connection.
    const int unfired = m_Bus.disarmFaults(armedOn);
    // Only faults that fired count: one armed bus fault still pending plus a fired write fault
    // adds 0 + 1 = 1.
    m_Figures.faultsInjected += (armed - unfired) + (writeFired ? 1 : 0);
    // Without a fault on the bus, every begin the keyboard got was followed by an end, and every
    // write came between the two.
    const emu::Peripheral::Counters counters = m_Bus.firmware("keyboard")->counters();
    // Checked only when no bus fault fired and the keyboard saw requests; a fault mid-session can
    // leave a session open on purpose. configOpen is the state now, not a change since before.
    if (armed == unfired && counters.requests != countersBefore.requests) {
        if (counters.configOpen)
            lose(index, kind, "a configuration session was left open on the keyboard");
        if (counters.writesOutsideConfig != countersBefore.writesOutsideConfig)
            lose(index, kind, "the keyboard got writes outside a configuration session");
    }
    if (!success)
        ++m_Figures.failuresReported;
    else
        ++m_Figures.perKindDone[static_cast<std::size_t>(kind)];
    if (m_Verbose)
        std::fprintf(stderr, "op %ld %s: %s\n", index, opName(kind), success ? "done" : "failed");
    check(index, kind, success, intent, before, deviceBefore);
}

// The value lies in min..max, but about one in ten draws falls just outside it (min - 1 or max +
// 1) so the keyboard has to refuse it. With min 0 and max 4, a refused value is -1 or 5.
bool Soak::doSetting(Intent& intent) {
    const std::vector<CheckedSetting>& settings = checkedSettings();
    const std::size_t s = m_Random() % settings.size();
    const CheckedSetting& setting = settings[s];
    int value = setting.min +
                static_cast<int>(m_Random() % static_cast<unsigned>(setting.max - setting.min + 1));
    if (m_Random() % 10 == 0)
        value = m_Random() % 2 == 0 ? setting.min - 1 : setting.max + 1;  // refused
    const std::optional<KeyboardSetting> which = keyboardSettingByName(setting.name);
    if (!which)
        return false;
    const int result = wait(m_Keyboard->SetSetting(*which, value));
    // Only an in-range value may reach the profile, so a refused one adds no field to the Intent
    // and the profile must keep its old value. deviceSettings is set only for settings that have a
    // byte in the keyboard's block.
    if (value >= setting.min && value <= setting.max) {
        intent.fields.push_back({settingField(s), value});
        intent.deviceSettings = setting.byte >= 0;
    }
    return result == kResultOk;
}

// Makes one to six changes at random positions: a keyboard code with b2 in 4..0x65, a consumer
// code with b2 in 0..3, a disabled key, or some position's default from the layout table.
bool Soak::doKeys(Intent& intent) {
    const int changes = 1 + static_cast<int>(m_Random() % 6);
    for (int i = 0; i < changes; ++i) {
        const int position = static_cast<int>(m_Random() % kLayoutPositions);
        PositionKeyCode code;
        switch (m_Random() % 4) {
            case 0:
                code = {keys::KeyType::Keyboard, static_cast<std::uint8_t>(m_Random() % 256),
                        static_cast<std::uint8_t>(4 + m_Random() % 0x62)};
                break;
            case 1:
                code = {keys::KeyType::Consumer, static_cast<std::uint8_t>(m_Random() % 256),
                        static_cast<std::uint8_t>(m_Random() % 4)};
                break;
            case 2:
                code = {keys::KeyType::Disabled, 0, 0};
                break;
            default:
                code = keyPositionTable()[m_Random() % kLayoutPositions];
                break;
        }
        // Only changes the device accepts locally enter the Intent; a refused one must leave the
        // field as it was.
        if (m_Keyboard->SetKeyAssignment(position, code) == kResultOk)
            intent.fields.push_back(
                {keyField(static_cast<std::size_t>(position)), codeValue(code)});
    }
    // Done only when both the profile save and the key table write succeeded; the keyboard is
    // checked even when every change was refused.
    const KeyTableSave save = m_Keyboard->SaveKeyAssignments();
    const int result = wait(save.keyTable);
    intent.deviceKeys = true;
    return save.profileSaved && result == kResultOk;
}

bool Soak::doSelect(Intent& intent) {
    ProfileList& list = m_Keyboard->Profiles();
    // The index is drawn from 0 to the count inclusive, so with three profiles 3 (one past the
    // last) is among the choices.
    const int index =
        static_cast<int>(m_Random() % static_cast<unsigned>(list.GetProfileCount() + 1));
    const ProfileOutcome outcome = list.SelectProfile(index);
    intent.list = Intent::List::Select;
    intent.index = index;
    intent.deviceKeys = intent.deviceSettings = true;
    // Selecting writes the chosen profile to the keyboard, so success also waits on that write.
    return outcome.ok() && wait(m_Keyboard->LastProfileWrite()) == kResultOk;
}

// Builds an import file from the active profile's file, either left as it is, truncated,
// bit-flipped, or (in three of the six cases) with one member swapped for a value of the wrong
// type. It is written under one of five base names, so a later import may overwrite an earlier
// file, and the path is returned. If the profile file cannot be read, the text stays empty.
std::string Soak::mangledImport() {
    static const char* const kBases[] = {"Imported", "game", "x", "profile1", "My keys"};
    const std::string path = m_Root + "/import/" + kBases[m_Random() % std::size(kBases)] + ".Json";
    std::string text;
    readFile(m_Keyboard->ProfileData().GetProfilePath(), text);
    switch (m_Random() % 6) {
        case 0:  // as it is
            break;
        case 1:  // truncated
            // Keeps 0 to all of the bytes.
            text.resize(m_Random() % (text.size() + 1));
            break;
        case 2: {  // bits flipped
            const int flips = 1 + static_cast<int>(m_Random() % 4);
            for (int i = 0; i < flips && !text.empty(); ++i)
                text[m_Random() % text.size()] ^= static_cast<char>(1 << (m_Random() % 8));
            break;
        }
        default: {  // a member of the wrong type
            Json::Value document;
            Json::CharReaderBuilder builder;
            std::string errors;
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            // Text that is not a JSON object is written as it is.
            if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors) ||
                !document.isObject())
                break;
            const Json::Value wrong[] = {Json::Value("text"),
                                         Json::Value(Json::arrayValue),
                                         Json::Value(Json::objectValue),
                                         Json::Value(),
                                         Json::Value(2.5),
                                         Json::Value(-7),
                                         Json::Value(static_cast<Json::Int64>(1) << 40)};
            const Json::Value& value = wrong[m_Random() % std::size(wrong)];
            // Non-const operator[] of jsoncpp inserts a null Device member when there is none, so
            // even a target whose guard fails can change the document.
            Json::Value& device = document["Device"];
            // Nine targets, from the whole Device member down to one key's assignment; the guards
            // keep each write on a container of the right kind.
            switch (m_Random() % 9) {
                case 0:
                    document["Device"] = value;
                    break;
                case 1:
                    if (device.isArray())
                        device[0] = value;
                    break;
                case 2:
                    if (device.isArray() && device[0].isObject())
                        device[0]["LightInfo"] = value;
                    break;
                case 3:
                    if (device.isArray() && device[0].isObject())
                        device[0]["KeyList"] = value;
                    break;
                case 4:
                    if (device.isArray() && device[0].isObject() && device[0]["KeyList"].isArray())
                        device[0]["KeyList"][static_cast<Json::ArrayIndex>(m_Random() % 170)] =
                            value;
                    break;
                case 5:
                    if (device.isArray() && device[0].isObject() && device[0]["KeyList"].isArray())
                        device[0]["KeyList"][static_cast<Json::ArrayIndex>(m_Random() % 170)]
                              ["Assignment"] = value;
                    break;
                case 6:
                    if (device.isArray() && device[0].isObject() &&
                        device[0]["LightInfo"].isObject())
                        device[0]["LightInfo"]["Light"] = value;
                    break;
                case 7:
                    if (device.isArray() && device[0].isObject())
                        device[0]["SystemStages"] = value;
                    break;
                default:
                    document["profilename"] = value;
                    break;
            }
            Json::StreamWriterBuilder writer;
            // Re-serialised with the writer's defaults, so layout and member order may differ from
            // the source even when the chosen change did nothing.
            text = Json::writeString(writer, document);
            break;
        }
    }
    writeFileAtomic(path, text);
    return path;
}

// At the cap this becomes a delete, and doDelete fills the Intent. Added profiles must hold
// factory content and copies the active profile's, while an import may hold anything the parser
// accepted.
bool Soak::doAppend(OpKind kind, Intent& intent) {
    ProfileList& list = m_Keyboard->Profiles();
    if (static_cast<std::size_t>(list.GetProfileCount()) >= kMostProfiles)
        return doDelete(intent);
    intent.list = Intent::List::Append;
    ProfileOutcome outcome;
    if (kind == OpKind::Add) {
        intent.content = Intent::Content::Factory;
        outcome = list.AddProfile();
    } else if (kind == OpKind::Copy) {
        intent.content = Intent::Content::Copy;
        outcome = list.CopyProfile();
    } else {
        intent.content = Intent::Content::Any;
        outcome = list.ImportProfile(mangledImport());
    }
    // Appending writes only the folder, so no device write is awaited.
    return outcome.ok();
}

bool Soak::doRename(Intent& intent) {
    const std::string name = kNames[m_Random() % std::size(kNames)];
    intent.list = Intent::List::Rename;
    intent.name = name;
    // check() applies the new name to the entry that was selected before the operation.
    return m_Keyboard->Profiles().RenameProfile(name).ok();
}

// After a delete the previous profile is selected, or the first when the first was deleted:
// selected 2 gives 1, and selected 0 stays 0. The newly active profile is written to the keyboard.
bool Soak::doDelete(Intent& intent) {
    ProfileList& list = m_Keyboard->Profiles();
    const int selected = list.GetSelectedIndex();
    intent.list = Intent::List::Remove;
    intent.index = selected == 0 ? 0 : selected - 1;
    intent.deviceKeys = intent.deviceSettings = true;
    const ProfileOutcome outcome = list.DeleteProfile();
    return outcome.ok() && wait(m_Keyboard->LastProfileWrite()) == kResultOk;
}

// A reset rewrites both the key table and the settings of the active profile on the keyboard.
bool Soak::doReset(Intent& intent) {
    intent.reset = true;
    intent.deviceKeys = intent.deviceSettings = true;
    const ProfileOutcome outcome = m_Keyboard->Profiles().ResetProfile();
    return outcome.ok() && wait(m_Keyboard->LastProfileWrite()) == kResultOk;
}

// Powering the receiver back on undoes a power-off fault. One re-plug in three switches between
// cable and receiver, and one in four moves the keyboard to another on-board slot, so the attach
// must read back a block the folder does not know yet.
bool Soak::doReplug(Intent& intent) {
    m_Keyboard->Detach();
    m_Bus.unplug(m_Connection);
    m_Bus.setPower("keyboard-receiver", true);
    if (m_Random() % 3 == 0)
        m_Connection = m_Connection == "keyboard" ? "keyboard-receiver" : "keyboard";
    m_Bus.plug(m_Connection);
    // Now and then the keyboard comes back on another on-board profile slot.
    emu::Peripheral& firmware = *m_Bus.firmware("keyboard");
    if (m_Random() % 4 == 0)
        firmware.setActiveProfile(static_cast<std::uint8_t>(m_Random() % firmware.profileCount()));
    // What the attach reads back into the profile: the block as the keyboard holds it.
    const DeviceSnapshot device = readDevice(firmware);
    const std::vector<CheckedSetting>& settings = checkedSettings();
    // Each setting marked for read-back is expected to take the decoded byte the keyboard now
    // holds.
    for (std::size_t s = 0; s < settings.size(); ++s) {
        if (settings[s].readBack)
            intent.fields.push_back(
                {settingField(s),
                 decodeSetting(settings[s],
                               device.block[static_cast<std::size_t>(settings[s].byte)])});
    }
    // The attach's result is the layout read's: the settings read-back and its save may fail
    // and leave the profile as it was.
    intent.fieldsMayFail = true;
    return attach();
}

bool Soak::doLanguage(Intent& intent) {
    const std::vector<app::LanguageEntry>& languages = m_Languages->list();
    if (languages.empty())
        return false;
    const std::size_t index = m_Random() % languages.size();
    intent.language = true;
    intent.languageId = languages[index].id;
    // As quillmark-cli stores a choice: the app's menu shows a language even when its choice
    // could not be stored, so only the store tells whether the choice was kept.
    return m_Languages->WriteLanguageId(intent.languageId) == 0;
}

// Empty when the file is missing, does not parse, is not an object, or holds no integer
// Language_ID.
std::optional<int> Soak::storedLanguageId() const {
    std::string text;
    if (!readFile(m_SettingsFile, text))
        return std::nullopt;
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors) ||
        !document.isObject() || !document["Language_ID"].isInt())
        return std::nullopt;
    return document["Language_ID"].asInt();
}

// Each such line is a lost or wrong result, and any of them makes main return 1.
void Soak::lose(long index, OpKind kind, const std::string& what) {
    m_Figures.lost.push_back("op " + std::to_string(index) + " (" + opName(kind) + "): " + what);
}

// Replug is left out of the other-slot comparison because it may switch the active slot itself.
// Only an unparsable file counts as a failed check rather than a lost result.
void Soak::check(long index, OpKind kind, bool success, const Intent& intent,
                 const FolderSnapshot& before, const DeviceSnapshot& deviceBefore) {
    const FolderSnapshot after = m_Reader.read();
    const DeviceSnapshot deviceAfter = readDevice(*m_Bus.firmware("keyboard"));
    if (kind != OpKind::Replug) {
        const std::vector<std::string> lines = otherSlotChanges(deviceBefore, deviceAfter);
        // At most three lines per kind of finding, to keep the output short.
        for (std::size_t i = 0; i < lines.size() && i < 3; ++i)
            lose(index, kind, lines[i]);
    }
    for (const std::string& line : after.unparsable)
        m_Figures.checkFailures.push_back("op " + std::to_string(index) + " (" + opName(kind) +
                                          "): " + line);

    // The list: as it was or as the operation makes it (only the latter when it reported done).
    std::vector<ProfileEntry> intended = before.list;
    int intendedSelected = before.selected;
    // The id of the profile that was active before the operation, empty when the old selection lay
    // outside the list; the field models below apply to it.
    const std::string activeId =
        before.selected >= 0 && static_cast<std::size_t>(before.selected) < before.list.size()
            ? before.list[static_cast<std::size_t>(before.selected)].id
            : std::string();
    bool listAsIntended = false;
    switch (intent.list) {
        case Intent::List::None:
            listAsIntended = sameList(after.list, intended) && after.selected == intendedSelected;
            break;
        // The old list must be an unchanged prefix, the single new entry needs an id no old entry
        // had, and the selection must stay put.
        case Intent::List::Append: {
            listAsIntended =
                after.list.size() == before.list.size() + 1 &&
                std::equal(before.list.begin(), before.list.end(), after.list.begin(),
                           [](auto& x, auto& y) { return x.name == y.name && x.id == y.id; }) &&
                after.selected == before.selected &&
                std::none_of(before.list.begin(), before.list.end(),
                             [&](auto& e) { return e.id == after.list.back().id; });
            break;
        }
        case Intent::List::Rename:
            if (intendedSelected >= 0)
                intended[static_cast<std::size_t>(intendedSelected)].name = intent.name;
            listAsIntended = sameList(after.list, intended) && after.selected == intendedSelected;
            break;
        case Intent::List::Remove:
            // The last remaining profile is not removed. With [a, b, c] and 2 selected, the
            // intended list is [a, b] with 1 selected.
            if (intendedSelected >= 0 && intended.size() > 1) {
                intended.erase(intended.begin() + intendedSelected);
                intendedSelected = intent.index;
            }
            listAsIntended = sameList(after.list, intended) && after.selected == intendedSelected;
            break;
        case Intent::List::Select:
            intendedSelected = intent.index;
            listAsIntended = sameList(after.list, intended) && after.selected == intendedSelected;
            break;
    }
    const bool listAsBefore =
        sameList(after.list, before.list) && after.selected == before.selected;
    // A reported success must match the intended list; a failure may match either the intended
    // list or the old one.
    if (success ? !listAsIntended : !(listAsIntended || listAsBefore)) {
        lose(index, kind,
             success ? "reported done, but the profile list is not as it makes it"
                     : "the profile list is neither as it was nor as the operation makes it");
    }

    // The models of each profile after the operation.
    if (!activeId.empty() && m_Models.count(activeId) != 0) {
        ProfileModel& active = m_Models[activeId];
        // A change that cannot be relied on is recorded with add rather than set, because the
        // profile may hold either the old value or the new one.
        for (const auto& [field, value] : intent.fields) {
            if (success && !intent.fieldsMayFail)
                active[field].set(value);
            else
                active[field].add(value);
        }
        if (intent.reset) {
            for (std::size_t f = 0; f < active.size(); ++f) {
                // A successful reset, or a factory field that accepts anything, replaces the model
                // outright; a failed reset only adds the factory values as acceptable.
                if (success || m_Factory[f].any) {
                    active[f] = m_Factory[f];
                } else {
                    for (int value : m_Factory[f].values)
                        active[f].add(value);
                }
            }
        }
    }
    std::set<std::string> listed;
    for (const ProfileEntry& entry : after.list) {
        listed.insert(entry.id);
        if (m_Models.count(entry.id) != 0)
            continue;
        // A new id outside an append is reported once, then modelled as anything so it is not
        // reported again.
        if (intent.list != Intent::List::Append) {
            lose(index, kind, "an unexpected profile " + entry.id + " appeared");
            m_Models[entry.id] = anyModel();
            continue;
        }
        switch (intent.content) {
            case Intent::Content::Factory:
                m_Models[entry.id] = m_Factory;
                break;
            case Intent::Content::Copy:
                // Copies the active profile's model as already updated above.
                m_Models[entry.id] =
                    m_Models.count(activeId) != 0 ? m_Models[activeId] : anyModel();
                break;
            case Intent::Content::Any:
                m_Models[entry.id] = anyModel();
                break;
        }
    }
    // Models of profiles no longer listed are dropped, so a deleted id that comes back later is
    // treated as new.
    for (auto it = m_Models.begin(); it != m_Models.end();)
        it = listed.count(it->first) == 0 ? m_Models.erase(it) : std::next(it);

    // Each profile holds what it may hold.
    for (const auto& [id, content] : after.profiles) {
        const ProfileModel& model = m_Models[id];
        int shown = 0;
        for (std::size_t f = 0; f < model.size(); ++f) {
            if (model[f].accepts(content.fields[f]))
                continue;
            // At most three mismatched fields are reported per profile.
            if (shown++ < 3) {
                lose(index, kind,
                     "profile " + id + " " + fieldName(f) + " holds " +
                         (content.fields[f] ? std::to_string(*content.fields[f]) : "nothing") +
                         ", expected " + describe(model[f]));
            }
        }
    }

    // What the keyboard holds after an operation that reported writing it.
    if (success && (intent.deviceKeys || intent.deviceSettings) && after.selected >= 0 &&
        static_cast<std::size_t>(after.selected) < after.list.size()) {
        const auto active =
            after.profiles.find(after.list[static_cast<std::size_t>(after.selected)].id);
        if (active != after.profiles.end()) {
            const std::vector<std::string> lines =
                deviceMismatches(deviceAfter, active->second, m_Positions, m_FactoryKeys,
                                 intent.deviceKeys, intent.deviceSettings);
            for (std::size_t i = 0; i < lines.size() && i < 3; ++i)
                lose(index, kind, "reported done, but " + lines[i]);
        }
    }

    // settings.json: parses and holds the old or the new choice.
    if (intent.language) {
        const std::optional<int> stored = storedLanguageId();
        const bool exists = fs::exists(m_SettingsFile);
        if (exists && !stored)
            m_Figures.checkFailures.push_back("op " + std::to_string(index) +
                                              " (language): settings.json does not parse");
        const bool isNew = stored && *stored == intent.languageId;
        // Before any language has been stored, old means no file. After that, old is any id tried
        // since the last success, because a failed store may have left any of them in place.
        const bool isOld = m_LanguageIds.empty()
                               ? !exists
                               : stored && std::find(m_LanguageIds.begin(), m_LanguageIds.end(),
                                                     *stored) != m_LanguageIds.end();
        if (success ? !isNew : !(isNew || isOld))
            lose(index, kind,
                 success ? "reported done, but settings.json holds another language"
                         : "settings.json holds neither the old nor the new language");
        // A success narrows the accepted ids to this one; a failure adds the attempted id once.
        if (success)
            m_LanguageIds = {intent.languageId};
        else if (std::find(m_LanguageIds.begin(), m_LanguageIds.end(), intent.languageId) ==
                 m_LanguageIds.end())
            m_LanguageIds.push_back(intent.languageId);
    }
    // Becomes the before-snapshot of the next step.
    m_Folder = after;
}

// Final checks after all work left due on the loop has run: every file parses, the selection lies
// inside the list, and settings.json, if present, parses.
void Soak::finish() {
    m_Loop.runDue();
    const FolderSnapshot folder = m_Reader.read();
    for (const std::string& line : folder.unparsable)
        m_Figures.checkFailures.push_back("at the end: " + line);
    if (folder.selected < 0 || static_cast<std::size_t>(folder.selected) >= folder.list.size())
        m_Figures.checkFailures.push_back("at the end: the selection is outside the list");
    if (fs::exists(m_SettingsFile) && !storedLanguageId())
        m_Figures.checkFailures.push_back("at the end: settings.json does not parse");
}

}  // namespace qm::soak
