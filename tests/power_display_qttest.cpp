// The power display of a selector entry, from the skin's own layout: the level, the wireless logo
// of a mouse through its receiver, the progress hidden while such a mouse charges, and the phone
// on a mousepad's charging pad.
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <memory>

#include "power_display.h"
#include "skin.h"

using qm::PowerStatus;
using qm::shell::PowerDisplayKind;

// Each row of the data table is rendered into a fresh copy of the skin's power layout and its
// labels and bar are checked.
class PowerDisplayTest : public QObject {
    Q_OBJECT

    static PowerStatus status(std::uint8_t level, std::uint8_t state, bool receiver,
                              std::uint8_t phone) {
        // Writes the four status bytes at PowerStatus's own offsets; every other byte keeps its
        // default.
        PowerStatus s;
        s.raw[PowerStatus::kLevel] = level;
        s.raw[PowerStatus::kState] = state;
        s.raw[PowerStatus::kReceiver] = receiver ? 1 : 0;
        s.raw[PowerStatus::kPhoneType] = phone;
        return s;
    }

private slots:
    void showsTheStatusAsItsKindDoes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<int>("phone");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("progress");
        // Besides phoneText, the expected columns are value (the level label's text), logo and
        // progress (whether each is visible).
        QTest::addColumn<QString>("phoneText");  // empty: hidden
        const int mouse = int(PowerDisplayKind::Mouse);
        const int pad = int(PowerDisplayKind::Mousepad);
        const int other = int(PowerDisplayKind::Other);
        QTest::newRow("mouse on battery through the receiver")
            << mouse << 87 << 2 << true << 0 << "87%" << true << true << "";
        // Charging through the receiver hides the bar but shows the logo; the same status over the
        // cable shows the bar and no logo.
        QTest::newRow("mouse charging through the receiver")
            << mouse << 40 << 1 << true << 0 << "40%" << true << false << "";
        QTest::newRow("mouse charging on its cable")
            << mouse << 40 << 1 << false << 0 << "40%" << false << true << "";
        // The logo needs the mouse kind, so a keyboard through a receiver shows none.
        QTest::newRow("keyboard through a receiver shows no logo")
            << other << 50 << 2 << true << 0 << "50%" << false << true << "";
        // A level byte of 250 is shown as 100%.
        QTest::newRow("a level past 100 shows 100")
            << other << 250 << 0 << false << 0 << "100%" << false << true << "";
        QTest::newRow("mousepad with an iPhone")
            << pad << 0 << 0 << false << 1 << "0%" << false << true << "{Phone_type_iphone}";
        QTest::newRow("mousepad with a Samsung")
            << pad << 0 << 0 << false << 2 << "0%" << false << true << "{Phone_type_samsung}";
        QTest::newRow("mousepad with another phone")
            << pad << 0 << 0 << false << 3 << "0%" << false << true << "{Phone_type_other}";
        // Codes 1 to 3 each give their own key; 9 falls back to the no-device key.
        QTest::newRow("mousepad with an unknown code: no phone")
            << pad << 0 << 0 << false << 9 << "0%" << false << true << "{Phone_type_no_device}";
    }

    void showsTheStatusAsItsKindDoes() {
        QFETCH(int, kind);
        QFETCH(int, level);
        QFETCH(int, state);
        QFETCH(bool, receiver);
        QFETCH(int, phone);
        QFETCH(QString, value);
        QFETCH(bool, logo);
        QFETCH(bool, progress);
        QFETCH(QString, phoneText);
        std::unique_ptr<QWidget> display(
            qm::shell::loadLayout(QStringLiteral("MpDevicePower.ui"), nullptr));
        QVERIFY(display != nullptr);
        // Shown first because isVisible is false for every child of a window that is not shown,
        // which would make the visibility checks meaningless.
        display->show();
        qm::shell::showPowerStatus(
            *display,
            status(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(state), receiver,
                   static_cast<std::uint8_t>(phone)),
            static_cast<PowerDisplayKind>(kind),
            [](const std::string& key) { return "{" + key + "}"; });
        const auto* shown = display->findChild<QLabel*>(QStringLiteral("device_power_value"));
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->text(), value);
        const auto* wireless = display->findChild<QLabel*>(QStringLiteral("device_wuxian_logo"));
        QVERIFY(wireless != nullptr);
        QCOMPARE(wireless->isVisible(), logo);
        const auto* bar =
            display->findChild<QProgressBar*>(QStringLiteral("device_Power_progress"));
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->isVisible(), progress);
        const auto* phoneType = display->findChild<QLabel*>(QStringLiteral("device_phone_type"));
        QVERIFY(phoneType != nullptr);
        // An empty phoneText stands for a hidden label; its text is compared only when it is
        // shown.
        QCOMPARE(phoneType->isVisible(), !phoneText.isEmpty());
        if (!phoneText.isEmpty())
            QCOMPARE(phoneType->text(), phoneText);
    }
};

QTEST_MAIN(PowerDisplayTest)
#include "power_display_qttest.moc"
