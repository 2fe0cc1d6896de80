/*
 * Sets one lighting-table row onto a page built from "LightControl.ui": it enables, disables,
 * shows or hides named child widgets, picks the colour tab and rewrites the two direction captions
 * through the caller's text lookup. Widgets that are not found are skipped without error.
 */
#include "light_row.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QWidget>

#include <utility>

namespace qm::ui {
namespace {

QWidget* named(QWidget* root, const char* name) {
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}

void enable(QWidget* root, const char* name, bool on) {
    if (QWidget* widget = named(root, name))
        widget->setEnabled(on);
}

void show(QWidget* root, const char* name, bool on) {
    if (QWidget* widget = named(root, name))
        widget->setVisible(on);
}

}  // namespace

void showLightRow(QWidget* root, const app::LightControlRow& row, bool sameModeAllowed,
                  const std::function<QString(const char* key)>& text) {
    // A null root does nothing, so the page may call this before its layout exists.
    if (root == nullptr)
        return;
    // The effect list stays enabled in every row; only the controls below depend on the row.
    enable(root, "lighteffect_layout", true);
    enable(root, "deng_7color_check", row.sevenColour);
    enable(root, "deng_color_layout", row.colour);
    enable(root, "colorpallet_layout", row.colour);
    enable(root, "deng_light_layout", row.brightness);
    // Speed has three states: Hidden hides the layout, and a shown state other than Enabled leaves
    // it visible but greyed.
    show(root, "deng_speed_layout", row.speed != app::Shown::Hidden);
    enable(root, "deng_speed_layout", row.speed == app::Shown::Enabled);
    enable(root, "deng_fx_layout", row.direction);
    enable(root, "light_color_layout", row.colourLayout);
    show(root, "lightcustom_layout", row.customGroup);
    show(root, "light_combo_ZZCCmodeSelectLayout", row.zzcc);
    show(root, "light_combo_AudiomodeSelectLayout", row.audio);
    // The same-mode control shows only when both the row and the caller's flag allow it.
    show(root, "deng_same_mode", row.sameModeAllowed && sameModeAllowed);
    if (auto* tabs = root->findChild<QStackedWidget*>(QStringLiteral("light_color_tablayout")))
        tabs->setCurrentIndex(row.colourTab);
    // The row's caption choice gives one language key for each side; each key is stored as the
    // button's "textkey" property next to its translated text.
    const app::CaptionKeys captions = app::directionCaptionKeys(row.captions);
    for (const auto& [name, key] : {std::pair{"deng_FXL_check", captions.left},
                                    std::pair{"deng_FXR_check", captions.right}}) {
        if (auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
            button->setProperty("textkey", QString::fromLatin1(key));
            button->setText(text(key));
        }
    }
}

}  // namespace qm::ui
