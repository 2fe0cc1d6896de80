/*
 * Implements CHidDevice over a HidBackend. Enumeration fills a path list that is read back through
 * a cursor. Open gets a connection from the backend, parses the report descriptor and keeps only
 * the collection the path names; buildItems then lays out report buffers and item arrays for each
 * report type from its capabilities. Every transfer brackets its use of the connection with
 * beginTransfer and endTransfer, which count active transfers under m_Lock, so Close can abort
 * them and wait on m_Idle until none is left before it drops the connection. ReadReport skips
 * input reports of the interface's other collections, and UnpackInputReport decodes one report
 * into the items.
 */
#include "device/hid/hid_device.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "device/hid/hid_path.h"
#include "device/hid/report_descriptor.h"
#include "device/hid/report_log.h"
#include "platform/trace.h"

namespace qm {
namespace {

using hid::ReportType;

// Milliseconds left until deadline (0 when past), or -1 for an endless wait.
int remainingMs(int timeoutMs, std::chrono::steady_clock::time_point deadline) {
    // A negative time-out means an endless wait, passed on to the backend as -1.
    if (timeoutMs < 0)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A deadline already past is clamped to 0, so the caller polls once instead of passing a
    // negative, endless wait; e.g. 3 ms left gives 3, and -2 ms gives 0.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::uint16_t reportLength(const hid::Caps& caps, ReportType type) {
    switch (type) {
        case ReportType::Input:
            return caps.InputReportByteLength;
        case ReportType::Output:
            return caps.OutputReportByteLength;
        case ReportType::Feature:
            return caps.FeatureReportByteLength;
    }
    // Reached only for a value outside the enum, which then gets an empty buffer.
    return 0;
}

}  // namespace

CHidDevice::CHidDevice() : CHidDevice(hid::defaultBackend()) {}

CHidDevice::CHidDevice(hid::HidBackend& backend) : m_Backend(backend) {}

CHidDevice::~CHidDevice() {
    // Closing here aborts and waits out any transfer still running on another thread.
    Close();
}

bool CHidDevice::EnumerateInterfaces() {
    // The old list goes first, so after a failed enumerate there is no list and NextInterfacePath
    // returns nullptr.
    FreeInterfaceList();
    std::vector<std::string> paths;
    if (!m_Backend.enumerate(paths))
        return false;
    m_Paths = std::move(paths);
    m_HaveList = true;
    return true;
}

const char* CHidDevice::NextInterfacePath() {
    if (!m_HaveList || m_Cursor >= m_Paths.size())
        return nullptr;
    const std::string& path = m_Paths[m_Cursor++];
    // An empty entry returns nullptr, as the end of the list does, while the cursor still moves
    // past it.
    return path.empty() ? nullptr : path.c_str();
}

void CHidDevice::FreeInterfaceList() {
    m_Paths.clear();
    m_Cursor = 0;
    m_HaveList = false;
}

bool CHidDevice::Open(const std::string& path, bool forRead, bool forWrite, bool overlapped,
                      bool shareReadOnly) {
    // Closing first releases any previous connection and held peripheral lock, so a failed open
    // leaves the instance closed.
    Close();
    m_OpenRead = forRead;
    m_OpenWrite = forWrite;
    m_Overlapped = overlapped;
    m_ShareReadOnly = shareReadOnly;
    // Linux paths have no length limit: the path is kept whole, never cut.
    m_DevicePath = path;
    // Cleared so that OpenError reports only this attempt.
    m_OpenError = 0;

    std::unique_ptr<hid::HidConnection> connection;
    hid::InterfaceInfo info;
    const int error = m_Backend.open(path, forRead, forWrite, connection, info);
    if (error != 0 || connection == nullptr) {
        // A backend that reports success but gives no connection counts as an I/O error, so
        // OpenError is never 0 after a failure.
        m_OpenError = error != 0 ? error : EIO;
        return false;
    }

    std::vector<hid::Collection> collections;
    // A descriptor that yields no collection is rejected, because the indexing below needs at
    // least one.
    if (!hid::parseReportDescriptor(info.reportDescriptor, collections) || collections.empty()) {
        tracef("hid: unusable report descriptor on %s", path.c_str());
        m_OpenError = EPROTO;
        return false;
    }
    // The path's collection number is 1-based, and 0 means a single collection; e.g. collection 2
    // selects index 1, and 0 selects index 0.
    const std::size_t index =
        info.collection > 0 ? static_cast<std::size_t>(info.collection - 1) : 0;
    // A path that names a collection past those the descriptor declares is reported as gone.
    if (index >= collections.size()) {
        tracef("hid: %s names collection %d of %zu", path.c_str(), info.collection,
               collections.size());
        m_OpenError = ENOENT;
        return false;
    }

    // Stored under the lock because IsOpen, beginTransfer and ReadReport read these fields from
    // other threads.
    std::lock_guard lock(m_Lock);
    m_Preparsed = std::move(collections[index]);
    m_Caps = m_Preparsed.caps;
    m_Attributes = {info.vendorId, info.productId, info.versionNumber};
    buildItems();
    m_InterfaceNumber = ParseMi(path);
    m_CollectionNumber = ParseCol(path);
    m_Connection = std::move(connection);
    return true;
}

void CHidDevice::buildItems() {
    // One buffer and one item array for each report type, indexed by the type's enum value;
    // GetInputItems and GetInputReportBuffer read index 0.
    for (int t = 0; t < hid::kReportTypeCount; ++t) {
        const auto type = static_cast<ReportType>(t);
        // Each buffer is zero-filled to that type's report length from the capabilities.
        m_ReportBuffers[t].assign(reportLength(m_Caps, type), 0);
        std::vector<HidReportItem>& items = m_Items[t];
        items.clear();
        for (const hid::ButtonCaps& caps : m_Preparsed.buttonCaps[t]) {
            HidReportItem item;
            item.IsButtonData = true;
            item.UsagePage = caps.UsagePage;
            item.ReportID = caps.ReportID;
            item.UsageMin = caps.UsageMin;
            // A cap with a single usage gets UsageMax equal to UsageMin, so the range check in
            // UnpackInputReport still applies.
            item.UsageMax = caps.IsRange ? caps.UsageMax : caps.UsageMin;
            // The list is sized to the most usages the page can report; UnpackInputReport writes
            // into it but never grows it.
            item.Usages.assign(hid::maxUsageListLength(m_Preparsed, type, caps.UsagePage), 0);
            items.push_back(std::move(item));
        }
        for (const hid::ValueCaps& caps : m_Preparsed.valueCaps[t]) {
            // Each usage of a value range becomes its own item; e.g. a range of usages 0x30 to
            // 0x32 yields three items.
            const std::uint32_t last = caps.IsRange ? caps.UsageMax : caps.UsageMin;
            for (std::uint32_t usage = caps.UsageMin; usage <= last; ++usage) {
                HidReportItem item;
                item.UsagePage = caps.UsagePage;
                item.ReportID = caps.ReportID;
                item.Usage = static_cast<std::uint16_t>(usage);
                items.push_back(std::move(item));
            }
        }
    }
}

void CHidDevice::Close() {
    std::unique_lock lock(m_Lock);
    // When already closed there is nothing to release, so a second Close does nothing.
    if (m_Connection == nullptr)
        return;
    // Released once the interface is closed below, at the end of this call.
    const PeripheralLock held = std::move(m_PeripheralLock);
    // Wake a transfer running on another thread and let it leave before the descriptor goes.
    m_Connection->abort();
    // Waits until every transfer begun with beginTransfer has called endTransfer; the wait gives
    // up m_Lock so endTransfer can take it.
    m_Idle.wait(lock, [this] { return m_Active == 0; });
    // The connection is destroyed only now, when no transfer still holds the raw pointer that
    // beginTransfer returned.
    m_Connection.reset();
    m_Preparsed = {};
    m_Caps = {};
    m_Attributes = {};
    for (auto& buffer : m_ReportBuffers)
        buffer.clear();
    for (auto& items : m_Items)
        items.clear();
    m_InterfaceNumber = 0;
    m_CollectionNumber = 0;
}

hid::HidConnection* CHidDevice::beginTransfer() {
    std::lock_guard lock(m_Lock);
    if (m_Connection == nullptr)
        return nullptr;
    // The raw pointer stays valid until the matching endTransfer, because Close waits for this
    // count to reach zero.
    ++m_Active;
    return m_Connection.get();
}

void CHidDevice::endTransfer() {
    std::lock_guard lock(m_Lock);
    --m_Active;
    // Wakes a Close waiting for the count; each beginTransfer that returned non-null must be
    // paired with exactly one call here.
    m_Idle.notify_all();
}

void CHidDevice::CancelIo() {
    std::lock_guard lock(m_Lock);
    // Aborts without waiting: unlike Close, the connection and capabilities remain, and later
    // transfers fail.
    if (m_Connection != nullptr)
        m_Connection->abort();
}

bool CHidDevice::IsOpen() const {
    std::lock_guard lock(m_Lock);
    return m_Connection != nullptr;
}

int CHidDevice::ReadReport(std::uint8_t* buffer, std::size_t length, std::size_t* got,
                           int timeoutMs) {
    // Reset first so that every failure path reports 0 bytes.
    if (got != nullptr)
        *got = 0;
    if (buffer == nullptr || length == 0)
        return 0;
    std::size_t scratchSize = 0;
    bool filter = false;
    {
        std::lock_guard lock(m_Lock);
        // The flag and the length are read under the lock, because Open and Close change them.
        filter = m_Preparsed.usesReportIds;
        // The scratch buffer is at least as long as the caller's buffer, the input report length
        // and 64 bytes, so a report is read whole before it is cut; e.g. length 8 with an input
        // length of 33 gives 64.
        scratchSize = std::max<std::size_t>({length, m_Caps.InputReportByteLength, 64});
    }
    hid::HidConnection* const connection = beginTransfer();
    if (connection == nullptr)
        return 0;

    std::vector<std::uint8_t> scratch(scratchSize);
    // One deadline covers the whole loop, so skipped reports of other collections use up the same
    // time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = 0;
    for (;;) {
        std::size_t n = 0;
        const hid::IoStatus status = connection->read(scratch, remainingMs(timeoutMs, deadline), n);
        // An empty report carries nothing, not even an id: treat it as a failed read.
        if (status != hid::IoStatus::Ok || n == 0)
            break;
        // Reports of the interface's other collections are not ours.
        if (filter && !m_Preparsed.ownsInputReport(scratch[0])) {
            // With no time left the loop stops instead of polling again; an endless wait returns
            // -1 here and keeps reading.
            if (remainingMs(timeoutMs, deadline) == 0)
                break;
            continue;
        }
        // A report longer than the caller's buffer is cut; e.g. 64 bytes read into an 8-byte
        // buffer delivers 8.
        const std::size_t delivered = std::min(n, length);
        std::copy_n(scratch.begin(), delivered, buffer);
        if (got != nullptr)
            *got = delivered;
        hid::logReport(false, {buffer, delivered});
        result = 1;
        break;
    }
    // Every path after a successful beginTransfer must reach this call, or Close would wait
    // forever.
    endTransfer();
    return result;
}

int CHidDevice::WriteReport(const std::uint8_t* buffer, std::size_t length, std::size_t* written,
                            int timeoutMs) {
    if (written != nullptr)
        *written = 0;
    if (buffer == nullptr || length == 0)
        return 0;
    hid::HidConnection* const connection = beginTransfer();
    if (connection == nullptr)
        return 0;
    std::size_t n = 0;
    const hid::IoStatus status = connection->write({buffer, length}, timeoutMs, n);
    // Success rests on the status alone; the byte count is not compared with length, unlike in
    // SetOutputReport.
    const int result = status == hid::IoStatus::Ok ? 1 : 0;
    if (result) {
        if (written != nullptr)
            *written = n;
        hid::logReport(true, {buffer, length});
    }

    endTransfer();
    return result;
}

int CHidDevice::SetOutputReport(const std::uint8_t* buffer, std::size_t length, int timeoutMs) {
    if (buffer == nullptr || length == 0)
        return 0;
    hid::HidConnection* const connection = beginTransfer();
    if (connection == nullptr)
        return 0;
    std::size_t n = 0;
    const hid::IoStatus status = connection->writeOutput({buffer, length}, timeoutMs, n);
    // Here a short write fails: success needs every byte sent.
    const int result = status == hid::IoStatus::Ok && n == length ? 1 : 0;
    if (result)
        hid::logOutputReport({buffer, length});
    endTransfer();
    return result;
}

bool CHidDevice::UnpackInputReport(const std::uint8_t* report, std::size_t reportLength,
                                   std::span<HidReportItem> items,
                                   const HidPreparsedData& preparsed) {
    if (report == nullptr || reportLength == 0)
        return false;
    const std::span<const std::uint8_t> data(report, reportLength);
    // The first byte is the report id (0 when the interface uses none), compared with each item's
    // ReportID.
    const std::uint32_t reportId = report[0];
    std::vector<std::uint16_t> pressed;
    for (HidReportItem& item : items) {
        // Items of other report ids keep their previous contents, IsDataSet included.
        if (item.ReportID != reportId)
            continue;
        if (item.IsButtonData) {
            pressed.clear();
            // Gathers the pressed usages of the item's page, limited to the list size; the loop
            // below keeps only this item's range.
            item.Status = hid::getUsages(preparsed, ReportType::Input, item.UsagePage, data,
                                         item.Usages.size(), pressed);
            // Keep only the usages of this item's range, packed to the front.
            std::size_t kept = 0;
            for (std::uint16_t usage : pressed) {
                // E.g. with UsageMin 1, UsageMax 3 and pressed usages {2, 5}, Usages becomes {2,
                // 0, ...}; the trailing zeros mark the end.
                if (usage >= item.UsageMin && usage <= item.UsageMax && kept < item.Usages.size())
                    item.Usages[kept++] = usage;
            }
            std::fill(item.Usages.begin() + static_cast<std::ptrdiff_t>(kept), item.Usages.end(),
                      0);
        } else {
            item.Status = hid::getUsageValue(preparsed, ReportType::Input, item.UsagePage,
                                             item.Usage, data, item.Value);
            // A value that cannot be read stops the unpack at once; this item and those after it
            // keep their previous contents.
            if (item.Status != hid::HIDP_STATUS_SUCCESS)
                return false;
            // The scaled read's status replaces the raw read's, and its failure does not stop the
            // unpack.
            item.Status = hid::getScaledUsageValue(preparsed, ReportType::Input, item.UsagePage,
                                                   item.Usage, data, item.ScaledValue);
        }
        // Set even when Status records a failed button or scaled read, so Status has to be checked
        // as well.
        item.IsDataSet = true;
    }
    return true;
}

}  // namespace qm
