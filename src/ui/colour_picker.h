// CColorSelectWnd: the lighting pages' colour picker dialog. A palette ("Pallet"), the channel
// edits, 20 preset colours and 20 collected colours from "color_option_info.config" (saved as
// they change), and the 7-colour choice when the opener offers it. "okbtn" accepts; the caller
// then applies colour() or the 7-colour choice like a palette pick.
#pragma once

#include <QColor>
#include <QDialog>

#include <array>
#include <functional>
#include <string>

#include "app/colour_options.h"

class QAbstractButton;
class QLineEdit;

namespace qm::ui {

class ColourPalette;

class CColorSelectWnd : public QDialog {
    Q_OBJECT
public:
    using Translate = std::function<QString(const char* key)>;
    CColorSelectWnd(std::string userFile, std::string defaultFile, bool offerSevenColour,
                    const QColor& start, const Translate& translate, QWidget* parent = nullptr);

    QColor colour() const { return m_Colour; }
    bool sevenColour() const { return m_SevenColour; }
    const app::ColourOptions& options() const { return m_Options; }

    // What the controls do (public for the tests).
    void pickFromPalette(const QColor& colour);
    void commitChannels();
    void clickPreset(int index);
    void clickCollected(int index);
    void chooseSevenColour(bool on);

private:
    void setCurrent(const QColor& colour);
    void collect();
    void showEdits();
    void showOptions();
    void save();

    std::string m_UserFile;
    bool m_Writable = true;
    app::ColourOptions m_Options;
    QColor m_Colour;
    bool m_SevenColour = false;
    ColourPalette* m_Palette = nullptr;
    std::array<QLineEdit*, 3> m_Edits{};
    QAbstractButton* m_Show = nullptr;
    QAbstractButton* m_Seven = nullptr;
    std::array<QAbstractButton*, app::kColourOptions> m_Presets{};
    std::array<QAbstractButton*, app::kColourOptions> m_Collected{};
};

// The style sheet that shows a colour as an option's background.
QString swatchStyle(const QColor& colour, bool selected);

}  // namespace qm::ui
