// The power display of a selector entry ("MpDevicePower"): the battery level, the power state,
// the wireless logo of a mouse through its receiver and, for a mousepad, the phone on its
// charging pad.
#pragma once

#include <functional>
#include <string>

#include "protocol/power_status.h"

class QWidget;

namespace qm::shell {

enum class PowerDisplayKind { Mouse, Mousepad, Other };

// The language key of the phone type byte: 1 iPhone, 2 Samsung, 3 another phone, else none.
const char* phoneTypeKey(std::uint8_t phoneType);

// Shows status in display's controls ("device_Power_progress", "device_power_value",
// "device_wuxian_logo", "device_power_status", "device_phone_type"); controls the layout lacks
// are skipped.
void showPowerStatus(QWidget& display, const PowerStatus& status, PowerDisplayKind kind,
                     const std::function<std::string(const std::string& key)>& translate);

}  // namespace qm::shell
