// The command transport: frames every exchange with a peripheral as checksummed 64-byte reports
// over its cable or receiver command interface, maps answers to result codes, splits long
// transfers into chunks and serialises the threads that share one peripheral.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "device/hid/hid_device.h"
#include "platform/clock.h"
#include "protocol/command_report.h"

namespace qm {

// Results of transport operations.
inline constexpr int kResultOk = 1;
inline constexpr int kResultNoAnswer = 0;  // not open, or no answer read
inline constexpr int kResultWriteFailed = -1;
inline constexpr int kResultUnreachable = -101;  // receiver: peripheral not reachable
inline constexpr int kResultStatusError = -102;  // device status 0xFF
inline constexpr int kResultStatusBusy = -103;   // device status 0xFE
inline constexpr int kResultInvalidParam = -201;
// A lighting frame of which a chunk was dropped because configuration held the link: not sent.
inline constexpr int kResultFrameDropped = -301;

// Connection modes. A peripheral whose creation sets none (mousepad, headset) talks over the
// cable interface with the chunk size the transport is built with, 24 bytes.
inline constexpr int kModeUnset = 0;
inline constexpr int kModeCable = 1;
inline constexpr int kModeReceiver = 2;

inline constexpr std::uint16_t kMaxTableLength = 512;
inline constexpr std::uint16_t kCustomLightingPageSize = 512;

class CUsbTransport {
public:
    CUsbTransport();
    explicit CUsbTransport(hid::HidBackend& backend, Clock& clock = systemClock());
    ~CUsbTransport();
    CUsbTransport(const CUsbTransport&) = delete;
    CUsbTransport& operator=(const CUsbTransport&) = delete;

    // Mode 2 = receiver (24-byte chunks); anything else = cable (56-byte chunks).
    void SetConnectionMode(int mode);
    // Opens the command interface at path on the interface of that mode (the receiver's for
    // mode 2, else the cable's) under the I/O lock, then sets the open flag and the mode
    // (kModeUnset: the cable interface with 24-byte chunks).
    // Returns 0, or the errno value of the failed open (the transport then stays closed).
    // The peripheral's lock (peripheral_lock.h) is taken first, waiting up to LockWait() on the
    // transport's clock; EBUSY when another process holds it all along (LockHolder() says who).
    int OpenCommandInterface(const std::string& path, int mode);
    // Opens path on the receiver's or the cable's interface with the peripheral's lock, as
    // OpenCommandInterface does, but changes neither the open flag nor the mode: for a switch
    // between cable and receiver in place. The caller holds the I/O lock. Returns as
    // OpenCommandInterface.
    int OpenInterface(bool receiver, const std::string& path);
    void SetLockWait(Clock::duration wait) { m_LockWait = wait; }
    Clock::duration LockWait() const { return m_LockWait; }
    // Who held the peripheral when the last open gave EBUSY.
    const LockHolder& LastLockHolder() const { return m_LockHolder; }
    // Refuses a length above 512 (false, the old length stays).
    bool SetTableLength(std::uint16_t length);

    // Traced exchange: writes the request (padded to 64 bytes), reads up to two answers until one
    // echoes the command. Returns 1, 0, -1 or -101; the status byte is left to the caller. At most
    // 64 bytes are read; the response is zero-filled beyond what was read. A request longer than
    // 64 bytes, or a null buffer with a nonzero length, gives -201 and sends nothing.
    int Exchange(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* response,
                 std::size_t responseLength, std::size_t* got);
    // The same without traces or the busy flag, and a 500 ms receiver time-out (lighting frames).
    int ExchangeQuiet(const std::uint8_t* request, std::size_t requestLength,
                      std::uint8_t* response, std::size_t responseLength, std::size_t* got);

    // Commands. Buffers shorter than the transfer they name give -201 and send nothing.
    int BeginConfig();
    int EndConfig();
    int ReadDeviceInfo(std::span<std::uint8_t, report::kDeviceInfoSize> info);
    int ReadParams(std::uint16_t base, std::span<std::uint8_t> data);
    int WriteParams(std::uint16_t base, std::span<const std::uint8_t> data);
    int ReadKeyCodeTable(std::span<std::uint8_t> table);
    int WriteKeyCodeTable(int bank, std::span<const std::uint8_t> table);
    int WriteCustomLighting(int page, std::span<const std::uint8_t> colours);
    // 1 when every chunk went; kResultFrameDropped when a chunk was dropped for configuration.
    int SendLightFrame(std::span<const std::uint8_t> frame);
    int WriteMacroData(std::span<const std::uint8_t> data);
    int WriteShootData(std::span<const std::uint8_t> data);
    int ReadStatus(std::uint16_t offset, std::span<std::uint8_t> status);
    int ReadKeyByteTable(std::span<std::uint8_t> table);
    int StartHostLighting();
    bool IsPeripheralOnline();

    // State.
    bool IsOpen() const { return m_Open; }
    void SetOpen(bool open) { m_Open = open; }
    bool IsReceiverMode() const { return m_ReceiverMode; }
    std::uint8_t ChunkSize() const { return m_ChunkSize; }
    std::uint16_t TableLength() const { return m_TableLength; }
    bool IsBusy() const { return m_Busy > 0; }
    bool IsSyncMember() const { return m_SyncMember; }
    void SetSyncMember(bool member) { m_SyncMember = member; }

    CHidDevice& CableInterface() { return m_Cable; }
    CHidDevice& ReceiverInterface() { return m_Receiver; }
    // Held while an interface is opened or closed, and around each write and each series of reads.
    std::mutex& IoLock() { return m_IoLock; }
    // Taken by none of the commands; the holder of the event interfaces uses it.
    std::mutex& SecondLock() { return m_SecondLock; }

private:
    int exchange(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* response,
                 std::size_t responseLength, std::size_t* got, bool quiet);
    int transfer(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* response,
                 std::size_t responseLength, std::size_t* got, bool quiet);
    enum class Lock { Command, Lighting, None };
    // One report under its lock; the answer's status mapped to a result.
    int exchangeReport(Lock lock, bool quiet, const report::Report& request,
                       report::Report& response);
    int singleCommand(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                      std::span<std::uint8_t> readInto);
    int chunked(std::uint8_t command, std::size_t total, std::uint64_t base, std::uint8_t chunk,
                Lock lock, const std::uint8_t* writeFrom, std::uint8_t* readInto);

    std::atomic<std::uint16_t> m_TableLength{kMaxTableLength};
    // Counts the traced exchanges in progress, so that the flag stays up until the last ends.
    std::atomic<int> m_Busy{0};
    std::atomic<bool> m_Open{false};
    std::atomic<bool> m_SyncMember{false};
    CHidDevice m_Cable;
    CHidDevice m_Receiver;
    std::mutex m_IoLock;
    std::mutex m_SecondLock;
    std::mutex m_CommandLock;
    std::mutex m_LightingLock;
    std::atomic<bool> m_ReceiverMode{false};
    std::atomic<std::uint8_t> m_ChunkSize{24};
    Clock& m_Clock;
    Clock::duration m_LockWait = kPeripheralLockWait;
    LockHolder m_LockHolder;
};

}  // namespace qm
