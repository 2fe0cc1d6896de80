// Arbitrary report descriptors and reports through the parser and every unpack function. Besides
// the sanitizers, it checks what callers rely on: a failed parse leaves no collections, caps
// counts match the caps, and a usage list sized by maxUsageListLength never overflows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "device/hid/report_descriptor.h"

namespace {

using namespace qm::hid;

// Enough to reach every kind of field without making one input slow.
constexpr std::size_t kMaxCapsChecked = 32;
// The usage walk is inclusive, so at most 17 usages are read from each value range.
constexpr std::uint32_t kMaxUsagesChecked = 16;
// The caps counts are checked for every collection, but only the first 16 collections are
// unpacked, each under at most 8 of its report ids.
constexpr std::size_t kMaxCollectionsUnpacked = 16;
constexpr std::size_t kMaxIdsPerCollection = 8;

// Aborting makes the fuzzer record the current input as a crash.
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// These are the statuses an unpack call may return, and any other value fails the run.
bool knownStatus(std::uint32_t status) {
    switch (status) {
        case HIDP_STATUS_SUCCESS:
        case HIDP_STATUS_NULL:
        case HIDP_STATUS_INVALID_REPORT_LENGTH:
        case HIDP_STATUS_USAGE_NOT_FOUND:
        case HIDP_STATUS_BAD_LOG_PHY_VALUES:
        case HIDP_STATUS_BUFFER_TOO_SMALL:
        case HIDP_STATUS_INCOMPATIBLE_REPORT_ID:
            return true;
        default:
            return false;
    }
}

// Lists are indexed 0 for input, 1 for output and 2 for feature, matching the ReportType cast in
// unpack. Every listed input report id must also be owned by the collection.
void checkCaps(const Collection& collection) {
    const Caps& caps = collection.caps;
    check(caps.NumberInputButtonCaps == collection.buttonCaps[0].size());
    check(caps.NumberOutputButtonCaps == collection.buttonCaps[1].size());
    check(caps.NumberFeatureButtonCaps == collection.buttonCaps[2].size());
    check(caps.NumberInputValueCaps == collection.valueCaps[0].size());
    check(caps.NumberOutputValueCaps == collection.valueCaps[1].size());
    check(caps.NumberFeatureValueCaps == collection.valueCaps[2].size());
    for (std::uint8_t id : collection.inputReportIds) {
        check(collection.ownsInputReport(id));
    }
}

// getUsages is given exactly the capacity that maxUsageListLength reports, so BUFFER_TOO_SMALL
// would mean that length undercounts the page.
void unpack(const Collection& collection, ReportType type, std::span<const std::uint8_t> report) {
    const auto t = static_cast<std::size_t>(type);
    std::vector<std::uint16_t> usages;
    const auto& buttons = collection.buttonCaps[t];
    for (std::size_t i = 0; i < std::min(buttons.size(), kMaxCapsChecked); ++i) {
        const std::uint16_t page = buttons[i].UsagePage;
        const std::size_t capacity = maxUsageListLength(collection, type, page);
        const std::uint32_t status = getUsages(collection, type, page, report, capacity, usages);
        check(knownStatus(status));
        check(status != HIDP_STATUS_BUFFER_TOO_SMALL);
        check(usages.size() <= capacity);
    }
    const auto& values = collection.valueCaps[t];
    for (std::size_t i = 0; i < std::min(values.size(), kMaxCapsChecked); ++i) {
        const ValueCaps& caps = values[i];
        // last never exceeds UsageMax. For example, UsageMin 5 and UsageMax 100 give last 21,
        // while a UsageMax below UsageMin reads nothing.
        const std::uint32_t last =
            std::min<std::uint32_t>(caps.UsageMax, caps.UsageMin + kMaxUsagesChecked);
        for (std::uint32_t usage = caps.UsageMin; usage <= last; ++usage) {
            std::uint32_t raw = 0;
            std::int32_t scaled = 0;
            const auto u = static_cast<std::uint16_t>(usage);
            check(knownStatus(getUsageValue(collection, type, caps.UsagePage, u, report, raw)));
            check(knownStatus(
                getScaledUsageValue(collection, type, caps.UsagePage, u, report, scaled)));
        }
    }
}

}  // namespace

// Input: two bytes giving the descriptor length, the descriptor, then one report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 2, size - 2);
    // The length is little-endian and clipped to the bytes that follow. For example, 0x10 0x00
    // followed by 8 bytes gives an 8-byte descriptor and an empty report.
    const std::size_t length = std::min<std::size_t>(data[0] | (data[1] << 8), rest.size());
    const std::span<const std::uint8_t> descriptor = rest.first(length);
    const std::span<const std::uint8_t> report = rest.subspan(length);

    std::vector<Collection> collections;
    if (!parseReportDescriptor(descriptor, collections)) {
        check(collections.empty());
        return 0;
    }
    // Any parse yielding more than 255 collections fails the run.
    check(collections.size() <= 255);
    // The report as given, and again under each id of the collection so that fields are read.
    std::vector<std::uint8_t> withId(std::max<std::size_t>(report.size(), 1), 0);
    // withId keeps at least one byte so it can carry an id even when the report is empty, and the
    // remaining bytes copy the report.
    std::copy(report.begin(), report.end(), withId.begin());
    for (std::size_t c = 0; c < collections.size(); ++c) {
        const Collection& collection = collections[c];
        checkCaps(collection);
        // Every collection still had its caps checked above, even past the 16th.
        if (c >= kMaxCollectionsUnpacked) {
            continue;
        }
        const std::size_t ids = std::min(collection.allReportIds.size(), kMaxIdsPerCollection);
        for (ReportType type : {ReportType::Input, ReportType::Output, ReportType::Feature}) {
            unpack(collection, type, report);
            for (std::size_t i = 0; i < ids; ++i) {
                withId[0] = collection.allReportIds[i];
                unpack(collection, type, withId);
            }
        }
    }
    return 0;
}
