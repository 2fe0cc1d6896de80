// A device's event interfaces, one per connection (cable, receiver), each with a reader thread
// that blocks on the interface and hands every event code it reads to a callback.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "device/hid/hid_backend.h"
#include "device/transport/usb_transport.h"
#include "platform/clock.h"

namespace qm {

class EventReaders {
public:
    // onCode runs on a reader thread; name (for traces) must outlive the readers.
    EventReaders(hid::HidBackend& backend, Clock& clock, const std::string& name,
                 std::function<void(std::uint16_t code)> onCode);
    // Closes both interfaces.
    ~EventReaders();
    EventReaders(const EventReaders&) = delete;
    EventReaders& operator=(const EventReaders&) = delete;

    // Opens the interface of a connection and starts its reader; the other connection's interface
    // is closed first. False when the interface cannot be opened.
    bool open(const std::string& path, bool receiver);
    // Wakes the reader, joins it, then closes the interface.
    void close(bool receiver);
    bool isOpen(bool receiver);
    // True while the reader of a connection runs. A reader whose interface is gone (its reads
    // fail and the path no longer exists) ends by itself.
    bool readerRunning(bool receiver) const;
    // Blocks until the reader of a connection has ended (for tests and shutdown).
    void waitReaderEnded(bool receiver) const;

private:
    void readLoop(std::stop_token stop, bool receiver);
    CHidDevice& interfaceOf(bool receiver);
    std::mutex& lockOf(bool receiver);

    hid::HidBackend& m_Backend;
    const std::string& m_Name;
    std::function<void(std::uint16_t)> m_OnCode;
    // Holds the two event interfaces; it sends nothing.
    CUsbTransport m_Transport;
    std::array<std::jthread, 2> m_Readers;  // cable, receiver
    mutable std::mutex m_StateLock;
    mutable std::condition_variable m_StateChanged;
    std::array<bool, 2> m_Running{};
};

}  // namespace qm
