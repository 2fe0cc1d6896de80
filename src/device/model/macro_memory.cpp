#include "device/model/macro_memory.h"

#include "device/transport/config_session.h"
#include "macros/macro_block_plan.h"
#include "platform/trace.h"
#include "protocol/device_info_block.h"

namespace qm {

int MacroMemory::send(CUsbTransport& transport, const std::string& name,
                      const std::vector<std::uint8_t>& block) {
    if (block.empty())
        return 0;
    std::array<std::uint8_t, report::kDeviceInfoSize> info{};
    if (const int read = transport.ReadDeviceInfo(info); read != kResultOk) {
        // Without the block the memory size is unknown: nothing is sent.
        tracef("%s: macro block not written: information block read failed (%d)", name.c_str(),
               read);
        return -1;
    }
    const std::uint32_t capacity = DeviceInfoBlock::decode(info).macroCapacity();
    if (const int over = macros::macroBlockOverflow(block.size(), capacity); over > 0) {
        tracef("%s: macro block of %zu bytes does not fit %u bytes", name.c_str(), block.size(),
               capacity);
        return over;
    }
    const int result = configSession(transport, [&] { return transport.WriteMacroData(block); });
    if (result != kResultOk) {
        tracef("%s: macro block write failed (%d)", name.c_str(), result);
        return -1;
    }
    return 0;
}

}  // namespace qm
