// Mousepad and headset: on their cable only; the status block is read without a link query.
#pragma once

#include "device/model/tessarin_usb_device.h"

namespace qm {

class CTessarinCabledDevice : public CTessarinUSBDevice {
public:
    using CTessarinUSBDevice::CTessarinUSBDevice;
    void ReadPowerStatus() override;
    void DeferredOperation1() override;
};

}  // namespace qm
