/*
 * Carries request reports to a peripheral over one of two HID interfaces, the cable or the
 * receiver, and matches each answer to its request. OpenCommandInterface opens an interface under
 * the peripheral's lock and sets the mode and chunk size. Every command then goes through chunked
 * or singleCommand, which build reports, take the command or lighting mutex in exchangeReport and
 * hand them to transfer for one write and up to two reads. Traced exchanges raise a busy count
 * while they run, and lighting frames drop their chunks during that time rather than wait.
 */
#include "device/transport/usb_transport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/trace.h"

namespace qm {
namespace {

// Timeouts in milliseconds for each write and read: the receiver gets five times the cable's wait,
// and quiet exchanges through the receiver get half a second.
constexpr int kCableTimeoutMs = 1000;
constexpr int kReceiverTimeoutMs = 5000;
constexpr int kQuietReceiverTimeoutMs = 500;
// The second read skips one answer that belongs to an interleaved exchange.
constexpr int kMaxReads = 2;
// Data bytes per report for each connection; shoot data always uses the cable's size, whatever the
// mode.
constexpr std::uint8_t kCableChunk = 56;
constexpr std::uint8_t kReceiverChunk = 24;
constexpr std::uint8_t kShootChunk = 56;
// Stride of the key code table's banks; only bank 0 is accepted, so its base offset is always 0.
constexpr std::uint64_t kKeyTableBankSize = 512;
// Offsets are 16-bit: every byte a transfer addresses must lie below this.
constexpr std::uint64_t kOffsetLimit = 0x10000;
// Pause before the end-of-session command, taken on the transport's clock.
constexpr auto kEndConfigDelay = std::chrono::milliseconds(10);

static_assert(kCableChunk <= report::kMaxData && kShootChunk <= report::kMaxData);

// Half a report as one trace line: 32 bytes in groups of four, three spaces between the first
// four groups and two between the later ones.
void traceHalf(const std::uint8_t* bytes) {
    // The widest line is 64 hex digits plus 41 separator spaces, 105 characters, which fits with
    // its terminator.
    char line[128];
    int used = 0;
    for (int i = 0; i < 32; ++i) {
        // Three spaces go before bytes 4, 8 and 12, two before bytes 16, 20, 24 and 28, and one
        // before every other byte but the first.
        const char* gap = i == 0 ? "" : i % 4 != 0 ? " " : i <= 12 ? "   " : "  ";
        used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "%s%02x",
                              gap, bytes[i]);
    }
    trace(line);
}

void traceReport(const char* title, const report::Report& r) {
    // Nothing is formatted unless tracing is on.
    if (!traceEnabled())
        return;
    trace(title);
    traceHalf(r.data());
    traceHalf(r.data() + 32);
}

// Judges the status byte of an answer that arrived: the two error values become their own results,
// and every other value counts as success.
int statusResult(std::uint8_t status) {
    if (status == report::kStatusError)
        return kResultStatusError;
    if (status == report::kStatusBusy)
        return kResultStatusBusy;
    return kResultOk;
}

// Chunked transfers pass the failing chunk's offset so it gets printed; single commands pass none.
void traceFailure(std::uint8_t command, std::optional<std::uint16_t> offset, int result) {
    if (offset)
        tracef("transport: command 0x%02X failed at offset %u (%d)", command, unsigned{*offset},
               result);
    else
        tracef("transport: command 0x%02X failed (%d)", command, result);
}

}  // namespace

CUsbTransport::CUsbTransport() : CUsbTransport(hid::defaultBackend()) {}

// Both interfaces share one backend; the clock paces the end-of-session delay and the wait for the
// peripheral's lock.
CUsbTransport::CUsbTransport(hid::HidBackend& backend, Clock& clock)
    : m_Cable(backend), m_Receiver(backend), m_Clock(clock) {}

CUsbTransport::~CUsbTransport() = default;

// Returns 0 on success, else the error from taking the lock or from the HID open.
int CUsbTransport::OpenInterface(bool receiver, const std::string& path) {
    CHidDevice& hid = receiver ? m_Receiver : m_Cable;
    // Closed first, so that a reopen does not wait on the lock this transport holds.
    hid.Close();
    PeripheralLock peripheral;
    // A backend that gives no lock key opens the path without any peripheral lock.
    if (const std::string key = hid.Backend().lockKey(path); !key.empty()) {
        if (const int error = peripheral.acquire(peripheralLockDir(), peripheralLockName(key),
                                                 m_Clock, m_LockWait, &m_LockHolder);
            error != 0) {
            tracef("transport: %s is held by %s", path.c_str(), m_LockHolder.describe().c_str());
            return error;
        }
    }
    if (!hid.Open(path, true, true, true, false))
        return hid.OpenError();
    // The lock passes to the HID device only after the open succeeded.
    hid.HoldLock(std::move(peripheral));
    return 0;
}

int CUsbTransport::OpenCommandInterface(const std::string& path, int mode) {
    // The I/O lock keeps transfers from reading or writing while the interface is replaced.
    std::lock_guard lock(m_IoLock);
    if (const int error = OpenInterface(mode == kModeReceiver, path); error != 0)
        return error;
    m_Open = true;
    // With no mode given, the cable interface is opened and used, but with the receiver's 24-byte
    // chunks until SetConnectionMode picks the cable's 56.
    if (mode == kModeUnset) {
        m_ReceiverMode = false;
        m_ChunkSize = kReceiverChunk;
    } else {
        SetConnectionMode(mode);
    }
    return 0;
}

// Only switches which interface exchanges use and the chunk size; it opens nothing.
void CUsbTransport::SetConnectionMode(int mode) {
    const bool receiver = mode == kModeReceiver;
    m_ReceiverMode = receiver;
    m_ChunkSize = receiver ? kReceiverChunk : kCableChunk;
}

// A length above the limit is refused and leaves the stored length unchanged; the key tables
// transfer exactly this many bytes.
bool CUsbTransport::SetTableLength(std::uint16_t length) {
    if (length > kMaxTableLength)
        return false;
    m_TableLength = length;
    return true;
}

int CUsbTransport::Exchange(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* response, std::size_t responseLength, std::size_t* got) {
    return exchange(request, requestLength, response, responseLength, got, false);
}

int CUsbTransport::ExchangeQuiet(const std::uint8_t* request, std::size_t requestLength,
                                 std::uint8_t* response, std::size_t responseLength,
                                 std::size_t* got) {
    return exchange(request, requestLength, response, responseLength, got, true);
}

// Traced exchanges count in m_Busy while they run; quiet ones do not, so one lighting frame never
// causes another to be dropped.
int CUsbTransport::exchange(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* response, std::size_t responseLength, std::size_t* got,
                            bool quiet) {
    if (quiet)
        return transfer(request, requestLength, response, responseLength, got, true);
    ++m_Busy;
    const int result = transfer(request, requestLength, response, responseLength, got, false);
    --m_Busy;
    return result;
}

namespace {

// The answer echoes the request's command and, where the device fills them in, its length and
// offset (bytes 4-6); a device that leaves them 0 is matched by the command alone.
bool answersRequest(const report::Report& request, const report::Report& answer,
                    std::size_t answerLength) {
    // A different command is never a match, whatever else the answer holds.
    if (answer[report::kCommand] != request[report::kCommand])
        return false;
    // An answer too short to hold the length and offset bytes is matched by its command alone.
    if (answerLength < report::kStatus)
        return true;
    const bool echoed = answer[report::kLength] != 0 || answer[report::kOffsetLow] != 0 ||
                        answer[report::kOffsetHigh] != 0;
    // Example: a request of length 24 at offset 0x0038 matches an answer echoing 24, 0x38, 0x00,
    // or one leaving all three at 0, but not one echoing offset 0x0020.
    return !echoed ||
           std::equal(request.begin() + report::kLength, request.begin() + report::kStatus,
                      answer.begin() + report::kLength);
}

}  // namespace

int CUsbTransport::transfer(const std::uint8_t* request, std::size_t requestLength,
                            std::uint8_t* response, std::size_t responseLength, std::size_t* got,
                            bool quiet) {
    if (got != nullptr)
        *got = 0;
    // Checked first, so an invalid call gives kResultInvalidParam even on a closed transport; got
    // was already reset to 0.
    if (requestLength > report::kSize || (request == nullptr && requestLength > 0) ||
        (response == nullptr && responseLength > 0))
        return kResultInvalidParam;
    if (!m_Open)
        return kResultNoAnswer;

    // The request is copied into a zero-filled report, so a short request goes out padded with
    // zeros.
    report::Report out{};
    std::copy_n(request, requestLength, out.begin());
    if (!quiet)
        traceReport("命令", out);

    // The mode is read once, so the write and the reads of one exchange use the same interface and
    // timeout.
    const bool receiver = m_ReceiverMode;
    CHidDevice& device = receiver ? m_Receiver : m_Cable;
    const int timeoutMs = !receiver ? kCableTimeoutMs
                          : quiet   ? kQuietReceiverTimeoutMs
                                    : kReceiverTimeoutMs;
    {
        std::lock_guard io(m_IoLock);
        // A write that did not go out ends the exchange at once, and nothing is read.
        if (device.WriteReport(out.data(), out.size(), nullptr, timeoutMs) == 0)
            return kResultWriteFailed;
    }

    // A response buffer longer than one report is read only up to one report; the surplus is
    // zeroed below.
    const std::size_t readLength = std::min(responseLength, report::kSize);
    report::Report in{};
    std::size_t inCount = 0;
    int result = kResultNoAnswer;
    {
        std::lock_guard io(m_IoLock);
        for (int i = 0; i < kMaxReads; ++i) {
            // Each answer is used only as far as it was read; the rest reads as 0.
            in.fill(0);
            inCount = 0;
            const bool delivered =
                device.ReadReport(in.data(), readLength, &inCount, timeoutMs) != 0;
            inCount = delivered ? std::min(inCount, readLength) : 0;
            // A failed read, or one too short to hold the command byte, uses up one of the two
            // attempts.
            if (!delivered || inCount <= report::kCommand)
                continue;
            if (answersRequest(out, in, inCount)) {
                result = kResultOk;
                break;
            }
            // Through the receiver, an answer carrying the online-query command that does not
            // answer this request ends the wait as kResultUnreachable.
            if (receiver && in[report::kCommand] == report::kIsPeripheralOnline) {
                result = kResultUnreachable;
                break;
            }
        }
        // An answer that belongs to another exchange (a late one of a request that timed out, or
        // the other lock's) is never taken as this one's.
        if (result == kResultNoAnswer)
            inCount = 0;
    }

    // When reached, the caller's buffer is fully overwritten: the matched bytes, or all zeros when
    // nothing matched.
    if (responseLength > 0) {
        std::fill_n(response, responseLength, std::uint8_t{0});
        std::copy_n(in.begin(), inCount, response);
    }
    if (got != nullptr)
        *got = inCount;
    if (!quiet)
        traceReport("返回", in);
    return result;
}

int CUsbTransport::exchangeReport(Lock lock, bool quiet, const report::Report& request,
                                  report::Report& response) {
    // Command and lighting traffic each take their own mutex, so a frame can run beside a
    // configuration command; Lock::None takes neither.
    std::mutex* mutex = lock == Lock::Command    ? &m_CommandLock
                        : lock == Lock::Lighting ? &m_LightingLock
                                                 : nullptr;
    std::unique_lock<std::mutex> guard;
    if (mutex != nullptr)
        guard = std::unique_lock(*mutex);
    const int result =
        exchange(request.data(), request.size(), response.data(), response.size(), nullptr, quiet);
    // A delivered answer is then judged by its status byte, so an error status turns the
    // exchange's success into a status failure.
    return result == kResultOk ? statusResult(response[report::kStatus]) : result;
}

int CUsbTransport::singleCommand(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                                 std::span<std::uint8_t> readInto) {
    const report::Report request = report::encodeRequest(command, length, offset);
    report::Report response{};
    const int result = exchangeReport(Lock::Command, false, request, response);
    if (result != kResultOk) {
        // A closed transport fails without a trace line, with kResultNoAnswer; only failures while
        // open are traced.
        if (m_Open)
            traceFailure(command, std::nullopt, result);
        return result;
    }
    // At most one report's data bytes are copied, even into a larger span; a smaller span takes
    // only its own size.
    std::copy_n(response.begin() + report::kData, std::min(readInto.size(), report::kMaxData),
                readInto.begin());
    return kResultOk;
}

int CUsbTransport::chunked(std::uint8_t command, std::size_t total, std::uint64_t base,
                           std::uint8_t chunk, Lock lock, const std::uint8_t* writeFrom,
                           std::uint8_t* readInto) {
    // Example: base 0xFFC0 with total 0x40 ends exactly at 0xFFFF and passes; total 0x41 would
    // cross the 16-bit offset limit and is refused.
    if (base >= kOffsetLimit || total > kOffsetLimit - base)
        return kResultInvalidParam;
    if (!m_Open)
        return kResultNoAnswer;
    // Lighting frames yield to configuration traffic: they go quietly and are dropped, not
    // queued, while a traced exchange is in progress.
    const bool lightFrame = command == report::kSendLightFrame;
    bool dropped = false;

    // Example: total 100 with the cable's chunk of 56 sends 56 bytes at base, then 44 at base+56;
    // total 0 sends nothing and succeeds.
    for (std::size_t position = 0; position < total; position += chunk) {
        const auto length =
            static_cast<std::uint8_t>(std::min<std::size_t>(chunk, total - position));
        const auto offset = static_cast<std::uint16_t>(base + position);
        // Only the chunks met while busy are skipped: later chunks still go once the traced
        // exchange ends, but the frame reports kResultFrameDropped.
        if (lightFrame && IsBusy()) {
            trace("放弃灯光数据");
            dropped = true;
            continue;
        }
        std::span<const std::uint8_t> data;
        if (writeFrom != nullptr)
            data = {writeFrom + position, length};
        const report::Report request = report::encodeRequest(command, length, offset, data);
        report::Report response{};
        // Light frames go quietly: untraced, not counted as busy, and with the short receiver
        // timeout.
        const int result = exchangeReport(lock, lightFrame, request, response);
        // The first failing chunk stops the transfer; chunks before it were already sent, and
        // bytes they read stay in readInto.
        if (result != kResultOk) {
            traceFailure(command, offset, result);
            return result;
        }
        if (readInto != nullptr)
            std::copy_n(response.begin() + report::kData, length, readInto + position);
    }
    // A frame missing a chunk did not go whole.
    return dropped ? kResultFrameDropped : kResultOk;
}

int CUsbTransport::BeginConfig() {
    // A session start carries no data: length 0 at offset 0.
    return singleCommand(report::kBeginConfig, 0, 0, {});
}

int CUsbTransport::EndConfig() {
    // The pause comes before the end command on every call.
    m_Clock.sleepFor(kEndConfigDelay);
    return singleCommand(report::kEndConfig, 0, 0, {});
}

int CUsbTransport::ReadDeviceInfo(std::span<std::uint8_t, report::kDeviceInfoSize> info) {
    // Collected whole first, so that a failed read leaves the caller's block as it was.
    std::array<std::uint8_t, report::kDeviceInfoSize> block{};
    const int result = chunked(report::kReadDeviceInfo, block.size(), 0, m_ChunkSize, Lock::Command,
                               nullptr, block.data());
    if (result == kResultOk)
        std::copy(block.begin(), block.end(), info.begin());
    return result;
}

int CUsbTransport::ReadParams(std::uint16_t base, std::span<std::uint8_t> data) {
    return chunked(report::kReadParams, data.size(), base, m_ChunkSize, Lock::Command, nullptr,
                   data.data());
}

int CUsbTransport::WriteParams(std::uint16_t base, std::span<const std::uint8_t> data) {
    return chunked(report::kWriteParams, data.size(), base, m_ChunkSize, Lock::Command, data.data(),
                   nullptr);
}

int CUsbTransport::ReadKeyCodeTable(std::span<std::uint8_t> table) {
    // Exactly the stored table length is transferred: a larger span keeps its extra bytes
    // untouched, and a smaller one is refused.
    const std::size_t total = m_TableLength;
    if (table.size() < total)
        return kResultInvalidParam;
    return chunked(report::kReadKeyCodeTable, total, 0, m_ChunkSize, Lock::Command, nullptr,
                   table.data());
}

int CUsbTransport::WriteKeyCodeTable(int bank, std::span<const std::uint8_t> table) {
    const std::size_t total = m_TableLength;
    // Only bank 0 passes, so the table is always written from offset 0.
    if (bank != 0 || table.size() < total)
        return kResultInvalidParam;
    return chunked(report::kWriteKeyCodeTable, total, std::uint64_t(bank) * kKeyTableBankSize,
                   m_ChunkSize, Lock::Command, table.data(), nullptr);
}

int CUsbTransport::WriteCustomLighting(int page, std::span<const std::uint8_t> colours) {
    // Each page starts at the page number times kCustomLightingPageSize; pages beyond the 16-bit
    // offset range are refused by chunked.
    if (page < 0)
        return kResultInvalidParam;
    return chunked(report::kWriteCustomLighting, colours.size(),
                   std::uint64_t(page) * kCustomLightingPageSize, m_ChunkSize, Lock::Lighting,
                   colours.data(), nullptr);
}

int CUsbTransport::SendLightFrame(std::span<const std::uint8_t> frame) {
    // Uses the mode's chunk size, so a frame through the receiver takes more reports than the same
    // frame on the cable.
    return chunked(report::kSendLightFrame, frame.size(), 0, m_ChunkSize, Lock::Lighting,
                   frame.data(), nullptr);
}

int CUsbTransport::WriteMacroData(std::span<const std::uint8_t> data) {
    return chunked(report::kWriteMacroData, data.size(), 0, m_ChunkSize, Lock::Command, data.data(),
                   nullptr);
}

int CUsbTransport::WriteShootData(std::span<const std::uint8_t> data) {
    // Shoot data ignores the mode's chunk size and takes neither the command nor the lighting
    // mutex.
    return chunked(report::kWriteShootData, data.size(), 0, kShootChunk, Lock::None, data.data(),
                   nullptr);
}

int CUsbTransport::ReadStatus(std::uint16_t offset, std::span<std::uint8_t> status) {
    // The status is read in a single report, so it cannot exceed one report's data bytes.
    if (status.size() > report::kMaxData)
        return kResultInvalidParam;
    return singleCommand(report::kReadStatus, static_cast<std::uint8_t>(status.size()), offset,
                         status);
}

int CUsbTransport::ReadKeyByteTable(std::span<std::uint8_t> table) {
    // Reads a third of the stored table length: a length of 300 reads 100 bytes, and 301 also
    // reads 100.
    const std::size_t total = m_TableLength / 3;
    if (table.size() < total)
        return kResultInvalidParam;
    return chunked(report::kReadKeyByteTable, total, 0, m_ChunkSize, Lock::Command, nullptr,
                   table.data());
}

int CUsbTransport::StartHostLighting() {
    return singleCommand(report::kStartHostLighting, 0, 0, {});
}

bool CUsbTransport::IsPeripheralOnline() {
    // On the cable no query is sent, and the peripheral counts as online.
    if (!m_ReceiverMode)
        return true;
    std::uint8_t reachable = 0;
    // Online only when the query succeeds and its first data byte reads 0xFF; any failure reads as
    // offline.
    return singleCommand(report::kIsPeripheralOnline, 0, 0, {&reachable, 1}) == kResultOk &&
           reachable == 0xFF;
}

}  // namespace qm
