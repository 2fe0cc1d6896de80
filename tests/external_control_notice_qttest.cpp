// The line a device page shows while an SDK client streams colours to the device: it names the
// client, hides when nobody streams, and its button gives the device back.
#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "device/model/peripheral_devices.h"
#include "emulator/virtual_bus.h"
#include "external_control_notice.h"
#include "platform/clock.h"
#include "platform/data_paths.h"
#include "platform/dispatcher.h"
#include "protocol/usb_interface_record.h"

class ExternalControlNoticeTest : public QObject {
    Q_OBJECT

    qm::FakeClock m_Clock;
    // The loop and the virtual bus share the fake clock, so nothing posted runs until the test
    // calls runDue.
    qm::LoopDispatcher m_Loop{m_Clock};
    qm::emu::VirtualBus m_Bus{qm::emu::VirtualBus::Options{{}, {{}, {}}, &m_Clock}};

private slots:
    void namesTheClientAndGivesTheDeviceBack() {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // The user data path is a temporary directory with a trailing slash added, removed when
        // data goes out of scope.
        qm::DeviceContext context{m_Bus,
                                  m_Loop,
                                  m_Clock,
                                  qm::defaultDataFolder(),
                                  data.path().toStdString() + "/",
                                  qm::DeviceWorkMode::Inline};
        std::unique_ptr<qm::CTessarinUSBDevice> device = qm::createDevice(2, context);
        QVERIFY(device != nullptr);
        qm::UsbInterfaceRecord record;
        record.Kind = 2;
        // The record is default apart from its Kind, which matches the kind the device was created
        // with.
        device->BindSlot(record);

        QWidget page;
        new QVBoxLayout(&page);
        auto* notice = new qm::ui::ExternalControlNotice(
            &page, *device, [](const std::string& key) { return key; });
        page.show();
        // No client streams yet, so the notice starts hidden.
        QVERIFY(!notice->isVisible());

        // Fifteen colours from a client named OpenRGB make that client the device's external
        // controller.
        device->SetExternalColours("OpenRGB", std::vector<qm::LedColour>(15));
        m_Loop.runDue();  // observers hear it on the UI thread
        QVERIFY(notice->isVisible());
        const auto* text = page.findChild<QLabel*>(QStringLiteral("sdk_control_text"));
        QVERIFY(text != nullptr);
        QCOMPARE(text->text(), QStringLiteral("controlled by an SDK client: OpenRGB"));

        // The take-back button clears the external controller, and the notice hides only after the
        // loop delivers that change.
        page.findChild<QAbstractButton*>(QStringLiteral("sdk_take_back_btn"))->click();
        m_Loop.runDue();
        QVERIFY(!device->ExternalController().has_value());
        QVERIFY(!notice->isVisible());
    }
};

QTEST_MAIN(ExternalControlNoticeTest)
#include "external_control_notice_qttest.moc"
