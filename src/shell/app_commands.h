// The commands quillmark-cli hands the running app: run one at a time on the GUI thread against
// the app's device objects, so that the app stays the one process talking to its peripherals.
#pragma once

#include <deque>
#include <set>
#include <utility>

#include "cli/device_session.h"
#include "device/model/device_manager.h"
#include "control/control_server.h"

namespace qm::shell {

class AppCommands final : public cli::DeviceHost {
public:
    // readBack: the devices read back since they arrived. All must outlive this.
    AppCommands(DeviceManager& manager, const cli::BackendChoice& backend,
                const std::set<const CTessarinUSBDevice*>& readBack)
        : m_Manager(manager), m_Backend(backend), m_ReadBack(readBack) {}

    // GUI thread: runs command after those before it and replies with what it printed.
    void run(control::CommandRequest command, control::ControlHandler::CommandReply reply);

    CTessarinUSBDevice* attached(std::uint16_t kind, std::string& why) override;
    CTessarinUSBDevice* device(std::uint16_t kind) override;
    // Runs a local event loop until the ticket is done: the window stays live meanwhile.
    int wait(const WorkTicket& ticket) override;

private:
    DeviceManager& m_Manager;
    const cli::BackendChoice& m_Backend;
    const std::set<const CTessarinUSBDevice*>& m_ReadBack;
    std::deque<std::pair<control::CommandRequest, control::ControlHandler::CommandReply>> m_Queue;
    bool m_Running = false;
};

}  // namespace qm::shell
