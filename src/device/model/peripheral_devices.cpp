/*
 * Holds the power-status and deferred-operation behaviour of the linked and cabled peripherals,
 * plus the mapping from kind to connection mode and to class. Power reads are queued only while
 * they are not paused and the transport is open. The linked class's deferred operation reloads the
 * profile before showing the page again; the cabled one only shows it again.
 */
#include "device/model/peripheral_devices.h"

#include "platform/trace.h"

namespace qm {

bool CTessarinLinkedDevice::linkOnline() {
    // On the cable the link query answers yes without an exchange.
    return m_Transport.IsOpen() && m_Transport.IsPeripheralOnline();
}

void CTessarinLinkedDevice::ReadPowerStatus() {
    if (!m_PowerReadsPaused && m_Transport.IsOpen())
        queueStatusRead();
}

void CTessarinLinkedDevice::DeferredOperation1() {
    LoadProfile();
    ApplyToPage();
}

void CTessarinCabledDevice::ReadPowerStatus() {
    if (!m_PowerReadsPaused && m_Transport.IsOpen())
        queueStatusRead();
}

void CTessarinCabledDevice::DeferredOperation1() {
    ApplyToPage();
}

int connectionModeFor(std::uint16_t kind) {
    if (isReceiverKind(kind))
        return kModeReceiver;
    // Any other kind that is not a receiver kind, including one createDevice has no class for,
    // gets the cable mode.
    return kind == DEVICE_MOUSEPAD || kind == DEVICE_HEADSET ? kModeUnset : kModeCable;
}

std::unique_ptr<CTessarinUSBDevice> createDevice(std::uint16_t kind, DeviceContext& context) {
    switch (kind) {
        case DEVICE_KEYBOARD:
        case DEVICE_KEYBOARD_24G:
            return std::make_unique<CTessarinKeyboardDevice>(context);
        case DEVICE_MOUSE:
        case DEVICE_MOUSE_24G:
            return std::make_unique<CTessarinMouseDevice>(context);
        case DEVICE_MOUSEPAD:
            return std::make_unique<CTessarinMousePadDevice>(context);
        case DEVICE_HEADSET:
            return std::make_unique<CTessarinHS6533Device>(context);
        default:
            return nullptr;
    }
}

}  // namespace qm
