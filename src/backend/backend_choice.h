// Which HID backend a program talks to: the hidraw nodes of this machine, the virtual peripherals
// in this process (--virtual[=LIST] or QUILLMARK_VIRTUAL=LIST), or a virtual bus that another
// process serves (--virtual=socket:PATH or QUILLMARK_VIRTUAL=socket:PATH; quillmark-virtual).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_backend.h"
#include "device/hid/hid_backend.h"
#include "emulator/virtual_bus.h"
#include "protocol/supported_interfaces.h"

namespace qm::cli {

// The prefix of a --virtual value that names a bus socket; "socket:" alone means the default
// socket, $XDG_RUNTIME_DIR/quillmark/virtual-bus.
inline constexpr std::string_view kSocketPrefix = "socket:";

struct BackendChoice {
    std::unique_ptr<emu::VirtualBus> bus;     // set when the in-process peripherals are in use
    std::unique_ptr<hid::HidBackend> remote;  // set when a bus in another process is in use
    // The virtual headset's audio chip (the audio backend of every headset), with the virtual
    // peripherals; none for hardware, where each headset finds its own sound card.
    std::unique_ptr<audio::AudioBackend> audio;

    BackendChoice() = default;
    // Takes the audio backend back from the headsets' default.
    ~BackendChoice();
    BackendChoice(const BackendChoice&) = delete;
    BackendChoice& operator=(const BackendChoice&) = delete;
    hid::HidBackend* backend = nullptr;
    const DeviceTables* tables = nullptr;
    // Which peripherals the backend reaches, the same in every process that uses them:
    // "hardware" or "socket:PATH"; empty for the in-process virtual peripherals.
    std::string peripherals;
};

// virtualList: the value of --virtual when given ("" for the default set). Falls back to
// QUILLMARK_VIRTUAL. False with a message for an unknown peripheral name, and for a socket at
// which no bus answers (the message names the socket and how to start a bus there).
bool chooseBackend(const std::optional<std::string>& virtualList, BackendChoice& choice,
                   std::string& error);

}  // namespace qm::cli
