// The helpers every parameter page shares: the property slider with its number field, the balloon's
// placement and the property write.
#include <QLineEdit>

#include "CSlider.h"
#include "PagesWorld.h"
#include "TestMain.h"
#include "TipInfoFrame.h"

using namespace pagestest;
using camwise::parampage::PropertySlider;

// Checks the helpers shared by the parameter pages against a simulated world with one camera. The
// helpers are a PropertySlider that ties a CSlider and a QLineEdit to the brightness property, and
// the balloon placement function. Every test begins in init, which builds a fresh host widget
// holding the slider and the field, plus a new helper. Every test ends in cleanup, which deletes
// the host and tears the world down. Device writes are counted from the USB_SetDeviceConfig
// journal, so a test clears the journal just before the step it measures.
class tst_ParamPageKit : public QObject
{
    Q_OBJECT

private:
    PagesWorld world;
    QWidget* host = nullptr;
    camwise::CSlider* slider = nullptr;
    QLineEdit* field = nullptr;
    PropertySlider* brightness = nullptr;

    // Counts only the journal entries whose command is USB_SET_BRIGHTNESS. Writes for other
    // commands, such as the video parameters sent when a camera is picked, do not raise the count.
    static int propertyWrites()
    {
        int n = 0;
        for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
            n += entry.command == USB_SET_BRIGHTNESS ? 1 : 0;
        }
        return n;
    }

private slots:
    void init()
    {
        QVERIFY(world.setUp({camera(1)}));
        host = new QWidget;
        slider = new camwise::CSlider(host);
        field = new QLineEdit(host);
        // Built before any camera is filled in, so until fill runs the tests expect slider changes
        // to reach only the field.
        brightness = new PropertySlider(nullptr, slider, field, USB_SET_BRIGHTNESS, host);
    }

    void cleanup()
    {
        // The host goes before tearDown because the slider and the field are its children, and
        // they are removed while the world is still up.
        delete host;
        world.tearDown();
    }

    void noCameraChangesOnlyTheField()
    {
        // No camera has been filled in, so the move is mirrored into the field as text and the
        // device write count stays at zero.
        slider->setValue(42);
        QCOMPARE(field->text(), QStringLiteral("42"));
        QCOMPARE(propertyWrites(), 0);
    }

    void fillAndClearWriteNothing()
    {
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        camwise::UsbDev* dev = world.cameraNamed("Camera 1");
        QVERIFY(dev->isPreviewing());
        // Cleared after the camera is picked, so writes made while its preview starts do not count
        // against fill and clear.
        trellis::test::ClearJournal();
        // The slider's range is expected to match capability entry 0 exactly, both lMin and lMax.
        const tagUSB_PROPERTY& cap = dev->propertyCap(0);

        QVERIFY(brightness->fill(dev));
        QCOMPARE(slider->minimum(), cap.lMin);
        QCOMPARE(slider->maximum(), cap.lMax);
        QCOMPARE(slider->value(), dev->propertyValue(USB_SET_BRIGHTNESS).lValue);
        QCOMPARE(field->text(), QString::number(slider->value()));
        QVERIFY(slider->isEnabled() && field->isEnabled());
        brightness->clear();
        QVERIFY(!slider->isEnabled());
        // After clear the field shows the slider minimum rather than going blank, and neither fill
        // nor clear sends anything to the device.
        QCOMPARE(field->text(), QString::number(slider->minimum()));
        QCOMPARE(propertyWrites(), 0);
    }

    void typedNumberIsClampedAndWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("toMaximum");
        QTest::newRow("above the range") << "99999" << true;
        QTest::newRow("below the range") << "-99999" << false;
    }

    void typedNumberIsClampedAndWritten()
    {
        QFETCH(QString, typed);
        QFETCH(bool, toMaximum);
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        camwise::UsbDev* dev = world.cameraNamed("Camera 1");
        QVERIFY(brightness->fill(dev));
        field->setValidator(nullptr); // what a paste past the validator would give
        trellis::test::ClearJournal();

        // setText alone drives the helper. With "99999" the slider lands on its maximum and with
        // "-99999" on its minimum, and that clamped value is written back into the field and sent
        // to the camera once.
        field->setText(typed);

        const int bound = toMaximum ? slider->maximum() : slider->minimum();
        QCOMPARE(slider->value(), bound);
        QCOMPARE(field->text(), QString::number(bound));
        QCOMPARE(propertyWrites(), 1);
        QCOMPARE(dev->propertyValue(USB_SET_BRIGHTNESS).lValue, bound);
    }

    void refusedWriteKeepsTheSliderAndTheCache()
    {
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        camwise::UsbDev* dev = world.cameraNamed("Camera 1");
        QVERIFY(brightness->fill(dev));
        const int cached = dev->propertyValue(USB_SET_BRIGHTNESS).lValue;
        // Brightness writes fail from here until ClearFaults at the end of the test, while the
        // rest of the camera's commands are left alone.
        trellis::test::FailCall(
            keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_BRIGHTNESS));
        // The target is whichever bound differs from the cached value, so setValue is a real
        // change. For example, a cached 50 in 0..100 gives 100, and a cached 100 gives 0.
        const int target = cached == slider->maximum() ? slider->minimum() : slider->maximum();

        slider->setValue(target);

        // The slider keeps the value that was asked for, while the device's cached value stays at
        // the old one because the write was refused.
        QCOMPARE(slider->value(), target);
        QCOMPARE(dev->propertyValue(USB_SET_BRIGHTNESS).lValue, cached);
        trellis::test::ClearFaults();
    }

    void balloonSitsUnderTheButton()
    {
        QWidget button(host);
        button.setGeometry(100, 50, 20, 20);
        // The host is shown so that mapToGlobal reflects a placed widget.
        host->show();
        const QPoint pos = camwise::parampage::balloonPosition(&button, 300);
        const QPoint bottomCentre = button.mapToGlobal(QPoint(10, 20));
        // A 20x20 button has its bottom centre at (10, 20) in its own coordinates. A balloon 300
        // wide starts 150 to the left of that point, so it sits centred under the button.
        QCOMPARE(pos, QPoint(bottomCentre.x() - 150, bottomCentre.y()));
    }
};

VISTRO_TEST_MAIN(tst_ParamPageKit)
#include "tst_parampagekit.moc"
