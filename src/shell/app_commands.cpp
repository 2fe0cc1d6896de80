/*
 * Runs the CLI's commands one at a time on the GUI thread and finds the devices they act on. run
 * queues each command with its reply and drains the queue; wait spins a local QEventLoop while
 * device work finishes, so a command arriving meanwhile enters run again, only joins the queue,
 * and runs after the current one. attached gives a reason when no usable device of the kind is
 * found.
 */
#include "app_commands.h"

#include <QEventLoop>
#include <QPointer>

#include "cli/cli_app.h"
#include "cli/cli_context.h"

namespace qm::shell {

void AppCommands::run(control::CommandRequest command,
                      control::ControlHandler::CommandReply reply) {
    m_Queue.emplace_back(std::move(command), std::move(reply));
    // A command that arrives while one waits on its device work (in wait's local loop) runs
    // after it, not inside it.
    if (m_Running)
        return;
    m_Running = true;
    // The reply is sent as soon as its command ends, and the next queued command starts only then.
    while (!m_Queue.empty()) {
        auto [request, answer] = std::move(m_Queue.front());
        m_Queue.pop_front();
        answer(cli::runHosted(request.args, request.json, m_Backend, *this));
    }
    m_Running = false;
}

CTessarinUSBDevice* AppCommands::attached(std::uint16_t kind, std::string& why) {
    const std::string name = cli::peripheralName(kind);
    // The first device of the kind's group with an open transport decides the answer; closed ones
    // are passed over.
    for (CTessarinUSBDevice* each : m_Manager.Devices(kindGroup(kind))) {
        if (!each->Transport().IsOpen())
            continue;
        const int entry = m_Manager.EntryOf(*each);
        // A negative entry means the manager has no entry for the device, and the online check is
        // skipped.
        if (entry >= 0 && m_Manager.IsOnline(entry) == false) {
            why = "the " + name + " behind its receiver is switched off or out of reach";
            return nullptr;
        }
        if (m_ReadBack.count(each) == 0) {
            why = "the app is still reading the " + name + "; try again in a moment";
            return nullptr;
        }
        return each;
    }
    why = "no " + name + " found";
    return nullptr;
}

CTessarinUSBDevice* AppCommands::device(std::uint16_t kind) {
    const std::vector<CTessarinUSBDevice*> devices = m_Manager.Devices(kindGroup(kind));
    for (CTessarinUSBDevice* each : devices)
        if (each->Transport().IsOpen())
            return each;
    // When none is open, the first device is returned anyway, and null when the group is empty.
    return devices.empty() ? nullptr : devices.front();
}

int AppCommands::wait(const WorkTicket& ticket) {
    if (!ticket.done()) {
        QEventLoop loop;
        // QPointer lets a completion that comes after the loop is gone do nothing.
        ticket.onDone([guard = QPointer<QEventLoop>(&loop)](int) {
            if (guard)
                guard->quit();
        });
        // The app quitting ends the loop too; the ticket then says what came of the work.
        loop.exec();
    }
    return ticket.result();
}

}  // namespace qm::shell
