// The keyboard's lighting page on the in-process virtual keyboard, driven through its control
// names as a user would: each mode shows the controls its row enables, a slider writes once it is
// released, keys dragged over with the rubber band take the colour in custom mode, the colour
// picker's channel edits. Data lives in a temporary folder; no modal window opens.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

#include "app/colour_options.h"
#include "app/light_controls.h"
#include "colour_picker.h"
#include "emulator/firmware_memory.h"
#include "keyboard_page_fixture.h"

using qm::PositionKeyCode;

class LightPageTest : public QObject, qm::testing::KeyboardPageFixture {
    Q_OBJECT

private:
    void pickMode(int mode) {
        auto* combo = named<QComboBox>("light_combo_modeSelect");
        const int item = combo->findData(mode);
        QVERIFY(item >= 0);
        pick("light_combo_modeSelect", item);
    }
    // Set on the control itself (a control inside a disabled container keeps its own state).
    bool ownEnabled(const char* name) { return !named(name)->testAttribute(Qt::WA_ForceDisabled); }
    bool shown(const char* name) { return !named(name)->isHidden(); }
    std::uint8_t deviceSetting(std::size_t byte) { return firmware().setting(0, byte); }

private slots:
    void initTestCase() { setUpHome(); }

    // The virtual keyboard, attached, with its page wired as the main window wires it. The tests
    // named "threaded..." run device work on the keyboard's worker, the others inline.
    void init() { setUpPage(QByteArray(QTest::currentTestFunction()).startsWith("threaded")); }
    void cleanup() { tearDown(); }

    void eachModeShowsTheControlsOfItsRow() {
        for (const int mode : {1, 3, 4, 5, 6, 11, 12, 16, 17, 18, 19, 20, 27, 28, 29}) {
            pickMode(mode);
            QCOMPARE(int{m_Keyboard->GetLightInfo().SelectItem}, mode);
            // The default list's codes are the indexes; the host-streamed modes go out as 0xFE.
            QCOMPARE(int{deviceSetting(1)}, mode == 29 ? 0xFE : mode);
            const qm::app::LightControlRow& row = qm::app::keyboardLightControls(mode);
            const QByteArray which = "mode " + QByteArray::number(mode);
            QVERIFY2(ownEnabled("deng_7color_check") == row.sevenColour, which);
            QVERIFY2(ownEnabled("deng_color_layout") == row.colour, which);
            QVERIFY2(ownEnabled("colorpallet_layout") == row.colour, which);
            QVERIFY2(ownEnabled("deng_light_layout") == row.brightness, which);
            QVERIFY2(shown("deng_speed_layout") == (row.speed != qm::app::Shown::Hidden), which);
            QVERIFY2(ownEnabled("deng_speed_layout") == (row.speed == qm::app::Shown::Enabled),
                     which);
            QVERIFY2(ownEnabled("deng_fx_layout") == row.direction, which);
            QVERIFY2(ownEnabled("light_color_layout") == row.colourLayout, which);
            QVERIFY2(shown("lightcustom_layout") == row.customGroup, which);
            QVERIFY2(shown("light_combo_ZZCCmodeSelectLayout") == row.zzcc, which);
            QVERIFY2(shown("light_combo_AudiomodeSelectLayout") == row.audio, which);
            QVERIFY2(shown("deng_same_mode") == row.sameModeAllowed, which);
            QCOMPARE(named<QStackedWidget>("light_color_tablayout")->currentIndex(), row.colourTab);
            QCOMPARE(named<QAbstractButton>("deng_FXL_check")->property("textkey").toString(),
                     QString::fromLatin1(qm::app::directionCaptionKeys(row.captions).left));
        }
        // The spot checks of the page as a user sees it.
        pickMode(17);
        QVERIFY(named("deng_speed_layout")->isHidden());
        QVERIFY(!named("light_combo_ZZCCmodeSelectLayout")->isHidden());
        pickMode(19);
        QVERIFY(!named("lightcustom_layout")->isHidden());
        pickMode(29);
        QCOMPARE(named<QStackedWidget>("light_color_tablayout")->currentIndex(), 1);
    }

    void musicControlsStoreTheStyleAndColours() {
        pickMode(29);
        QVERIFY(shown("light_combo_AudiomodeSelectLayout"));
        pick("light_combo_audiomodeSelect", 4);
        QCOMPARE(int{m_Keyboard->GetAudioLightInfo().AudioMode}, 4);
        // The background is edited: its channel edits clamp as the others do.
        click("audio_BkColor_check");
        QCOMPARE(int{m_Keyboard->GetAudioLightInfo().ColorTypeFlags}, 0);
        auto* green = named<QLineEdit>("deng_audioedit_G");
        green->setText(QStringLiteral("300"));
        emit green->editingFinished();
        m_Loop.runDue();
        QCOMPARE(int{m_Keyboard->GetAudioLightInfo().BkColorG}, 255);
        QCOMPARE(green->text(), QStringLiteral("255"));
        // A preset colour for the foreground turns the colour wheel off.
        click("audio_FgColor_check");
        click("audiocolor_option_0");
        const qm::AudioLightInfo music = m_Keyboard->GetAudioLightInfo();
        QCOMPARE(int{music.ColorTypeFlags}, 1);
        QCOMPARE(int{music.FgColorR}, 255);
        QCOMPARE(int{music.FgColorG}, 0);
        QCOMPARE(int{music.SevenColorFlags}, 0);
        QCOMPARE(int{music.BkColorG}, 255);  // the background kept
        // Kept in the profile file.
        QCOMPARE(m_Keyboard->LoadProfile(), 1);
        QCOMPARE(m_Keyboard->GetAudioLightInfo().FgColorR, music.FgColorR);
        // Style 3 draws from the colour wheel only: its colours are not edited.
        pick("light_combo_audiomodeSelect", 3);
        QVERIFY(!ownEnabled("light_audiocolor_layout"));
        QVERIFY(!ownEnabled("audiocolorpallet_layout"));
        pick("light_combo_audiomodeSelect", 0);
        QVERIFY(ownEnabled("light_audiocolor_layout"));
        QVERIFY(m_Asked.empty());
    }

    void aSliderWritesOnceReleased() {
        pickMode(1);
        auto* slider = named<QSlider>("deng_light_slider");
        const std::uint64_t begins = firmware().counters().begins;
        slider->setSliderDown(true);
        slider->setValue(1);
        slider->setValue(3);
        m_Loop.runDue();
        QCOMPARE(firmware().counters().begins, begins);  // nothing while it is held
        slider->setSliderDown(false);                    // released: "valuechanged"
        m_Loop.runDue();
        QCOMPARE(firmware().counters().begins, begins + 1);
        QCOMPARE(int{deviceSetting(2)}, 3);
        QCOMPARE(int{m_Keyboard->GetLightInfo().Light}, 3);
    }

    void channelEditsClampAndPresetsColour() {
        pickMode(1);
        auto* red = named<QLineEdit>("deng_edit_R");
        red->setText(QStringLiteral("300"));
        emit red->editingFinished();
        m_Loop.runDue();
        QCOMPARE(red->text(), QStringLiteral("255"));
        QCOMPARE(int{deviceSetting(6)}, 255);
        red->setText(QStringLiteral("-4"));
        emit red->editingFinished();
        m_Loop.runDue();
        QCOMPARE(red->text(), QStringLiteral("0"));
        QCOMPARE(int{deviceSetting(6)}, 0);
        // The presets come from the picker's file: the first is red.
        click("color_option_0");
        QCOMPARE(int{deviceSetting(6)}, 255);
        QCOMPARE(int{deviceSetting(7)}, 0);
    }

    void keysInTheRubberBandTakeTheColour() {
        m_Page->show();
        pickMode(19);
        auto* group = named<QComboBox>("light_combo_custommodeSelect");
        pick("light_combo_custommodeSelect", group->findData(1));
        QCOMPARE(int{deviceSetting(25)}, 1);
        auto* green = named<QLineEdit>("deng_edit_G");
        green->setText(QStringLiteral("200"));
        emit green->editingFinished();
        m_Loop.runDue();
        // A drag from A across S and D (positions 64-66) on the picture.
        QWidget* panel = named("SelectPanel");
        QAbstractButton* a = key(64);
        QAbstractButton* d = key(66);
        const QPoint from = a->geometry().center();
        const QPoint to = d->geometry().center();
        QTest::mousePress(panel, Qt::LeftButton, {}, from);
        QTest::mouseMove(panel, (from + to) / 2);
        QTest::mouseMove(panel, to);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
        m_Loop.runDue();
        const std::vector<std::uint8_t> pages = firmware().area(qm::emu::Area::CustomLighting);
        for (const int position : {64, 65, 66}) {
            const int led = m_Keyboard->LedPositionMap()[position];
            QVERIFY(led < 170);
            const std::size_t at = 512 + static_cast<std::size_t>(led) * 3;
            QCOMPARE(int{pages[at + 1]}, 200);
            QCOMPARE(m_Keyboard->CustomColours()[position].green, std::uint8_t{200});
        }
        QCOMPARE(m_Keyboard->CustomColours()[67].green, std::uint8_t{0});  // F: not in the band
        // Outside custom mode the band colours nothing.
        pickMode(1);
        QTest::mousePress(panel, Qt::LeftButton, {}, key(67)->geometry().center());
        QTest::mouseRelease(panel, Qt::LeftButton, {}, key(67)->geometry().center());
        m_Loop.runDue();
        QCOMPARE(m_Keyboard->CustomColours()[67].green, std::uint8_t{0});
    }

    void thePickersChannelsAndCollectedColours() {
        const QString file = m_Home.filePath("colours.config");
        const std::string defaults = qm::defaultDataFolder() + qm::app::kColourOptionsFile;
        qm::ui::CColorSelectWnd picker(file.toStdString(), defaults, true, Qt::black,
                                       [](const char* key) { return QString::fromLatin1(key); });
        picker.findChild<QLineEdit*>("color_edit_r")->setText(QStringLiteral("999"));
        picker.findChild<QLineEdit*>("color_edit_g")->setText(QStringLiteral("x"));
        picker.findChild<QLineEdit*>("color_edit_b")->setText(QStringLiteral("30"));
        picker.commitChannels();
        QCOMPARE(picker.colour(), QColor(255, 0, 30));
        QCOMPARE(picker.findChild<QLineEdit*>("color_edit_r")->text(), QStringLiteral("255"));
        // The selected collected slot takes the colour and is saved.
        picker.clickCollected(4);
        picker.pickFromPalette(QColor(1, 2, 3));
        QCOMPARE(qm::app::loadColourOptions(file.toStdString(), defaults).collected[4],
                 std::optional<std::uint32_t>(0xFF010203U));
        picker.chooseSevenColour(true);
        QVERIFY(picker.sevenColour());
        picker.clickPreset(2);
        QVERIFY(!picker.sevenColour());
        QCOMPARE(picker.colour(), QColor(255, 255, 0));
    }
};

QTEST_MAIN(LightPageTest)
#include "light_page_qttest.moc"
