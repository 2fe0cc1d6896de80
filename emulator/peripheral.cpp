/*
 * Emulates one device's firmware answering command reports. handle pads and size-checks the
 * report, then process checks the checksum and looks the command up in a fixed table that names
 * its access kind and the bytes it touches; it then copies from those bytes into the answer or
 * writes the request's data into them. Lighting frames come either as chunks written into an
 * assembly buffer or as headset output reports, and completeFrame records each finished frame,
 * wakes waiters and keeps its arrival time. Device-side changes go through setArea under m_Lock,
 * then emit an event under the separate m_SinkLock, so no event is sent while m_Lock is held.
 */
#include "emulator/peripheral.h"

#include <algorithm>

#include "emulator/answer.h"
#include "platform/trace.h"

namespace qm::emu {
namespace {

// Control commands move no data and must carry offset and length zero; Read copies from the
// command's bytes into the answer; Write copies the request's data into them.
enum class Access { Control, Read, Write };
// Where a command's bytes live. Defaults: the code each key produces by default, which 0x07
// reads whatever 0x09 assigned since; the host finds its keys by these codes on every attach.
enum class Region { None, Info, Frame, Memory, Defaults };

// One row of the dispatch table; area is consulted only when region is Region::Memory.
struct CommandHandler {
    std::uint8_t command;
    Access access;
    Region region;
    Area area;           // for Region::Memory
    // A configuration write made while no begin is open is counted in writesOutsideConfig but
    // still performed.
    bool configuration;  // a write that belongs between begin and end
};

// clang-format off
constexpr CommandHandler kHandlers[] = {
    {report::kBeginConfig,         Access::Control, Region::None,     Area::Params,         false},
    {report::kEndConfig,           Access::Control, Region::None,     Area::Params,         false},
    {report::kReadDeviceInfo,      Access::Read,    Region::Info,     Area::Params,         false},
    {report::kReadParams,          Access::Read,    Region::Memory,   Area::Params,         false},
    {report::kWriteParams,         Access::Write,   Region::Memory,   Area::Params,         true},
    {report::kReadKeyCodeTable,    Access::Read,    Region::Defaults, Area::KeyCodes,       false},
    {report::kWriteKeyCodeTable,   Access::Write,   Region::Memory,   Area::KeyCodes,       true},
    {report::kWriteCustomLighting, Access::Write,   Region::Memory,   Area::CustomLighting, true},
    {report::kSendLightFrame,      Access::Write,   Region::Frame,    Area::Params,         false},
    {report::kWriteMacroData,      Access::Write,   Region::Memory,   Area::Macro,          true},
    {report::kWriteShootData,      Access::Write,   Region::Memory,   Area::ShootData,      true},
    {report::kReadStatus,          Access::Read,    Region::Memory,   Area::Status,         false},
    {report::kReadKeyByteTable,    Access::Read,    Region::Memory,   Area::KeyBytes,       false},
    {report::kStartHostLighting,   Access::Control, Region::None,     Area::Params,         false},
};
// clang-format on

const CommandHandler* findHandler(std::uint8_t command) {
    // Linear search over the table; the first row with the command wins, and a command not listed
    // gives nullptr, which process treats as unknown.
    for (const CommandHandler& handler : kHandlers)
        if (handler.command == command)
            return &handler;
    return nullptr;
}

}  // namespace

// The initialisers after m_Spec read from m_Spec after the move, which works because m_Spec is
// declared first. The assembly buffer gets kFrameBufferSize bytes only for firmware that takes
// frames by command (no lighting output reports and a nonzero frameLength); otherwise it is empty,
// so process answers the frame command as unknown. m_KeyDefaults is copied once from the factory
// key codes, so 0x07 keeps returning them after 0x09 writes.
Peripheral::Peripheral(FirmwareSpec spec, Clock& clock)
    : m_Spec(std::move(spec)),
      m_Clock(clock),
      m_Info(m_Spec.info),
      m_Memory(m_Spec.factory),
      m_KeyDefaults(m_Spec.factory[Area::KeyCodes]),
      m_FrameAssembly(
          m_Spec.lightingOutputReports || m_Spec.frameLength == 0 ? 0 : kFrameBufferSize, 0),
      m_LastFrame(m_Spec.frameLength, 0) {}

report::Report Peripheral::handle(std::span<const std::uint8_t> received) {
    const report::Report request = padded(received);
    std::lock_guard lock(m_Lock);
    ++m_Counters.requests;
    // The answer starts with the error status, so a report of the wrong size goes back as 0xFF
    // without reaching process.
    report::Report answer = answerFor(request, report::kStatusError);
    // Only a full-size report is processed, and its returned status overwrites the error; seal is
    // applied last, after the status byte is final.
    if (received.size() == report::kSize) {
        answer[report::kStatus] = process(request, answer);
    } else {
        ++m_Counters.wrongSizes;
        tracef("%s: command 0x%02x refused: a report of %zu bytes", name().c_str(),
               request[report::kCommand], received.size());
    }
    seal(answer);
    return answer;
}

std::uint8_t Peripheral::process(const report::Report& request, report::Report& answer) {
    const report::Header header = report::decodeHeader(request);
    if (!report::checksumValid(request)) {
        ++m_Counters.badChecksums;
        tracef("%s: command 0x%02x refused: checksum 0x%04x, expected 0x%04x", name().c_str(),
               header.command, header.checksum, report::checksum(request));
        return report::kStatusError;
    }
    // Resolve the bytes this command touches; Control rows leave region empty.
    const CommandHandler* handler = findHandler(header.command);
    std::span<std::uint8_t> region;
    if (handler != nullptr) {
        switch (handler->region) {
            case Region::None:
                break;
            case Region::Info:
                region = m_Info;
                break;
            case Region::Frame:
                region = m_FrameAssembly;
                break;
            case Region::Memory:
                region = m_Memory[handler->area];
                break;
            case Region::Defaults:
                region = m_KeyDefaults;
                break;
        }
    }
    // A command for memory this model does not have is as unknown as any other.
    if (handler == nullptr || (handler->access != Access::Control && region.empty())) {
        tracef("%s: unknown command 0x%02x", name().c_str(), header.command);
        return report::kStatusError;
    }

    const std::size_t offset = header.offset;
    const std::size_t length = header.length;
    // Begin sets configOpen and end clears it; a repeated begin or end only counts again, and the
    // remaining control command (host lighting start) is only counted.
    if (handler->access == Access::Control) {
        if (length != 0 || offset != 0) {
            tracef("%s: command 0x%02x refused: offset %zu, length %zu on a command without data",
                   name().c_str(), header.command, offset, length);
            return report::kStatusError;
        }
        if (header.command == report::kBeginConfig) {
            ++m_Counters.begins;
            m_Counters.configOpen = true;
        } else if (header.command == report::kEndConfig) {
            ++m_Counters.ends;
            m_Counters.configOpen = false;
        } else {
            ++m_Counters.hostLightingStarts;
        }
        return kStatusOk;
    }

    // Example: a 64-byte area with offset 48 and length 24 reaches 72, beyond 64, so it is refused
    // with nothing copied.
    if (length > report::kMaxData || offset + length > region.size()) {
        tracef("%s: command 0x%02x refused: offset %zu + length %zu beyond %zu bytes",
               name().c_str(), header.command, offset, length, region.size());
        return report::kStatusError;
    }
    if (handler->access == Access::Read) {
        // Only the requested length is copied to kData; the rest of the answer stays as answerFor
        // built it.
        std::copy_n(region.begin() + offset, length, answer.begin() + report::kData);
        return kStatusOk;
    }
    // Recoil data must pass m_Shoot first; a refusal there leaves memory untouched.
    if (header.command == report::kWriteShootData &&
        !m_Shoot.accept(offset, std::span(request).subspan(report::kData, length), region.size()))
        return report::kStatusError;
    if (handler->configuration && !m_Counters.configOpen)
        ++m_Counters.writesOutsideConfig;
    // The copy comes before the frame check so a completing chunk is part of the frame. With the
    // mousepad's 45-byte frame, a chunk at offset 24 of length 24 ends at 48 ≥ 45 and completes
    // it; a chunk at offset 48 lies past the frame and completes nothing.
    std::copy_n(request.begin() + report::kData, length, region.begin() + offset);
    // Hosts send the device's own length or a whole 170-LED frame; either way the frame is
    // complete with the chunk that covers its last byte.
    if (handler->region == Region::Frame && offset < m_Spec.frameLength &&
        offset + length >= m_Spec.frameLength)
        completeFrame(std::span(m_FrameAssembly).first(m_Spec.frameLength));
    return kStatusOk;
}

// Counts the request like handle does, but skips every check and process, so nothing else changes.
report::Report Peripheral::refuse(const report::Report& request, std::uint8_t status) {
    std::lock_guard lock(m_Lock);
    ++m_Counters.requests;
    report::Report answer = answerFor(request, status);
    seal(answer);
    return answer;
}

// For firmware without output reports this returns false before touching the headset frame; a
// frame completes only when applyHeadsetLightingReport marks the report as the last.
bool Peripheral::takeLightingReport(std::span<const std::uint8_t> report) {
    std::lock_guard lock(m_Lock);
    if (!m_Spec.lightingOutputReports)
        return false;
    bool last = false;
    if (!applyHeadsetLightingReport(report, m_HeadsetFrame, last))
        return false;
    if (last)
        completeFrame(m_HeadsetFrame);
    return true;
}

// Both callers hold m_Lock. Arrival times are capped at kFrameTimesKept by dropping the oldest
// once the deque grows past it.
void Peripheral::completeFrame(std::span<const std::uint8_t> frame) {
    m_LastFrame.assign(frame.begin(), frame.end());
    ++m_FrameCount;
    m_FrameDone.notify_all();
    m_FrameTimes.push_back(m_Clock.now());
    if (m_FrameTimes.size() > kFrameTimesKept)
        m_FrameTimes.pop_front();
}

std::vector<std::uint8_t> Peripheral::area(Area area) const {
    std::lock_guard lock(m_Lock);
    return m_Memory[area];
}

bool Peripheral::setArea(Area area, std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_Lock);
    std::vector<std::uint8_t>& memory = m_Memory[area];
    // The two tests are ordered so memory.size() - offset never wraps. Example: a 64-byte area
    // with offset 60 and 8 bytes fails because 8 > 4.
    if (offset > memory.size() || bytes.size() > memory.size() - offset)
        return false;
    std::copy(bytes.begin(), bytes.end(), memory.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

std::size_t Peripheral::profileCount() const {
    // The count comes from the info block, not from the size of parameter memory.
    return m_Spec.info[kInfoProfileCount];
}

std::uint8_t Peripheral::activeProfile() const {
    return setting(0, 0);
}

bool Peripheral::setActiveProfile(std::uint8_t profile) {
    // With slotEvents the profile is masked to its low four bits, so profile 2 sends
    // kEventSlotSwitched | 2; the event goes out only after the write succeeded and m_Lock was
    // released.
    if (profile >= profileCount() || !writeSetting(0, 0, profile))
        return false;
    sendEvent(m_Spec.slotEvents ? static_cast<std::uint16_t>(kEventSlotSwitched | (profile & 0x0F))
                                : kEventSettingsChanged);
    return true;
}

bool Peripheral::setSetting(std::size_t profile, std::size_t byte, std::uint8_t value) {
    if (!writeSetting(profile, byte, value))
        return false;
    sendEvent(kEventSettingsChanged);
    return true;
}

void Peripheral::factoryReset() {
    // restoreFactory releases m_Lock before the event is sent.
    restoreFactory();
    sendEvent(kEventFactoryReset);
}

void Peripheral::setEventSink(EventSink sink) {
    std::lock_guard lock(m_SinkLock);
    m_EventSink = std::move(sink);
}

// Holding m_SinkLock rather than m_Lock lets a sink call back into the locked members;
// setEventSink waits for an event that is being delivered.
void Peripheral::sendEvent(std::uint16_t code) {
    std::lock_guard lock(m_SinkLock);
    if (m_EventSink)
        m_EventSink(code);
}

bool Peripheral::writeSetting(std::size_t profile, std::size_t byte, std::uint8_t value) {
    // Bounds are checked against profileCount and stride before the index is formed. Example:
    // stride 64, profile 2, byte 5 gives offset 133, which setArea checks again against the real
    // size.
    if (profile >= profileCount() || byte >= m_Spec.profileStride)
        return false;
    const std::uint8_t bytes[] = {value};
    return setArea(Area::Params, profile * m_Spec.profileStride + byte, bytes);
}

std::uint8_t Peripheral::setting(std::size_t profile, std::size_t byte) const {
    // Out-of-range requests return 0, the same as a stored zero; profileCount needs no lock since
    // m_Spec is const.
    if (profile >= profileCount() || byte >= m_Spec.profileStride)
        return 0;
    std::lock_guard lock(m_Lock);
    const std::vector<std::uint8_t>& params = m_Memory[Area::Params];
    const std::size_t at = profile * m_Spec.profileStride + byte;
    return at < params.size() ? params[at] : 0;
}

Peripheral::Counters Peripheral::counters() const {
    std::lock_guard lock(m_Lock);
    Counters counters = m_Counters;
    // shootBlocks is taken from m_Shoot at the moment of reading, not kept in m_Counters.
    counters.shootBlocks = m_Shoot.blocksDone();
    return counters;
}

std::vector<std::uint8_t> Peripheral::lastFrame() const {
    std::lock_guard lock(m_Lock);
    return m_LastFrame;
}

std::uint64_t Peripheral::frameCount() const {
    std::lock_guard lock(m_Lock);
    return m_FrameCount;
}

bool Peripheral::waitForFrames(std::uint64_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_Lock);
    // The predicate form returns at once when count is already reached and ignores spurious wakes;
    // limit is real time, not the bus clock.
    return m_FrameDone.wait_for(lock, limit, [&] { return m_FrameCount >= count; });
}

std::vector<Clock::time_point> Peripheral::frameTimes() const {
    std::lock_guard lock(m_Lock);
    return {m_FrameTimes.begin(), m_FrameTimes.end()};
}

FirmwareMemory Peripheral::memory() const {
    std::lock_guard lock(m_Lock);
    return m_Memory;
}

bool Peripheral::restoreMemory(const FirmwareMemory& memory) {
    // Every area must keep its factory size, so later range checks sized from memory stay valid;
    // sizes are compared before the lock is taken.
    for (Area area : kAreas)
        if (memory[area].size() != m_Spec.factory[area].size())
            return false;
    std::lock_guard lock(m_Lock);
    m_Memory = memory;
    return true;
}

void Peripheral::restoreFactory() {
    // Unlike factoryReset, this sends no event.
    std::lock_guard lock(m_Lock);
    m_Memory = m_Spec.factory;
}

}  // namespace qm::emu
