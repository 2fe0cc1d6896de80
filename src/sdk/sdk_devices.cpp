/*
 * Presents the open devices to the SDK server as controllers with modes, zones, LEDs and colours,
 * and turns client requests back into device calls. Publish rebuilds the controllers and a
 * parallel list of entries, so a controller index is a position in m_Entries, and each publish
 * yields a generation. Client callbacks run later on the dispatcher, where entryFor refuses
 * requests older than the last device-list change. An entry holds the streaming client, the
 * settings to restore and the last frame; release ends custom mode.
 */
#include "sdk/sdk_devices.h"

#include <algorithm>
#include <cstdio>

#include "app/light_controls.h"
#include "device/model/keyboard_device.h"
#include "device/model/light_mode_lists.h"
#include "keys/key_caption.h"
#include "lighting/keyboard_layout_tables.h"
#include "platform/trace.h"
#include "protocol/light_frame.h"

namespace qm::sdk {
namespace {

// Brightness and speed levels of the lighting settings.
constexpr std::uint32_t kHighestLevel = 4;
// The keyboard's host-streamed mode: the colours come from the host, frame by frame.
constexpr int kKeyboardStreamedMode = 30;
constexpr const char* kDirect = "Direct";

// The SDK type of a device, its display name and its index into the mode list file.
struct Kind {
    std::int32_t type;
    const char* name;
    int typeIndex;  // in "default_light.json"
};

// Any kind group other than keyboard, mouse and mousepad is reported as a headset.
Kind kindOf(const CTessarinUSBDevice& device) {
    switch (kindGroup(device.Kind())) {
        case KindGroup::Keyboard:
            return {kTypeKeyboard, "Keyboard", 0};
        case KindGroup::Mouse:
            return {kTypeMouse, "Mouse", 1};
        case KindGroup::MousePad:
            return {kTypeMousemat, "Mousepad", 2};
        default:
            return {kTypeHeadset, "Headset", 3};
    }
}

// Reads the mode list file from the device's data folder on every call, chosen by the kind's
// index.
std::vector<LightModeEntry> modeEntries(const CTessarinUSBDevice& device) {
    return loadLightModeLists(device.DefaultDataFolder() + "default_light.json", "",
                              kindOf(device).typeIndex)
        .modes;
}

// Folds each channel's alpha in through weightedColour, since the SDK colour carries no alpha.
Rgb weighted(const LedColour& colour) {
    return {weightedColour(colour.red, colour.alpha), weightedColour(colour.green, colour.alpha),
            weightedColour(colour.blue, colour.alpha)};
}

// What a mode offers: the keyboard's from its lighting page's table, the others' alike for
// every mode but "Off".
std::uint32_t modeFlags(const CTessarinUSBDevice& device, int index, const std::string& name) {
    if (kindOf(device).type == kTypeKeyboard) {
        const app::LightControlRow& row = app::keyboardLightControls(index);
        std::uint32_t flags = 0;
        // Only the Enabled state offers speed; any other Shown value leaves the flag out.
        if (row.speed == app::Shown::Enabled)
            flags |= kModeHasSpeed;
        if (row.brightness)
            flags |= kModeHasBrightness;
        if (row.direction)
            flags |= kModeHasDirectionLR;
        if (row.colour)
            flags |= kModeHasModeColours;
        if (row.sevenColour)
            flags |= kModeHasRandomColour;
        return flags | kModeAutomaticSave;
    }
    if (name == "Off")
        return kModeAutomaticSave;
    return kModeHasSpeed | kModeHasBrightness | kModeHasDirectionLR | kModeHasModeColours |
           kModeHasRandomColour | kModeAutomaticSave;
}

// The current values are the device's settings, which a switch to the mode keeps.
Mode describeMode(const CTessarinUSBDevice& device, int index, const LightModeEntry& entry,
                  const light::LightSettings& now) {
    Mode mode;
    mode.name = entry.LightName;
    mode.value = entry.value;
    mode.flags = modeFlags(device, index, entry.LightName);
    if ((mode.flags & kModeHasSpeed) != 0)
        mode.speedMax = kHighestLevel;
    if ((mode.flags & kModeHasBrightness) != 0)
        mode.brightnessMax = kHighestLevel;
    if ((mode.flags & kModeHasModeColours) != 0) {
        // Exactly one mode colour: the device's current colour.
        mode.coloursMin = mode.coloursMax = 1;
        mode.colours = {{now.colour.red, now.colour.green, now.colour.blue}};
    }
    // Current values are clamped, so a stored speed of 7 shows as 4, and are 0 without the
    // control.
    mode.speed = (mode.flags & kModeHasSpeed) != 0 ? std::min<std::uint32_t>(now.speed, 4) : 0;
    mode.brightness =
        (mode.flags & kModeHasBrightness) != 0 ? std::min<std::uint32_t>(now.level, 4) : 0;
    mode.direction = (mode.flags & kModeHasDirectionLR) != 0 && now.direction != 0 ? 1 : 0;
    // Random wins when the device is colourful; a mode with neither flag keeps the default colour
    // mode.
    if ((mode.flags & kModeHasRandomColour) != 0 && now.colourful != 0)
        mode.colourMode = kColourRandom;
    else if ((mode.flags & kModeHasModeColours) != 0)
        mode.colourMode = kColourModeSpecific;
    return mode;
}

// The value is the keyboard's streamed mode; describeDevice overwrites it when Direct is appended
// past the listed modes.
Mode directMode() {
    Mode mode;
    mode.name = kDirect;
    mode.value = kKeyboardStreamedMode;
    mode.flags = kModeHasPerLedColour;
    mode.colourMode = kColourPerLed;
    return mode;
}

// The keyboard: one matrix zone of its keys, LED i the keyboard's LED i.
void describeKeyboard(CTessarinKeyboardDevice& keyboard, const keys::TranslateFn& translate,
                      Controller& c) {
    // A negative key count becomes 0 and one above kLightFrameLeds is cut to it.
    const std::size_t keys = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(keyboard.DeviceKeyCount(), 0)), kLightFrameLeds);
    const PositionMap& leds = keyboard.LedPositionMap();
    Zone zone;
    zone.name = "Keyboard";
    zone.type = kZoneMatrix;
    zone.ledsMin = zone.ledsMax = zone.ledsCount = static_cast<std::uint32_t>(keys);
    zone.matrixHeight = light::kb::kRows;
    zone.matrixWidth = light::kb::kColumns;
    const auto& matrix = light::kb::keyMatrix();
    // The layout matrix is indexed column first, but zone.matrix is filled row by row; cells with
    // no position or an LED at or above the key count get kNoMatrixLed.
    for (std::size_t row = 0; row < light::kb::kRows; ++row)
        for (std::size_t column = 0; column < light::kb::kColumns; ++column) {
            const std::uint8_t position = matrix[column][row];
            const std::uint8_t led = position < leds.size() ? leds[position] : kNoPosition;
            zone.matrix.push_back(led < keys ? led : kNoMatrixLed);
        }
    c.zones = {zone};

    // Colours are read by layout position, then moved to the LED each position drives.
    std::vector<LedColour> model(kLayoutPositions);
    keyboard.Lighting().colours().copyTo(model);
    c.leds.resize(keys);
    c.colours.resize(keys);
    for (std::size_t i = 0; i < keys; ++i)
        c.leds[i] = {"Key " + std::to_string(i), static_cast<std::uint32_t>(i)};
    for (std::size_t position = 0; position < leds.size(); ++position) {
        const std::uint8_t led = leds[position];
        // Positions mapped to no LED or one past the count are skipped; LEDs no position drives
        // keep "Key i" and a default colour.
        if (led >= keys)
            continue;
        c.leds[led].name = keys::KeyCaption(keyPositionTable()[position], translate, {});
        if (position < model.size())
            c.colours[led] = weighted(model[position]);
    }
}

// One linear zone, an LED per model colour, numbered from 1: three colours give LED 1 to LED 3.
void describeLinear(CTessarinUSBDevice& device, const char* name, Controller& c) {
    const std::vector<LedColour> model = device.Lighting().colours().snapshot();
    Zone zone;
    zone.name = name;
    zone.type = kZoneLinear;
    zone.ledsMin = zone.ledsMax = zone.ledsCount = static_cast<std::uint32_t>(model.size());
    c.zones = {zone};
    for (std::size_t i = 0; i < model.size(); ++i) {
        c.leds.push_back({"LED " + std::to_string(i + 1), static_cast<std::uint32_t>(i)});
        c.colours.push_back(weighted(model[i]));
    }
}

// Up to eight bytes as two lowercase hex digits each: bytes 0x01 and 0xA0 give "info 01a0".
std::string infoText(const CTessarinUSBDevice& device) {
    // The information block's first bytes, as read on attach.
    std::string text;
    char hex[4];
    for (std::size_t i = 0; i < 8 && i < device.DeviceInfo().size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", device.DeviceInfo()[i]);
        text += hex;
    }
    return "info " + text;
}

}  // namespace

// The keyboard's Direct mode sits at its streamed mode number; other devices get the index just
// past their listed modes.
int directModeIndex(CTessarinUSBDevice& device) {
    if (kindOf(device).type == kTypeKeyboard)
        return kKeyboardStreamedMode;
    return static_cast<int>(modeEntries(device).size());
}

Controller describeDevice(CTessarinUSBDevice& device, const keys::TranslateFn& translate) {
    const Kind kind = kindOf(device);
    Controller c;
    c.type = kind.type;
    c.name = std::string("Quillmark ") + kind.name;
    c.vendor = "Quillmark";
    c.description = std::string("Quillmark ") + kind.name + " (" +
                    (device.Transport().IsReceiverMode() ? "receiver" : "cable") + ")";
    c.version = infoText(device);
    c.location = device.Slot().Path;
    const light::LightSettings now = device.Lighting().engine().settings();
    const std::vector<LightModeEntry> entries = modeEntries(device);
    const int direct = directModeIndex(device);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<int>(i) == direct)
            c.modes.push_back(directMode());
        else
            c.modes.push_back(describeMode(device, static_cast<int>(i), entries[i], now));
    }
    // Otherwise default modes pad the list up to the direct index and Direct is appended, so its
    // position equals its index: a mouse with 8 entries gets Direct as mode 8.
    if (direct >= static_cast<int>(c.modes.size())) {
        c.modes.resize(static_cast<std::size_t>(direct));
        c.modes.push_back(directMode());
        // No device code: the host streams on every mode. Clients send the value back unsigned.
        c.modes.back().value = direct;
    }
    // While an external controller holds the device, Direct is active; otherwise the device's mode
    // number serves as the index.
    c.activeMode = device.ExternalController() ? direct : now.mode;
    // Keyboards get a matrix zone with captioned keys; every other device a linear zone.
    if (auto* keyboard = dynamic_cast<CTessarinKeyboardDevice*>(&device))
        describeKeyboard(*keyboard, translate, c);
    else
        describeLinear(device, kind.name, c);
    return c;
}

// ---- SdkDevices ----

SdkDevices::SdkDevices(DeviceManager& manager, Dispatcher& dispatcher, SdkServer& server)
    : m_Manager(manager), m_Dispatcher(dispatcher), m_Server(server) {
    m_Languages.Start("C");
    m_Manager.AddObserver(this);
    Publish();
}

// Clearing the alive flag first makes every task still queued by later() skip; held devices then
// get their saved modes back.
SdkDevices::~SdkDevices() {
    *m_Alive = false;
    m_Manager.RemoveObserver(this);
    for (Entry& entry : m_Entries) {
        if (entry.client != 0)
            release(entry);
        entry.device->RemoveObserver(this);
    }
}

// Kinds are walked in a fixed order, so controllers and entries stay parallel.
void SdkDevices::Publish() {
    std::vector<Entry> entries;
    std::vector<Controller> controllers;
    for (const KindGroup group :
         {KindGroup::Keyboard, KindGroup::Mouse, KindGroup::MousePad, KindGroup::Headset})
        for (CTessarinUSBDevice* device : m_Manager.Devices(group)) {
            // Missing devices and closed transports are left out, so their controllers disappear.
            if (device == nullptr || !device->Transport().IsOpen())
                continue;
            Entry entry;
            entry.device = device;
            // An existing entry for the device replaces this one whole, keeping client, saved
            // settings, last frame and direct index.
            entry.directMode = directModeIndex(*device);
            // What the device shows for a client carries over.
            for (Entry& old : m_Entries)
                if (old.device == device)
                    entry = old;
            controllers.push_back(describeDevice(
                *device, [this](std::string_view key) { return m_Languages.TranslateKey(key); }));
            // While a client streams, the controller shows the client's last frame instead of the
            // device's colours.
            if (entry.client != 0 && !entry.colours.empty())
                controllers.back().colours = entry.colours;
            entries.push_back(std::move(entry));
        }
    // Only the same devices in the same order keep old controller indices valid.
    bool sameDevices = entries.size() == m_Entries.size();
    for (std::size_t i = 0; sameDevices && i < entries.size(); ++i)
        sameDevices = entries[i].device == m_Entries[i].device;
    // Every old device loses the observer and every current one gains it, so none is watched
    // twice.
    for (Entry& old : m_Entries)
        old.device->RemoveObserver(this);
    m_Entries = std::move(entries);
    for (Entry& entry : m_Entries)
        entry.device->AddObserver(this);
    // The list callback fires only when the count, a name or an LED count differs, not on mode or
    // colour changes.
    bool listChanged = controllers.size() != m_LastListed.size();
    for (std::size_t i = 0; !listChanged && i < controllers.size(); ++i)
        listChanged = controllers[i].name != m_LastListed[i].name ||
                      controllers[i].leds.size() != m_LastListed[i].leds.size();
    if (listChanged) {
        m_LastListed = controllers;
        if (m_ListChanged)
            m_ListChanged(m_LastListed);
    }
    // m_LayoutSince moves only when the devices changed, so entryFor refuses requests stamped
    // before that publish.
    m_Generation = m_Server.publish(std::move(controllers));
    if (!sameDevices)
        m_LayoutSince = m_Generation;
}

void SdkDevices::OnManagerChange(const ManagerChange& change) {
    switch (change.event) {
        case ManagerEvent::Attached:
        case ManagerEvent::Departed:
        case ManagerEvent::Switched:
        case ManagerEvent::EntryShown:
        case ManagerEvent::EntryHidden:
            Publish();
            break;
        default:
            break;
    }
}

void SdkDevices::OnDeviceChange(CTessarinUSBDevice& device, DeviceChange change) {
    // m_Releasing is set only inside release, so a change raised by this object's own release is
    // not taken as the device page taking control back.
    if (change == DeviceChange::ExternalControl && !m_Releasing && !device.ExternalController()) {
        // Taken back on the device's page: the mode the client replaced comes back.
        for (Entry& entry : m_Entries)
            if (entry.device == &device && entry.client != 0)
                release(entry);
        Publish();
        return;
    }
    if (change == DeviceChange::LayoutRead || change == DeviceChange::ProfileLoaded ||
        change == DeviceChange::SettingsRead || change == DeviceChange::Detached)
        Publish();
}

// The task keeps only a weak reference to the alive flag and runs only if it still exists and is
// true.
void SdkDevices::later(std::function<void()> task) {
    std::weak_ptr<bool> alive = m_Alive;
    m_Dispatcher.post([alive, task = std::move(task)] {
        if (const auto token = alive.lock(); token && *token)
            task();
    });
}

SdkDevices::Entry* SdkDevices::entryFor(std::uint64_t generation, std::uint32_t controller) {
    // With m_LayoutSince at 5, a request stamped 4 gets nullptr, as does an index past the
    // entries.
    if (generation < m_LayoutSince || controller >= m_Entries.size())
        return nullptr;
    return &m_Entries[controller];
}

void SdkDevices::onColours(std::uint64_t generation, std::uint32_t controller,
                           const std::vector<Rgb>& colours, const ClientRef& client) {
    // m_Pending is shared with applyColours on the dispatcher, so both touch it only under
    // m_PendingLock.
    bool posted = false;
    {
        std::lock_guard lock(m_PendingLock);
        posted = m_Pending.contains(controller);
        // A newer frame replaces an unapplied one for the same controller.
        m_Pending[controller] = {generation, colours, client};
    }
    // One job per device however many frames arrive before it runs: it takes the newest.
    if (!posted)
        later([this, controller] { applyColours(controller); });
}

void SdkDevices::applyColours(std::uint32_t controller) {
    PendingColours pending;
    {
        std::lock_guard lock(m_PendingLock);
        auto it = m_Pending.find(controller);
        if (it == m_Pending.end())
            return;
        pending = std::move(it->second);
        m_Pending.erase(it);
    }
    // A frame from before the last device-list change is dropped.
    Entry* entry = entryFor(pending.generation, controller);
    if (entry == nullptr)
        return;
    // The frame is stored even when not applied, so enterCustomMode and Publish can use it later.
    entry->colours = pending.colours;
    if (entry->client != pending.client.id)
        return;  // not in custom mode for this client: kept for when it is
    std::vector<LedColour> leds;
    leds.reserve(pending.colours.size());
    for (const Rgb& c : pending.colours)
        leds.push_back({c.red, c.green, c.blue, 255});
    entry->device->SetExternalColours(pending.client.name, std::move(leds));
}

void SdkDevices::onCustomMode(std::uint64_t generation, std::uint32_t controller,
                              const ClientRef& client) {
    later([this, generation, controller, client] {
        if (Entry* entry = entryFor(generation, controller))
            enterCustomMode(*entry, client);
    });
}

void SdkDevices::onMode(std::uint64_t generation, std::uint32_t controller,
                        const ModeChange& change, const ClientRef& client) {
    later([this, generation, controller, change, client] {
        Entry* entry = entryFor(generation, controller);
        if (entry == nullptr)
            return;
        // Picking the Direct mode's index enters custom mode; any other index is set as the
        // device's mode.
        if (static_cast<int>(change.modeIndex) == entry->directMode)
            enterCustomMode(*entry, client);
        else
            applyMode(*entry, change);
    });
}

void SdkDevices::onClientGone(const ClientRef& client) {
    // Every device the client held is released, with one Publish if any was.
    later([this, client] {
        bool changed = false;
        for (Entry& entry : m_Entries)
            if (entry.client == client.id) {
                release(entry);
                changed = true;
            }
        if (changed)
            Publish();
    });
}

void SdkDevices::enterCustomMode(Entry& entry, const ClientRef& client) {
    CTessarinUSBDevice& device = *entry.device;
    // Settings are saved only when no client held the device, so a second client keeps the
    // original ones.
    if (entry.client == 0)
        entry.before = device.Lighting().engine().settings();
    entry.client = client.id;
    const std::string name =
        client.name.empty() ? "client " + std::to_string(client.id) : client.name;
    tracef("sdk: %s streams colours to the %s", name.c_str(), device.DeviceName().c_str());
    if (dynamic_cast<CTessarinKeyboardDevice*>(&device) != nullptr) {
        light::LightSettings settings = device.Lighting().engine().settings();
        // Keyboards are switched to the streamed mode, with no write when already in it.
        if (settings.mode != kKeyboardStreamedMode) {
            settings.mode = kKeyboardStreamedMode;
            device.SetLightSettings(settings);
        }
    }
    std::vector<LedColour> leds;
    for (const Rgb& c : entry.colours)
        leds.push_back({c.red, c.green, c.blue, 255});
    // Without a stored frame the device starts black, with as many LEDs as the larger of its LED
    // and key counts.
    if (leds.empty())
        leds.resize(static_cast<std::size_t>(std::max(
                        {device.LedCount(),
                         dynamic_cast<CTessarinKeyboardDevice*>(&device) != nullptr
                             ? static_cast<CTessarinKeyboardDevice&>(device).DeviceKeyCount()
                             : 0,
                         0})),
                    LedColour{0, 0, 0, 255});
    device.SetExternalColours(name, std::move(leds));
    Publish();
}

void SdkDevices::applyMode(Entry& entry, const ModeChange& change) {
    CTessarinUSBDevice& device = *entry.device;
    if (entry.client != 0) {
        entry.before.reset();  // the client chose the mode that follows
        release(entry);
    }
    light::LightSettings settings = device.Lighting().engine().settings();
    // The client's mode index is used directly as the device's mode number.
    settings.mode = static_cast<std::uint8_t>(change.modeIndex);
    // Each control changes only when the request carries it; speed and brightness are clamped, so
    // 9 becomes 4.
    if (change.speed)
        settings.speed = static_cast<std::uint8_t>(std::min(*change.speed, kHighestLevel));
    if (change.brightness)
        settings.level = static_cast<std::uint8_t>(std::min(*change.brightness, kHighestLevel));
    if (change.direction)
        settings.direction = *change.direction == 0 ? 0 : 1;
    if (change.colourMode == kColourRandom)
        settings.colourful = 1;
    else if (change.colourMode == kColourModeSpecific)
        settings.colourful = 0;
    // Only the first colour is used; sending one without a colour mode also turns random colour
    // off.
    if (!change.colours.empty()) {
        settings.colour = {change.colours[0].red, change.colours[0].green, change.colours[0].blue};
        if (!change.colourMode)
            settings.colourful = 0;
    }
    device.SetLightSettings(settings);
    Publish();
}

// The client is cleared first, and the saved settings are written back only when their mode
// differs from the current one.
void SdkDevices::release(Entry& entry) {
    CTessarinUSBDevice& device = *entry.device;
    entry.client = 0;
    m_Releasing = true;
    device.ReleaseExternalColours();
    m_Releasing = false;
    if (entry.before && entry.before->mode != device.Lighting().engine().settings().mode)
        device.SetLightSettings(*entry.before);
    entry.before.reset();
}

}  // namespace qm::sdk
