/*
 * Connects one interface of a plugged virtual device to the HID connection calls, with reads
 * served from a shared report queue and writes sent to the bus core. Both directions check the
 * queue's abort flag first, then whether that direction is allowed and whether the core still has
 * the plug present. A write must match an output report declared by the interface, waits the
 * core's output delay, and then goes to the command handler or the headset lighting handler, or is
 * simply accepted. abort marks the shared queue aborted, so later calls on it return Aborted.
 */
#include "emulator/virtual_connection.h"

#include "emulator/descriptors.h"
#include "platform/trace.h"

namespace qm::emu {

VirtualConnection::VirtualConnection(std::shared_ptr<BusCore> core, std::shared_ptr<Plug> plug,
                                     std::size_t interfaceIndex, std::shared_ptr<ReportQueue> queue,
                                     bool canRead, bool canWrite)
    : m_Core(std::move(core)),
      m_Plug(std::move(plug)),
      m_Interface(interfaceIndex),
      m_Queue(std::move(queue)),
      m_CanRead(canRead),
      m_CanWrite(canWrite) {}

hid::IoStatus VirtualConnection::read(std::span<std::uint8_t> buffer, int timeoutMs,
                                      std::size_t& got) {
    // got is cleared first, so every early return reports zero bytes.
    got = 0;
    if (m_Queue->aborted())
        return hid::IoStatus::Aborted;
    if (!m_CanRead || !m_Core->present(*m_Plug))
        return hid::IoStatus::Failed;
    return m_Queue->pop(buffer, timeoutMs, got);
}

hid::IoStatus VirtualConnection::write(std::span<const std::uint8_t> report, int /*timeoutMs*/,
                                       std::size_t& written) {
    written = 0;
    if (m_Queue->aborted())
        return hid::IoStatus::Aborted;
    if (!m_CanWrite || !m_Core->present(*m_Plug) || report.empty())
        return hid::IoStatus::Failed;
    // m_Interface must be a valid index into the plug's interface list.
    const InterfaceLayout& layout = m_Plug->identity.interfaces[m_Interface];
    const OutputReport* output = layout.output(report[0]);
    // The first byte is the report id. A report longer than that id's declared output size is
    // refused, but a shorter one passes this check.
    if (output == nullptr || report.size() > output->size) {
        tracef("virtual: %s: no output report 0x%02x of %zu bytes on interface %d",
               m_Plug->identity.name.c_str(), report[0], report.size(), layout.number);
        return hid::IoStatus::Failed;
    }

    // Abort is checked again after the delay because it may be called while the write is sleeping.
    m_Core->clock().sleepFor(m_Core->timing().out);
    if (m_Queue->aborted())
        return hid::IoStatus::Aborted;

    // The command handler only receives command reports on interfaces that have a command
    // collection. On other interfaces, that id falls through to the lighting and presence checks.
    if (layout.commandCollection != 0 && report[0] == kCommandReportId) {
        // A report of another size reaches the device as it is, which refuses it.
        if (m_Core->command(*m_Plug, m_Interface, report) == BusCore::Outcome::Gone)
            return hid::IoStatus::Failed;
    } else if (report[0] == kHeadsetLightingReportId) {
        // A short lighting report reaches the headset as it is, which drops it.
        if (!m_Core->lighting(*m_Plug, report))
            return hid::IoStatus::Failed;
    } else if (!m_Core->present(*m_Plug)) {
        return hid::IoStatus::Failed;
    }
    // On success the whole report counts as written, whichever branch took it.
    written = report.size();
    return hid::IoStatus::Ok;
}

void VirtualConnection::abort() {
    m_Queue->abort();
}

}  // namespace qm::emu
