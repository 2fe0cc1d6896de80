// Shows one row of a lighting enable table on a lighting page built from "LightControl.ui":
// which controls are enabled or shown, the colour tab and the direction captions.
#pragma once

#include <QString>

#include <functional>

#include "app/light_controls.h"

class QWidget;

namespace qm::ui {

// text: the language text of a key. sameModeAllowed: whether "deng_same_mode" may show at all.
void showLightRow(QWidget* root, const app::LightControlRow& row, bool sameModeAllowed,
                  const std::function<QString(const char* key)>& text);

}  // namespace qm::ui
