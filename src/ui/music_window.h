// CMusicWnd ("MusicWnd"): the capture program's four named music styles. Four tabs
// ("audio_select_tab1" ... "audio_select_tab4") choose the style, the name edits
// ("audio_edit_name1" ... "audio_edit_name4") hold the names (an emptied name of the second to
// fourth style gets its default back), and the sliders ("audio_r_slider", "audio_g_slider",
// "audio_b_slider") set the chosen style's colour. "okbtn" stores them in "AudioFile.json" and
// hands the chosen colour to whoever feeds the capture program; closing keeps the file as it was.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/audio_file.h"

class QAbstractButton;
class QAbstractSlider;
class QLineEdit;

namespace qm::ui {

class CMusicWnd : public QDialog {
public:
    using Translate = std::function<QString(const char* key)>;
    // The colour values for the capture program (data 10), after the styles were stored.
    using ColourSink = std::function<void(const std::array<std::int32_t, 10>& values)>;

    CMusicWnd(std::string userFile, std::string defaultFile, Translate translate,
              QWidget* parent = nullptr, ColourSink sink = {});

    const app::AudioStyleSettings& settings() const { return m_Settings; }
    // "okbtn": stores the styles and sends the colour; the window closes with result 1.
    void accept() override;

private:
    void select(int style);
    void nameEdited(int style);
    void showColour();

    std::string m_UserFile;
    app::AudioStyleSettings m_Settings;
    ColourSink m_Sink;
    std::array<QAbstractButton*, app::kAudioStyles> m_Tabs{};
    std::array<QLineEdit*, app::kAudioStyles> m_Names{};
    std::array<QAbstractSlider*, 3> m_Sliders{};
};

}  // namespace qm::ui
