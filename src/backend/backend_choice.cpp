/*
 * Picks the HID backend, device tables and audio backend for a process from the --virtual value,
 * else from QUILLMARK_VIRTUAL. With neither, the machine's own backend and hardware tables are
 * used. A "socket:" value is checked once for a bus that answers and then reached through a socket
 * backend. Any other value is parsed as a peripheral list that is plugged into an in-process
 * VirtualBus. Both virtual routes install their backend and an emulated audio store as
 * process-wide defaults, and the BackendChoice destructor withdraws the audio default.
 */
#include "backend/backend_choice.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "audio/emulated_audio_store.h"
#include "device/hid/bus_client.h"
#include "device/hid/hidraw_backend.h"
#include "device/hid/socket_backend.h"

namespace qm::cli {

namespace {

// The virtual headset's audio chip, kept beside the virtual peripherals' memory.
void useVirtualAudio(BackendChoice& choice) {
    // choice.audio owns the store while the default keeps only a raw pointer, so the choice must
    // outlive every use of the default audio backend.
    choice.audio =
        std::make_unique<audio::EmulatedAudioStore>(audio::EmulatedAudioStore::defaultPath());
    audio::setDefaultAudioBackend(choice.audio.get());
}

}  // namespace

BackendChoice::~BackendChoice() {
    // Clears the default only while it still points at this choice's store, so a default installed
    // by other code is left in place.
    if (audio && audio::defaultAudioBackend() == audio.get())
        audio::setDefaultAudioBackend(nullptr);
}

bool chooseBackend(const std::optional<std::string>& virtualList, BackendChoice& choice,
                   std::string& error) {
    // A given --virtual, even "", wins; the environment is read only when no value was passed.
    std::optional<std::string> list = virtualList;
    if (!list) {
        if (const char* env = std::getenv("QUILLMARK_VIRTUAL"); env != nullptr)
            list = env;
    }
    if (!list) {
        choice.backend = &hid::defaultBackend();
        choice.tables = &hardwareTables();
        choice.peripherals = "hardware";
        return true;
    }
    if (list->starts_with(kSocketPrefix)) {
        std::string path = list->substr(kSocketPrefix.size());
        // For example, "socket:" alone leaves an empty path, which becomes
        // bus::defaultSocketPath().
        if (path.empty())
            path = bus::defaultSocketPath();
        // Asked once here, so that a bus that is not running is one clear message, not a
        // listing failure later.
        bus::Client probe;
        if (probe.connect(path, bus::kRoleHost, error) != 0)
            return false;
        // One bus, one name, however the path was written.
        std::error_code ignored;
        // Errors land in ignored; an empty result falls back to the path as written.
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
        choice.peripherals =
            std::string(kSocketPrefix) + (canonical.empty() ? path : canonical.string());
        // The backend connects with the path as written; only the peripherals name uses the
        // canonical form.
        choice.remote = hid::makeSocketBackend(path);
        choice.backend = choice.remote.get();
        choice.tables = &virtualTables();
        hid::setDefaultBackend(choice.backend);
        useVirtualAudio(choice);
        return true;
    }
    std::vector<std::string> names;
    if (!emu::parsePeripheralList(*list, names, error))
        return false;
    emu::VirtualBus::Options options;
    options.stateDir = emu::VirtualBus::defaultStateDir();
    choice.bus = std::make_unique<emu::VirtualBus>(options);
    for (const std::string& name : names)
        choice.bus->plug(name);
    choice.backend = choice.bus.get();
    choice.tables = &virtualTables();
    hid::setDefaultBackend(choice.backend);
    useVirtualAudio(choice);
    return true;
}

}  // namespace qm::cli
