// The four peripheral classes. What they share with the base is here; their own settings blocks,
// key tables and lighting come with their features, each class in its own header.
#pragma once

#include <memory>

#include "device/model/cabled_device.h"
#include "device/model/headset_device.h"
#include "device/model/keyboard_device.h"
#include "device/model/linked_device.h"
#include "device/model/mouse_device.h"
#include "device/model/mousepad_device.h"
#include "device/model/tessarin_usb_device.h"
#include "profile/basic_profile_data.h"

namespace qm {

// The connection mode a peripheral of this kind is opened in: through its receiver (kinds 6, 9),
// on its cable (1, 2), or none set (mousepad, headset).
int connectionModeFor(std::uint16_t kind);

// The device class for a kind (1 and 9 keyboard, 2 and 6 mouse, 3 mousepad, 7 headset); null
// for any other kind.
std::unique_ptr<CTessarinUSBDevice> createDevice(std::uint16_t kind, DeviceContext& context);

}  // namespace qm
