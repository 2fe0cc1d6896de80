/*
 * Finds a page's key buttons and light buttons under its SelectPanel and gives the lights a
 * starting colour. bindKeyButtons returns two vectors sized by the key and LED counts. Slot n
 * holds the button whose object name splits into prefix key_ and index n, or whose userdata
 * property splits into light_ and n; slots with no such button stay null. Each light found starts
 * white through setLedButtonColour, which stores the colour in the button's ledColour property and
 * draws it as a bottom border.
 */
#include "key_buttons.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <string>

#include "app/event_routes.h"

namespace qm::shell {
namespace {

// The index of name when it is prefix (compared ignoring case) plus a decimal index.
std::optional<int> indexAfter(const QString& name, const char* prefix) {
    const std::string text = name.toStdString();
    const auto split = app::splitControlName(text);
    // Comparing with startsWith and then requiring the same length amounts to a case-insensitive
    // equality between the split prefix and prefix.
    if (!split ||
        !QString::fromStdString(std::string(split->prefix))
             .startsWith(QLatin1String(prefix), Qt::CaseInsensitive) ||
        split->prefix.size() != std::char_traits<char>::length(prefix))
        return std::nullopt;
    return split->index;
}

}  // namespace

PageKeyButtons bindKeyButtons(QWidget* page, int keyCount, int ledCount) {
    PageKeyButtons bound;
    // Negative counts give empty vectors.
    bound.keys.assign(static_cast<std::size_t>(std::max(keyCount, 0)), nullptr);
    bound.leds.assign(static_cast<std::size_t>(std::max(ledCount, 0)), nullptr);
    QWidget* panel =
        page != nullptr ? page->findChild<QWidget*>(QStringLiteral("SelectPanel")) : nullptr;
    if (panel == nullptr)
        return bound;
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
        // A button can be both a key and a light, since the name and the userdata are checked
        // separately.
        if (const auto key = indexAfter(button->objectName(), "key_"); key && *key < keyCount)
            bound.keys[static_cast<std::size_t>(*key)] = button;
        const QString userData = button->property("userdata").toString();
        if (const auto led = indexAfter(userData, "light_"); led && *led < ledCount) {
            bound.leds[static_cast<std::size_t>(*led)] = button;
            setLedButtonColour(button, QColor(255, 255, 255, 255));
        }
    }
    return bound;
}

void setLedButtonColour(QAbstractButton* button, const QColor& colour) {
    if (button == nullptr)
        return;
    button->setProperty("ledColour", colour);
    // The light is the button's bottom edge, so the key's caption stays readable.
    button->setStyleSheet(
        QStringLiteral("border-bottom: 3px solid %1;").arg(colour.name(QColor::HexArgb)));
}

}  // namespace qm::shell
