/*
 * Fills a power display widget from a PowerStatus by looking up its children by object name,
 * skipping any child the widget lacks. The level goes to the progress bar and percentage label,
 * the wireless logo shows only for a mouse through its receiver, and the state label gets an image
 * name for the skin plus a fallback glyph. Only mousepads show the phone type label. translate may
 * be empty, in which case the language key itself is shown.
 */
#include "power_display.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>

namespace qm::shell {

// Codes 1 to 3 map to their keys; any other value, 0 included, gives the no-device key. The
// returned key also serves as the label's image property.
const char* phoneTypeKey(std::uint8_t phoneType) {
    switch (phoneType) {
        case 1:
            return "Phone_type_iphone";
        case 2:
            return "Phone_type_samsung";
        case 3:
            return "Phone_type_other";
        default:
            return "Phone_type_no_device";
    }
}

void showPowerStatus(QWidget& display, const PowerStatus& status, PowerDisplayKind kind,
                     const std::function<std::string(const std::string& key)>& translate) {
    const auto text = [&](const std::string& key) {
        return QString::fromStdString(translate ? translate(key) : key);
    };
    // Capped at 100 only, so a reported 130 shows a full bar and "100%".
    const int level = std::min<int>(status.level(), 100);
    // Only a mouse counts as wireless; a mousepad through a receiver gets neither the logo nor the
    // wireless charging image.
    const bool wireless = kind == PowerDisplayKind::Mouse && status.throughReceiver();
    auto* progress = display.findChild<QProgressBar*>(QStringLiteral("device_Power_progress"));
    if (progress != nullptr)
        progress->setValue(level);
    if (auto* value = display.findChild<QLabel*>(QStringLiteral("device_power_value")))
        value->setText(QStringLiteral("%1%").arg(level));
    if (auto* logo = display.findChild<QLabel*>(QStringLiteral("device_wuxian_logo")))
        logo->setVisible(wireless);
    if (auto* state = display.findChild<QLabel*>(QStringLiteral("device_power_status"))) {
        // The image's name, which the skin styles; the glyph stands in where it has none.
        const char* image = "power";
        const char* glyph = "\u25AE";  // on battery
        // Only kExternalPower and kCharging change the look; every other state keeps the "power"
        // image and the battery glyph.
        switch (status.state()) {
            case PowerStatus::kExternalPower:
                image = "powered";
                glyph = "\u26A1";
                break;
            case PowerStatus::kCharging:
                image = wireless ? "wuxian_powering" : "powering";
                glyph = "\u21AF";
                break;
            default:
                break;
        }
        state->setProperty("image", QString::fromLatin1(image));
        state->setText(QString::fromUtf8(glyph));
    }
    // Charging through the receiver shows the charging image in place of the level bar.
    if (progress != nullptr)
        progress->setVisible(!(wireless && status.state() == PowerStatus::kCharging));
    if (auto* phone = display.findChild<QLabel*>(QStringLiteral("device_phone_type"))) {
        // For other kinds the label is only hidden, so it keeps whatever text it had.
        phone->setVisible(kind == PowerDisplayKind::Mousepad);
        if (kind == PowerDisplayKind::Mousepad) {
            const char* key = phoneTypeKey(status.phoneType());
            phone->setText(text(key));
            phone->setProperty("image", QString::fromLatin1(key));
        }
    }
}

}  // namespace qm::shell
