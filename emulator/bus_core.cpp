/*
 * Keeps one firmware Peripheral per spec and one Slot per built-in connection name, and runs every
 * command through them. A Slot holds the current Plug, receiver power and armed faults; a Plug
 * holds weak pointers to the report queues reading each of its interfaces. A command counts down
 * the armed faults under the lock and may unplug or power off the connection there. It then builds
 * the answer with the lock released, from a refusal, the receiver or the firmware, and takes the
 * lock again to queue that answer. Plugging, unplugging and power changes call the change listener
 * only after the lock is released.
 */
#include "emulator/bus_core.h"

#include <optional>

#include "emulator/answer.h"
#include "emulator/descriptors.h"
#include "emulator/receiver.h"
#include "platform/trace.h"

namespace qm::emu {
namespace {

// A command code that no command uses, for the wrong-echo fault.
std::uint8_t otherCommand(std::uint8_t command) {
    // Gives 0x7F unless the command is 0x7F itself, so the faulty echo always differs from the
    // request.
    return command == 0x7F ? 0x7E : 0x7F;
}

const char* faultName(FaultKind kind) {
    switch (kind) {
        case FaultKind::NoAnswer:
            return "no answer";
        case FaultKind::WrongEcho:
            return "wrong echo";
        case FaultKind::StatusFE:
            return "status 0xFE";
        case FaultKind::StatusFF:
            return "status 0xFF";
        case FaultKind::Unplug:
            return "unplug";
        case FaultKind::PowerOff:
            return "power off";
    }
    return "?";
}

}  // namespace

BusCore::BusCore(Clock& clock, TimingModel timing) : m_Clock(clock), m_Timing(timing) {
    for (FirmwareSpec spec : {keyboardFirmware(), compactKeyboardFirmware(), mouseFirmware(),
                              linearMouseFirmware(), mousepadFirmware(), headsetFirmware()}) {
        // The key is copied before spec is moved into the Peripheral, so it does not depend on the
        // order in which the arguments are evaluated.
        std::string name = spec.name;
        m_Firmwares.emplace(std::move(name), std::make_unique<Peripheral>(std::move(spec), clock));
    }
    for (const char* name : kPeripheralNames)
        m_Slots.emplace(name, Slot{});
    // A change made on a firmware is reported on every connection of it that is plugged in.
    for (auto& [firmwareName, peripheral] : m_Firmwares) {
        // The name is captured by copy. emitEvent takes m_Lock, so the firmware may raise this
        // sink only while the core's lock is free. command and lighting reach the firmware with
        // the lock released.
        peripheral->setEventSink([this, firmwareName = firmwareName](std::uint16_t code) {
            for (const char* name : kPeripheralNames)
                if (const Identity* identity = findIdentity(name);
                    identity != nullptr && identity->firmware == firmwareName)
                    emitEvent(name, code);
        });
    }
}

// The std::less<> comparator lets a string_view be looked up without building a string.
Peripheral* BusCore::firmware(std::string_view firmwareName) {
    auto it = m_Firmwares.find(firmwareName);
    return it == m_Firmwares.end() ? nullptr : it->second.get();
}

std::vector<Peripheral*> BusCore::firmwares() {
    std::vector<Peripheral*> all;
    for (auto& [name, peripheral] : m_Firmwares)
        all.push_back(peripheral.get());
    return all;
}

// The caller must hold m_Lock. Slots are only added in the constructor, so the returned pointer
// stays valid.
BusCore::Slot* BusCore::slotLocked(std::string_view name) {
    auto it = m_Slots.find(name);
    return it == m_Slots.end() ? nullptr : &it->second;
}

// Fails for an unknown name and for a connection that is already plugged in. The listener is told
// only after the lock is released.
bool BusCore::plug(std::string_view name) {
    const Identity* identity = findIdentity(name);
    {
        std::lock_guard lock(m_Lock);
        Slot* slot = slotLocked(name);
        if (identity == nullptr || slot == nullptr || slot->plug)
            return false;
        slot->plug = std::make_shared<Plug>(*identity);
        tracef("virtual: %s plugged in", identity->name.c_str());
    }
    notifyChanged();
    return true;
}

bool BusCore::unplug(std::string_view name) {
    {
        std::lock_guard lock(m_Lock);
        Slot* slot = slotLocked(name);
        if (slot == nullptr || !slot->plug)
            return false;
        unplugLocked(*slot);
    }
    notifyChanged();
    return true;
}

// Marks the plug gone before failing the queues, so a reader woken by fail() finds it absent.
// Connections still holding this Plug keep it alive but see present false, and a later plug()
// makes a new one.
void BusCore::unplugLocked(Slot& slot) {
    Plug& plug = *slot.plug;
    plug.present = false;
    for (auto& readers : plug.readers) {
        for (auto& weak : readers)
            if (auto queue = weak.lock())
                queue->fail();
        readers.clear();
    }
    tracef("virtual: %s pulled out", plug.identity.name.c_str());
    slot.plug.reset();
}

// Walks kPeripheralNames rather than the map, so the order is the fixed name order and not the
// alphabetical order of m_Slots.
std::vector<std::shared_ptr<Plug>> BusCore::plugged() {
    std::lock_guard lock(m_Lock);
    std::vector<std::shared_ptr<Plug>> all;
    for (const char* name : kPeripheralNames)
        if (Slot* slot = slotLocked(name); slot != nullptr && slot->plug)
            all.push_back(slot->plug);
    return all;
}

std::shared_ptr<Plug> BusCore::plugOf(std::string_view name) {
    std::lock_guard lock(m_Lock);
    Slot* slot = slotLocked(name);
    return slot == nullptr ? nullptr : slot->plug;
}

// Read under the lock because unplugLocked writes the flag from other threads.
bool BusCore::present(const Plug& plug) {
    std::lock_guard lock(m_Lock);
    return plug.present;
}

// Only receivers have power. It returns true even when nothing changed, but notifies the listener
// only on a real change.
bool BusCore::setPower(std::string_view name, bool on) {
    const Identity* identity = findIdentity(name);
    if (identity == nullptr || !identity->receiver)
        return false;
    bool changed = false;
    {
        std::lock_guard lock(m_Lock);
        Slot* slot = slotLocked(name);
        changed = slot->peripheralOn != on;
        slot->peripheralOn = on;
    }
    if (changed)
        notifyChanged();
    return true;
}

bool BusCore::peripheralOn(std::string_view name) {
    std::lock_guard lock(m_Lock);
    const Slot* slot = slotLocked(name);
    return slot != nullptr && slot->peripheralOn;
}

// nth counts commands from now. With nth 3, remaining goes 3 to 2, then 1, and the fault fires on
// the third command at 0. Several faults may be armed at once.
bool BusCore::arm(std::string_view name, FaultKind kind, int nth) {
    const Identity* identity = findIdentity(name);
    if (identity == nullptr || nth < 1)
        return false;
    if (kind == FaultKind::PowerOff && !identity->receiver)
        return false;
    std::lock_guard lock(m_Lock);
    slotLocked(name)->faults.push_back({kind, nth});
    return true;
}

int BusCore::disarm(std::string_view name) {
    std::lock_guard lock(m_Lock);
    Slot* slot = slotLocked(name);
    if (slot == nullptr)
        return 0;
    const int armed = static_cast<int>(slot->faults.size());
    slot->faults.clear();
    return armed;
}

// The event goes to the first interface with an event collection, with no delay. Code 0x0102 gives
// {3, 0x02, 0x01}. Nothing is sent while the receiver's peripheral is off.
bool BusCore::emitEvent(std::string_view name, std::uint16_t code) {
    std::lock_guard lock(m_Lock);
    Slot* slot = slotLocked(name);
    if (slot == nullptr || !slot->plug || !slot->peripheralOn)
        return false;
    Plug& plug = *slot->plug;
    for (std::size_t i = 0; i < plug.identity.interfaces.size(); ++i) {
        if (plug.identity.interfaces[i].eventCollection == 0)
            continue;
        deliverLocked(plug, i,
                      {kEventReportId, static_cast<std::uint8_t>(code & 0xFF),
                       static_cast<std::uint8_t>(code >> 8)},
                      m_Clock.now());
        return true;
    }
    return false;
}

// Queues are kept as weak pointers, so a reader that is closed is not kept alive. at() throws on
// an interface index out of range.
bool BusCore::addReader(Plug& plug, std::size_t interfaceIndex,
                        std::shared_ptr<ReportQueue> queue) {
    std::lock_guard lock(m_Lock);
    if (!plug.present)
        return false;
    plug.readers.at(interfaceIndex).push_back(std::move(queue));
    return true;
}

void BusCore::deliverLocked(Plug& plug, std::size_t interfaceIndex,
                            std::vector<std::uint8_t> report, Clock::time_point readyAt) {
    if (!plug.present)
        return;
    auto& readers = plug.readers.at(interfaceIndex);
    // Queues that have expired are pruned on every delivery, so closed readers do not pile up.
    std::erase_if(readers, [](const std::weak_ptr<ReportQueue>& weak) { return weak.expired(); });
    for (auto& weak : readers)
        if (auto queue = weak.lock())
            queue->push(report, readyAt);
}

BusCore::Outcome BusCore::command(Plug& plug, std::size_t interfaceIndex,
                                  std::span<const std::uint8_t> received) {
    const report::Report request = padded(received);
    const Identity& identity = plug.identity;
    std::optional<FaultKind> fault;
    bool peripheralOn = true;
    bool switchedOff = false;
    {
        std::lock_guard lock(m_Lock);
        if (!plug.present)
            return Outcome::Gone;
        Slot& slot = *slotLocked(identity.name);
        // Every armed fault counts down on each command, and each one reaching zero is removed.
        // Only the first of them in arm order takes effect: with NoAnswer and WrongEcho both armed
        // at nth 2, the second command is silent and WrongEcho is dropped.
        for (auto it = slot.faults.begin(); it != slot.faults.end();) {
            if (--it->remaining > 0) {
                ++it;
                continue;
            }
            if (!fault)
                fault = it->kind;
            it = slot.faults.erase(it);
        }
        if (fault)
            tracef("virtual: %s: %s on command 0x%02x", identity.name.c_str(), faultName(*fault),
                   request[report::kCommand]);
        if (fault == FaultKind::Unplug)
            unplugLocked(slot);
        if (fault == FaultKind::PowerOff) {
            // True only when the peripheral was on, so a repeated power-off fault does not notify
            // again.
            switchedOff = slot.peripheralOn;
            slot.peripheralOn = false;
        }
        peripheralOn = slot.peripheralOn;
    }
    if (fault == FaultKind::Unplug) {
        notifyChanged();
        return Outcome::Gone;
    }
    if (switchedOff)
        notifyChanged();

    // The answer is built outside the lock, which lets the firmware raise events through
    // emitEvent.
    Peripheral& peripheral = *firmware(identity.firmware);
    report::Report answer;
    // Status 0xFE refuses as busy and 0xFF as an error. Otherwise a receiver may answer itself,
    // given the raw report and its peripheral's power. A nullopt falls through to the firmware.
    if (fault == FaultKind::StatusFE || fault == FaultKind::StatusFF) {
        answer = peripheral.refuse(
            request, fault == FaultKind::StatusFE ? report::kStatusBusy : report::kStatusError);
    } else if (auto own =
                   identity.receiver ? receiverAnswer(received, peripheralOn) : std::nullopt) {
        answer = *own;
    } else {
        answer = peripheral.handle(received);
    }
    // The firmware has already handled the command, so its effects stay even though nothing is
    // queued.
    if (fault == FaultKind::NoAnswer)
        return Outcome::Silent;
    if (fault == FaultKind::WrongEcho) {
        answer[report::kCommand] = otherCommand(request[report::kCommand]);
        // Sealed again so that the checksum covers the altered command byte.
        seal(answer);
    }

    // Another thread may have unplugged the plug while the lock was free. deliverLocked then drops
    // the answer and the result is Gone.
    std::lock_guard lock(m_Lock);
    deliverLocked(plug, interfaceIndex, {answer.begin(), answer.end()},
                  m_Clock.now() + m_Timing.back);
    return plug.present ? Outcome::Answered : Outcome::Gone;
}

bool BusCore::lighting(Plug& plug, std::span<const std::uint8_t> report) {
    // Presence is checked under the lock, but the firmware is called after that lock is released.
    if (!present(plug))
        return false;
    firmware(plug.identity.firmware)->takeLightingReport(report);
    return true;
}

void BusCore::setChangeListener(std::function<void()> listener) {
    std::lock_guard lock(m_ListenerLock);
    m_Listener = std::move(listener);
}

// Callers never hold m_Lock here. The listener lock alone serialises the calls.
void BusCore::notifyChanged() {
    std::lock_guard lock(m_ListenerLock);
    if (m_Listener)
        m_Listener();
}

void BusCore::unplugAll() {
    std::lock_guard lock(m_Lock);
    for (auto& [name, slot] : m_Slots)
        if (slot.plug)
            unplugLocked(slot);
}

}  // namespace qm::emu
