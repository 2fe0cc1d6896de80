#include "device/model/mouse_recoil.h"

#include <array>
#include <memory>
#include <vector>

#include "device/model/mouse_device.h"
#include "device/transport/config_session.h"
#include "platform/trace.h"

namespace qm {

int MouseRecoil::send(CUsbTransport& transport, const std::string& name,
                      std::span<const std::uint8_t> block) {
    // Behind its receiver nothing goes to a mouse that is switched off or out of reach.
    if (!transport.IsOpen() || !transport.IsPeripheralOnline())
        return kResultNoAnswer;
    std::array<std::uint8_t, report::kDeviceInfoSize> info{};
    if (const int read = transport.ReadDeviceInfo(info); read != kResultOk) {
        tracef("%s: recoil data not written: information block read failed (%d)", name.c_str(),
               read);
        return read;
    }
    if (!transport.IsPeripheralOnline())
        return kResultNoAnswer;
    return configSession(transport, [&] {
        if (!transport.IsPeripheralOnline())
            return kResultNoAnswer;
        return transport.WriteShootData(block);
    });
}

// ---- the mouse's operations ----

mouse::RecoilStore CTessarinMouseDevice::ShootData() const {
    return mouse::RecoilStore(UserDataFolder(), DefaultDataFolder());
}

WorkTicket CTessarinMouseDevice::WriteShootBlock() {
    if (!m_Transport.IsOpen())
        return WorkTicket::completed(kResultNoAnswer);
    // The files as the page last saved them; a missing one is the default it starts from.
    mouse::RecoilStore store = ShootData();
    store.restoreMissing();
    std::optional<std::vector<std::uint8_t>> built = mouse::recoilBlock(store.patterns());
    if (!built) {
        tracef("%s: the recoil block could not be built", m_DeviceName.c_str());
        return WorkTicket::completed(kResultInvalidParam);
    }
    auto block = std::make_shared<const std::vector<std::uint8_t>>(std::move(*built));
    // A newer write replaces one still waiting: it carries the four files whole.
    return runOnWorker(
        "recoil", [this, block] { return MouseRecoil::send(m_Transport, m_DeviceName, *block); },
        [this, block](int result) {
            if (result != kResultOk)
                tracef("%s: recoil block of %zu bytes not written (%d)", m_DeviceName.c_str(),
                       block->size(), result);
            return result;
        });
}

}  // namespace qm
