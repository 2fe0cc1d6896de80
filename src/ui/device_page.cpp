/*
 * Builds the page controller for a device according to its kind, and ties a notice widget to that
 * controller. createController checks the device's Kind() against the keyboard, mouse, mousepad
 * and headset kinds, and also checks the object's class with dynamic_cast before making that
 * kind's page. A kind with no page, or a class that does not match, gives null. createDevicePage
 * then hands a live controller its notice. The controller's destructor detaches the notice unless
 * the page has already deleted it.
 */
#include "device_page.h"

#include "device/model/keyboard_device.h"
#include "device/model/peripheral_devices.h"
#include "external_control_notice.h"
#include "headset_page.h"
#include "keyboard_page.h"
#include "mouse_page.h"
#include "mousepad_page.h"
#include "protocol/usb_interface_record.h"

namespace qm::ui {

DevicePage::~DevicePage() {
    // m_Notice is a QPointer, so it turns null once the page deletes the notice. Only in that case
    // is detaching skipped.
    if (m_Notice)
        static_cast<ExternalControlNotice*>(m_Notice.data())->Detach();
}

void DevicePage::KeepNotice(ExternalControlNotice* notice) {
    m_Notice = notice;
}

namespace {

std::unique_ptr<DevicePage> createController(QWidget* page, CTessarinUSBDevice& device,
                                             const PageServices& services) {
    const int kind = device.Kind();
    // Both the kind and the object's class must match. A keyboard kind whose object is not a
    // keyboard class falls through the remaining checks and ends as null.
    if (kind == DEVICE_KEYBOARD || kind == DEVICE_KEYBOARD_24G) {
        if (auto* keyboard = dynamic_cast<CTessarinKeyboardDevice*>(&device))
            return std::make_unique<KeyboardPage>(page, *keyboard, services);
    }
    if (kind == DEVICE_MOUSE || kind == DEVICE_MOUSE_24G) {
        if (auto* mouse = dynamic_cast<CTessarinMouseDevice*>(&device))
            return std::make_unique<MousePage>(page, *mouse, services);
    }
    if (kind == DEVICE_MOUSEPAD) {
        if (auto* pad = dynamic_cast<CTessarinMousePadDevice*>(&device))
            return std::make_unique<MousepadPage>(page, *pad, services);
    }
    if (kind == DEVICE_HEADSET) {
        if (auto* headset = dynamic_cast<CTessarinHS6533Device*>(&device))
            return std::make_unique<HeadsetPage>(page, *headset, services);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<DevicePage> createDevicePage(QWidget* page, CTessarinUSBDevice& device,
                                             const PageServices& services) {
    std::unique_ptr<DevicePage> controller = createController(page, device, services);
    // Every page says when an SDK client streams colours to its device: a widget of the page
    // (Qt deletes it with the page) that follows the device while the controller lives.
    if (controller && page != nullptr)
        controller->KeepNotice(new ExternalControlNotice(page, device, services.translate));
    return controller;
}

}  // namespace qm::ui
