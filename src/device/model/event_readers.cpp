#include "device/model/event_readers.h"

#include <algorithm>
#include <vector>

#include "platform/stop_wait.h"
#include "platform/trace.h"

namespace qm {
namespace {

// A read that keeps failing is tried again after a growing pause, up to this.
constexpr std::chrono::milliseconds kFirstRetry{1};
constexpr std::chrono::milliseconds kLongestRetry{1000};

}  // namespace

EventReaders::EventReaders(hid::HidBackend& backend, Clock& clock, const std::string& name,
                           std::function<void(std::uint16_t code)> onCode)
    : m_Backend(backend), m_Name(name), m_OnCode(std::move(onCode)), m_Transport(backend, clock) {}

EventReaders::~EventReaders() {
    close(false);
    close(true);
}

CHidDevice& EventReaders::interfaceOf(bool receiver) {
    return receiver ? m_Transport.ReceiverInterface() : m_Transport.CableInterface();
}

std::mutex& EventReaders::lockOf(bool receiver) {
    return receiver ? m_Transport.SecondLock() : m_Transport.IoLock();
}

bool EventReaders::open(const std::string& path, bool receiver) {
    // One event interface at a time: the other connection's goes first.
    close(!receiver);
    close(receiver);
    {
        std::lock_guard lock(lockOf(receiver));
        if (!interfaceOf(receiver).Open(path, true, true, true, false)) {
            tracef("%s: cannot open the event interface %s", m_Name.c_str(), path.c_str());
            return false;
        }
    }
    {
        std::lock_guard state(m_StateLock);
        m_Running[receiver ? 1 : 0] = true;
    }
    m_Readers[receiver ? 1 : 0] =
        std::jthread([this, receiver](std::stop_token stop) { readLoop(stop, receiver); });
    return true;
}

void EventReaders::close(bool receiver) {
    std::jthread& reader = m_Readers[receiver ? 1 : 0];
    CHidDevice& hid = interfaceOf(receiver);
    // Wake the reader and let it leave before anything it uses is released: stop, cancel its
    // read, join, and only then close.
    reader.request_stop();
    hid.CancelIo();
    if (reader.joinable())
        reader.join();
    std::lock_guard lock(lockOf(receiver));
    hid.Close();
}

bool EventReaders::isOpen(bool receiver) {
    return interfaceOf(receiver).IsOpen();
}

bool EventReaders::readerRunning(bool receiver) const {
    std::lock_guard state(m_StateLock);
    return m_Running[receiver ? 1 : 0];
}

void EventReaders::waitReaderEnded(bool receiver) const {
    std::unique_lock state(m_StateLock);
    m_StateChanged.wait(state, [&] { return !m_Running[receiver ? 1 : 0]; });
}

void EventReaders::readLoop(std::stop_token stop, bool receiver) {
    CHidDevice& hid = interfaceOf(receiver);
    const std::string path = hid.GetDevicePath();
    std::vector<std::uint8_t> buffer(
        std::max<std::size_t>(64, hid.GetCaps().InputReportByteLength));
    std::chrono::milliseconds retry = kFirstRetry;
    while (!stop.stop_requested()) {
        std::size_t got = 0;
        if (!hid.ReadReport(buffer.data(), buffer.size(), &got, INFINITE)) {
            if (stop.stop_requested())
                break;
            // An interface that is gone ends its reader; one that fails for a while is tried
            // again less and less often instead of at once.
            if (!m_Backend.exists(path)) {
                tracef("%s: the event interface %s is gone", m_Name.c_str(), path.c_str());
                break;
            }
            if (waitForStop(stop, retry))
                break;
            retry = std::min(retry * 2, kLongestRetry);
            continue;
        }
        retry = kFirstRetry;
        std::span<HidReportItem> items = hid.GetInputItems();
        if (items.empty() ||
            !CHidDevice::UnpackInputReport(buffer.data(), got, items, hid.GetPreparsedData()) ||
            !items[0].IsDataSet)
            continue;
        const HidReportItem& first = items[0];
        // A report without a usage (a key-up, or an empty array) carries no event.
        const std::uint16_t code = first.IsButtonData ? (first.Usages.empty() ? 0 : first.Usages[0])
                                                      : static_cast<std::uint16_t>(first.Value);
        if (code != 0 && m_OnCode)
            m_OnCode(code);
    }
    tracef("%s: event reader stopped", m_Name.c_str());
    std::lock_guard state(m_StateLock);
    m_Running[receiver ? 1 : 0] = false;
    m_StateChanged.notify_all();
}

}  // namespace qm
