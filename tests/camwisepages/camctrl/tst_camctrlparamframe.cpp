// The camera-control page on the simulated world, driven through its own controls: what a refresh
// reads and shows, what each control writes to the camera (the SDK's journal), how the controls
// depend on each other and on the camera's capabilities, reset, and a mirror choice followed into the
// preview tile's pixels.
#include <QCheckBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <thread>

#include "CSlider.h"
#include "CamCtrlParamFrame.h"
#include "PagesWorld.h"
#include "trellis/TrellisChannelTestControl.h"
#include "ui_CamCtrlParamFrame.h"
#include "usbsim/Camera.h"

using namespace pagestest;

namespace {

// Private types 4, 11, 12, 13, 18 and 19 in the serial's capability field.
const char* const kFullCaps = "04015180";
// The same without best view (18) and speaker follow (19).
const char* const kNoAiCaps = "04015000";

usbsim::Property prop(int min, int max, int def, uint8_t mode, int value, uint8_t valueMode)
{
    usbsim::Property p;
    p.min = min;
    p.max = max;
    p.def = def;
    p.mode = mode;
    p.value = value;
    p.valueMode = valueMode;
    return p;
}

usbsim::DeviceDesc controlCamera(const std::string& caps = kFullCaps,
                                 std::vector<std::pair<int, usbsim::Property>> properties = {})
{
    usbsim::DeviceDesc d = camera(1, {format(usbsim::StreamMjpeg, 640, 480, {30})}, caps);
    d.properties = std::move(properties);
    return d;
}

// Writes to the camera as "command detail", in order.
QStringList sets()
{
    QStringList out;
    for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
        out << QStringLiteral("%1 %2").arg(entry.command).arg(QString::fromStdString(entry.detail));
    }
    return out;
}

// Property writes of the page's five properties only.
QStringList propertySets()
{
    QStringList out;
    for (const QString& entry : sets()) {
        const int command = entry.section(' ', 0, 0).toInt();
        if (command == USB_SET_ZOOM || command == USB_SET_TILT || command == USB_SET_PAN ||
            command == USB_SET_FOCUS || command == USB_SET_EXPOSURE) {
            out << entry;
        }
    }
    return out;
}

void clickSwitch(QCheckBox* box)
{
    // On the indicator, where a user clicks an empty-text switch.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Colour classes of the test scene's bars and background.
QString colourClass(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r > 190 && g > 190 && b > 190) {
        return "white";
    }
    if (b > 170 && r < 90 && g < 90) {
        return "blue";
    }
    if (r < 80 && g < 80 && b < 80) {
        return "dark";
    }
    return QStringLiteral("other(%1,%2,%3)").arg(r).arg(g).arg(b);
}

} // namespace

class tst_CamCtrlParamFrame : public QObject
{
    Q_OBJECT

private:
    PagesWorld world;
    std::unique_ptr<camwise::CamCtrlParamFrame> page;

    Ui::CamCtrlParamFrame* ui() const { return page->form(); }

    // The world with the page attached to the preview area as the central frame attaches it.
    bool setUp(const std::vector<usbsim::DeviceDesc>& cameras)
    {
        if (!world.setUp(cameras)) {
            return false;
        }
        page = std::make_unique<camwise::CamCtrlParamFrame>();
        world.area->attach(page.get());
        page->show();
        return true;
    }

    // Starts Camera 1 in window 1 (the page fills on the start event) and empties the journal.
    bool preview()
    {
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        camwise::UsbDev* dev = world.cameraNamed("Camera 1");
        trellis::test::ClearJournal();
        return dev && dev->m_bPreviewing;
    }

    camwise::UsbDev* dev() const { return world.cameraNamed("Camera 1"); }

    std::shared_ptr<usbsim::Camera> simCamera(const usbsim::DeviceDesc& desc) const
    {
        return std::dynamic_pointer_cast<usbsim::Camera>(usbsim::Bus::Instance()->findSame(desc));
    }

    // Keeps a private value in the camera's record, as the last read left it, and refreshes the page.
    void refreshWith(std::initializer_list<std::pair<int, int>> values)
    {
        for (const auto& value : values) {
            *dev()->m_privateCap.valueSlot(value.first) = value.second;
        }
        page->onSourceBtnChanged(1);
    }

private slots:
    void cleanup()
    {
        trellis::test::ClearFaults();
        if (page) {
            world.area->detach(page.get());
            page.reset();
        }
        world.tearDown();
    }

    void constructionIsEmpty()
    {
        QVERIFY(setUp({controlCamera()}));
        for (QWidget* w : std::initializer_list<QWidget*>{ui()->m_pZoomSlider, ui()->m_pAutoSwitch,
                                                          ui()->m_pShutterComboBox, ui()->m_pMirrorComBox,
                                                          ui()->m_pSaveBtn, ui()->m_pReSetBtn}) {
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
        QCOMPARE(PagesWorld::items(ui()->m_pMirrorComBox),
                 (QStringList{"TheLevelOf", "Vertical91HTVVPQ", "Center", "Off"}));
        QCOMPARE(ui()->m_pShutterComboBox->itemText(0), QStringLiteral("1/25"));
        QCOMPARE(ui()->m_pShutterComboBox->currentIndex(), -1);
        QCOMPARE(ui()->m_pFocusSenSlider->maximum(), 4);
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    // A refresh reads zoom, exposure, tilt and pan straight from the camera and writes nothing, also
    // when the shutter list is rebuilt inside it; clearing writes nothing either.
    void fillAndClearWriteNothing()
    {
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropZoom, prop(100, 400, 100, 2, 250, 2)},
                                                 {usbsim::PropTilt, prop(-30, 30, 0, 2, 10, 2)},
                                                 {usbsim::PropPan, prop(-170, 170, 0, 2, -20, 2)},
                                                 {usbsim::PropExposure, prop(-11, -2, -6, 3, -4, 2)}})}));
        QVERIFY(preview());

        page->onSourceBtnChanged(1);

        QList<int> reads;
        for (const auto& entry : trellis::test::Journal()) {
            QCOMPARE(QString::fromStdString(entry.function), QStringLiteral("USB_GetDeviceConfig"));
            reads << entry.command;
        }
        QCOMPARE(reads, (QList<int>{USB_GET_ZOOM, USB_GET_EXPOSURE, USB_GET_TILT, USB_GET_PAN}));

        QCOMPARE(ui()->m_pZoomSlider->value(), 250);
        QCOMPARE(ui()->m_pZoomSlider->minimum(), 100);
        QCOMPARE(ui()->m_pZoomLineEdit->text(), QStringLiteral("250"));
        QCOMPARE(ui()->m_pUpDownSlider->value(), 10);
        QCOMPARE(ui()->m_pRightLeftLineEdit->text(), QStringLiteral("-20"));
        QVERIFY(ui()->m_pPtControlLabel->isEnabled());
        QVERIFY(ui()->m_pRightLeftSlider->isEnabled());
        QVERIFY(ui()->m_pAutoSwitch->isChecked()); // the model's focus starts automatic
        QVERIFY(!ui()->m_pFocusSlider->isEnabled());
        QVERIFY(ui()->m_pFocusSenSlider->isEnabled());
        QVERIFY(!ui()->m_pAeSwitch->isChecked());
        QVERIFY(ui()->m_pShutterComboBox->isEnabled());
        QCOMPARE(ui()->m_pShutterComboBox->currentText(), QStringLiteral("1/100"));
        QVERIFY(ui()->m_pMirrorComBox->isEnabled());
        QCOMPARE(ui()->m_pMirrorComBox->currentText(), QStringLiteral("Off"));
        QVERIFY(ui()->m_pSaveBtn->isEnabled() && ui()->m_pReSetBtn->isEnabled());

        world.switchWindow(2); // no camera there: the page clears
        page->onSourceBtnChanged(2);

        QCOMPARE(trellis::test::Journal().size(), size_t(4));
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui()->m_pZoomSlider, ui()->m_pZoomLineEdit, ui()->m_pUpDownSlider, ui()->m_pRightLeftSlider,
                 ui()->m_pAutoSwitch, ui()->m_pFocusLineEdit, ui()->m_pAeSwitch, ui()->m_pShutterComboBox,
                 ui()->m_pMirrorComBox, ui()->m_pSaveBtn, ui()->m_pReSetBtn, ui()->m_pPtControlLabel}) {
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
        QVERIFY(!ui()->m_pAutoSwitch->isChecked());
        QCOMPARE(ui()->m_pShutterComboBox->currentIndex(), -1);
        QCOMPARE(ui()->m_pMirrorComBox->currentIndex(), -1);
    }

    // Every field's validator belongs to the page, one per field however often the page refreshes.
    void validatorsBelongToThePage()
    {
        QVERIFY(setUp({controlCamera()}));
        QVERIFY(preview());
        for (int i = 0; i < 3; ++i) {
            page->onSourceBtnChanged(1);
        }
        QCOMPARE(page->findChildren<QIntValidator*>().size(), 5);
        for (QLineEdit* field : {ui()->m_pZoomLineEdit, ui()->m_pFocusLineEdit, ui()->m_pFocusSenLineEdit,
                                 ui()->m_pUpDownLineEdit, ui()->m_pRightLeftLineEdit}) {
            auto* validator = qobject_cast<const QIntValidator*>(field->validator());
            QVERIFY2(validator && validator->parent() == page.get(), qPrintable(field->objectName()));
        }
        auto* focus = qobject_cast<const QIntValidator*>(ui()->m_pFocusLineEdit->validator());
        QCOMPARE(focus->top(), 1023);
    }

    void panTiltFollowZoom_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("written");
        QTest::newRow("zoom at 0: moving in enables them")
            << "pro" << 0 << false << int(Qt::Key_End) << true << "3044 value=10 mode=2";
        QTest::newRow("zoomed in: back to 0 disables them")
            << "pro" << 5 << true << int(Qt::Key_Home) << false << "3044 value=0 mode=2";
        QTest::newRow("camera without pan and tilt")
            << "lite" << 5 << false << int(Qt::Key_End) << false << "3044 value=10 mode=2";
    }

    void panTiltFollowZoom()
    {
        QFETCH(QString, model);
        QFETCH(int, zoom);
        QFETCH(bool, before);
        QFETCH(int, key);
        QFETCH(bool, after);
        QFETCH(QString, written);
        usbsim::DeviceDesc desc = controlCamera(kFullCaps, {{usbsim::PropZoom, prop(0, 10, 0, 2, zoom, 2)}});
        desc.model = model.toStdString();
        QVERIFY(setUp({desc}));
        QVERIFY(preview());

        const auto panTiltEnabled = [this](bool expected) {
            for (QWidget* w : std::initializer_list<QWidget*>{
                     ui()->m_pPtControlLabel, ui()->m_pUpDownLabel, ui()->m_pUpDownSlider,
                     ui()->m_pUpDownLineEdit, ui()->m_pRightLeftLabel, ui()->m_pRightLeftSlider,
                     ui()->m_pRightLeftLineEdit}) {
                if (w->isEnabled() != expected) {
                    qWarning("%s", qPrintable(w->objectName()));
                    return false;
                }
            }
            return true;
        };
        QVERIFY(panTiltEnabled(before));

        QTest::keyClick(ui()->m_pZoomSlider, Qt::Key(key));

        QVERIFY(panTiltEnabled(after));
        QCOMPARE(sets(), QStringList{written}); // nothing to pan or tilt
        QCOMPARE(ui()->m_pZoomLineEdit->text(), written.section('=', 1).section(' ', 0, 0));
        QCOMPARE(dev()->propertyValue(USB_GET_ZOOM)->lValue, ui()->m_pZoomSlider->value());
    }

    void zoomLock_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<int>("bestView");
        QTest::addColumn<int>("speakerFollow");
        QTest::addColumn<bool>("locked");
        QTest::newRow("best view on") << kFullCaps << 1 << 0 << true;
        QTest::newRow("speaker follow on") << kFullCaps << 0 << 1 << true;
        QTest::newRow("both off") << kFullCaps << 0 << 0 << false;
        QTest::newRow("values without either type") << kNoAiCaps << 1 << 1 << false;
    }

    void zoomLock()
    {
        QFETCH(QString, caps);
        QFETCH(int, bestView);
        QFETCH(int, speakerFollow);
        QFETCH(bool, locked);
        QVERIFY(setUp({controlCamera(caps.toStdString())}));
        QVERIFY(preview());

        refreshWith({{18, bestView}, {19, speakerFollow}});

        QCOMPARE(ui()->m_pZoomSlider->isEnabled(), !locked);
        QCOMPARE(ui()->m_pZoomLineEdit->isEnabled(), !locked);
        QCOMPARE(ui()->m_pZoomLabel->isEnabled(), !locked);
        // the range is set either way
        QCOMPARE(ui()->m_pZoomSlider->minimum(), 100);
        QCOMPARE(ui()->m_pZoomSlider->maximum(), 400);
    }

    void shutterTexts_data()
    {
        QTest::addColumn<int>("earlier");
        QTest::addColumn<int>("antiFlicker");
        QTest::addColumn<QStringList>("firstTexts");
        QTest::addColumn<QString>("current");
        QTest::newRow("50 Hz") << -1 << 0 << QStringList{"1/25", "1/50", "1/100", "1/200"} << "1/50";
        QTest::newRow("60 Hz") << -1 << 1 << QStringList{"1/30", "1/60", "1/120", "1/200"} << "1/60";
        QTest::newRow("back to 50 Hz") << 1 << 0 << QStringList{"1/25", "1/50", "1/100", "1/200"} << "1/50";
        QTest::newRow("another setting keeps the list")
            << 1 << 7 << QStringList{"1/30", "1/60", "1/120", "1/200"} << "1/60";
    }

    // The list is rebuilt inside the refresh, which then selects the camera's exposure: none of it
    // reaches the camera.
    void shutterTexts()
    {
        QFETCH(int, earlier);
        QFETCH(int, antiFlicker);
        QFETCH(QStringList, firstTexts);
        QFETCH(QString, current);
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropExposure, prop(-11, -2, -6, 3, -3, 2)}})}));
        QVERIFY(preview());
        if (earlier >= 0) {
            refreshWith({{12, earlier}});
        }

        refreshWith({{12, antiFlicker}});

        QCOMPARE(PagesWorld::items(ui()->m_pShutterComboBox).mid(0, 4), firstTexts);
        QCOMPARE(ui()->m_pShutterComboBox->count(), 10);
        QCOMPARE(ui()->m_pShutterComboBox->currentText(), current);
        QCOMPARE(ui()->m_pShutterComboBox->currentData().toInt(), -3);
        QCOMPARE(sets(), QStringList());
    }

    void exposure_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("capMode");
        QTest::addColumn<int>("valueMode");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("listBefore");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("aeAfter");
        QTest::addColumn<bool>("listAfter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("automatic to manual writes the shown shutter")
            << -11 << 3 << 1 << -5 << false << true << false << true << "3046 value=-5 mode=2"
            << "1/200";
        QTest::newRow("manual to automatic")
            << -11 << 3 << 2 << -5 << true << true << true << false << "3046 value=0 mode=1"
            << "1/200";
        QTest::newRow("range past the list: disabled in manual")
            << -13 << 3 << 2 << -6 << false << false << false << false << ""
            << "1/500";
        QTest::newRow("no shutter shown: manual starts at the default")
            << -13 << 3 << 1 << -12 << false << true << false << true << "3046 value=-6 mode=2"
            << "1/500";
        QTest::newRow("manual only: no switch, the list")
            << -11 << 2 << 2 << -7 << true << false << false << true << ""
            << "1/1000";
    }

    void exposure()
    {
        QFETCH(int, min);
        QFETCH(int, capMode);
        QFETCH(int, valueMode);
        QFETCH(int, value);
        QFETCH(bool, listBefore);
        QFETCH(bool, click);
        QFETCH(bool, aeAfter);
        QFETCH(bool, listAfter);
        QFETCH(QString, written);
        QFETCH(QString, shown);
        const usbsim::DeviceDesc desc = controlCamera(
            kFullCaps,
            {{usbsim::PropExposure, prop(min, -2, -6, uint8_t(capMode), value, uint8_t(valueMode))}});
        QVERIFY(setUp({desc}));
        QVERIFY(preview());
        QCOMPARE(ui()->m_pShutterComboBox->isEnabled(), listBefore);
        QCOMPARE(ui()->m_pAeSwitch->isEnabled(), capMode == 3);

        if (click) {
            clickSwitch(ui()->m_pAeSwitch);
        }

        QCOMPARE(ui()->m_pAeSwitch->isChecked(), aeAfter);
        QCOMPARE(ui()->m_pShutterComboBox->isEnabled(), listAfter);
        QCOMPARE(ui()->m_pShutterComboBox->currentText(), value == -12 && !click ? QString() : shown);
        QCOMPARE(sets(), written.isEmpty() ? QStringList() : QStringList{written});
        if (!written.isEmpty()) {
            QCOMPARE(int(dev()->propertyValue(USB_GET_EXPOSURE)->byMode), aeAfter ? 1 : 2);
            int32_t camValue = 0;
            uint8_t camMode = 0;
            QVERIFY(simCamera(desc)->getProperty(usbsim::PropExposure, camValue, camMode) ==
                    usbsim::Status::Ok);
            QCOMPARE(int(camMode), aeAfter ? 1 : 2);
        }
    }

    void manualShutterChoiceWrites()
    {
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropExposure, prop(-11, -2, -6, 3, -5, 2)}})}));
        QVERIFY(preview());
        QComboBox* list = ui()->m_pShutterComboBox;
        world.pick(list, list->findText("1/2000"));
        QCOMPARE(sets(), QStringList{"3046 value=-8 mode=2"});
        QCOMPARE(dev()->propertyValue(USB_GET_EXPOSURE)->lValue, -8);
    }

    void focus_data()
    {
        QTest::addColumn<int>("capMode");
        QTest::addColumn<int>("valueMode");
        QTest::addColumn<bool>("autoChecked");
        QTest::addColumn<bool>("autoEnabled");
        QTest::addColumn<bool>("sliderEnabled");
        QTest::addColumn<bool>("sensitivityEnabled");
        QTest::addColumn<QString>("sensitivityText");
        QTest::newRow("automatic") << 3 << 1 << true << true << false << true << "3";
        QTest::newRow("manual") << 3 << 2 << false << true << true << false << "3";
        QTest::newRow("manual only") << 2 << 2 << false << false << true << false << "";
        QTest::newRow("not adjustable") << 0 << 2 << false << false << false << false << "3";
    }

    void focus()
    {
        QFETCH(int, capMode);
        QFETCH(int, valueMode);
        QFETCH(bool, autoChecked);
        QFETCH(bool, autoEnabled);
        QFETCH(bool, sliderEnabled);
        QFETCH(bool, sensitivityEnabled);
        QFETCH(QString, sensitivityText);
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropFocus, prop(0, 1023, 512, uint8_t(capMode), 300,
                                                                          uint8_t(valueMode))}})}));
        QVERIFY(preview());

        refreshWith({{13, 3}});

        QCOMPARE(ui()->m_pAutoSwitch->isChecked(), autoChecked);
        QCOMPARE(ui()->m_pAutoSwitch->isEnabled(), autoEnabled);
        QCOMPARE(ui()->m_pFocusSlider->isEnabled(), sliderEnabled);
        QCOMPARE(ui()->m_pFocusLineEdit->isEnabled(), sliderEnabled);
        QCOMPARE(ui()->m_pFocusSenSlider->isEnabled(), sensitivityEnabled);
        QCOMPARE(ui()->m_pFocusSenLineEdit->isEnabled(), sensitivityEnabled);
        QCOMPARE(ui()->m_pFocusSenLineEdit->text(), sensitivityText);
        if (capMode != 0) {
            QCOMPARE(ui()->m_pFocusSlider->value(), 300);
            QCOMPARE(ui()->m_pFocusLineEdit->text(), QStringLiteral("300"));
        }
        QCOMPARE(sets(), QStringList());
    }

    // The switch hands the focus between the camera and the slider; sensitivity is offered only
    // while the camera focuses by itself.
    void focusSwitch()
    {
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropFocus, prop(0, 1023, 512, 3, 300, 2)}})}));
        QVERIFY(preview());

        clickSwitch(ui()->m_pAutoSwitch);
        QVERIFY(ui()->m_pAutoSwitch->isChecked());
        QVERIFY(!ui()->m_pFocusSlider->isEnabled());
        QVERIFY(ui()->m_pFocusSenSlider->isEnabled());
        QCOMPARE(int(dev()->propertyValue(USB_GET_FOCUS)->byMode), 1);

        clickSwitch(ui()->m_pAutoSwitch);
        QVERIFY(ui()->m_pFocusSlider->isEnabled());
        QVERIFY(!ui()->m_pFocusSenSlider->isEnabled());
        QCOMPARE(int(dev()->propertyValue(USB_GET_FOCUS)->byMode), 2);

        QCOMPARE(sets(), (QStringList{"3050 value=0 mode=1", "3050 value=300 mode=2"}));
    }

    // Sensitivity belongs to the camera shown: one whose private capabilities are unknown never
    // offers it, whatever the camera shown before had.
    void sensitivityOfTheCameraShown()
    {
        usbsim::DeviceDesc plain = camera(2);
        plain.serial = "CAM2";
        plain.properties = {{usbsim::PropFocus, prop(0, 1023, 512, 3, 300, 2)}};
        QVERIFY(setUp({controlCamera(), plain}));
        QVERIFY(preview());
        QVERIFY(ui()->m_pFocusSenSlider->isEnabled());
        world.switchWindow(2);
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 2"));
        QVERIFY(world.cameraNamed("Camera 2")->m_bPreviewing);

        clickSwitch(ui()->m_pAutoSwitch);

        QVERIFY(ui()->m_pAutoSwitch->isChecked());
        QVERIFY(!ui()->m_pFocusSenSlider->isEnabled());
        QVERIFY(!ui()->m_pFocusSenLabel->isEnabled());
    }

    void focusSliderAndSensitivity()
    {
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropFocus, prop(0, 1023, 512, 3, 300, 1)}})}));
        QVERIFY(preview());
        const int64_t before = world.clock->sleptMs();

        QTest::keyClick(ui()->m_pFocusSenSlider, Qt::Key_End);

        QCOMPARE(ui()->m_pFocusSenLineEdit->text(), QStringLiteral("4"));
        QCOMPARE(dev()->m_privateCap.value(13), 4);
        QCOMPARE(sets(), (QStringList{"3034 mode=0", "3034 mode=147", "3042 value=4"}));
        QVERIFY(world.clock->sleptMs() - before >= 1000); // the device layer's pause, on this thread

        clickSwitch(ui()->m_pAutoSwitch); // manual: the slider writes the position
        trellis::test::ClearJournal();
        QTest::keyClick(ui()->m_pFocusSlider, Qt::Key_PageUp);
        const int position = ui()->m_pFocusSlider->value();
        QVERIFY(position != 300);
        QCOMPARE(sets(), QStringList{QStringLiteral("3050 value=%1 mode=2").arg(position)});
        QCOMPARE(ui()->m_pFocusLineEdit->text(), QString::number(position));
    }

    // A refused sensitivity write leaves the slider where the user put it.
    void refusedSensitivity()
    {
        QVERIFY(setUp({controlCamera()}));
        QVERIFY(preview());
        trellis::test::FailCall(
            keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_PRIVATE_VALUE));

        QTest::keyClick(ui()->m_pFocusSenSlider, Qt::Key_End);

        QCOMPARE(ui()->m_pFocusSenSlider->value(), 4);
        QCOMPARE(dev()->m_privateCap.value(13), 0);
        QVERIFY(world.tips().isEmpty());
    }

    void partlyCheckedSwitchWritesNothing()
    {
        QVERIFY(setUp({controlCamera()}));
        QVERIFY(preview());
        for (QCheckBox* box : {ui()->m_pAutoSwitch, ui()->m_pAeSwitch}) {
            box->setTristate(true);
            box->setCheckState(Qt::PartiallyChecked);
        }
        QCOMPARE(sets(), QStringList());
    }

    void mirror_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("written");
        QTest::newRow("horizontal to vertical") << 1 << "TheLevelOf"
                                                << "Vertical91HTVVPQ" << 2;
        QTest::newRow("value without an item") << 7 << ""
                                               << "Center" << 3;
        QTest::newRow("back to off") << 3 << "Center"
                                     << "Off" << 0;
    }

    void mirror()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(QString, choice);
        QFETCH(int, written);
        const usbsim::DeviceDesc desc = controlCamera();
        QVERIFY(setUp({desc}));
        QVERIFY(preview());
        refreshWith({{4, stored}});
        QCOMPARE(ui()->m_pMirrorComBox->currentText(), shown);

        QComboBox* list = ui()->m_pMirrorComBox;
        world.pick(list, list->findText(choice));

        QCOMPARE(simCamera(desc)->privateValue(4), written);
        QCOMPARE(dev()->m_privateCap.value(4), written);
        QCOMPARE(sets().last(), QStringLiteral("3042 value=%1").arg(written));

        // a language change rebuilds the list around the same choice, silently
        trellis::test::ClearJournal();
        page->retranslate();
        QCOMPARE(list->currentText(), choice);
        QCOMPARE(list->count(), 4);
        QVERIFY(trellis::test::Journal().empty());
    }

    void mirrorReachesThePreview_data()
    {
        // Two points of the tile (fractions of its picture) and the colour each must show: the test
        // scene has white on the left of its bars, blue on the right, dark below them.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QPointF>("first");
        QTest::addColumn<QString>("firstColour");
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<QString>("secondColour");
        QTest::newRow("off") << "Off" << QPointF(0.05, 0.1) << "white" << QPointF(0.95, 0.1) << "blue";
        QTest::newRow("horizontal") << "TheLevelOf" << QPointF(0.05, 0.1) << "blue" << QPointF(0.95, 0.1)
                                    << "white";
        QTest::newRow("vertical") << "Vertical91HTVVPQ" << QPointF(0.95, 0.1) << "dark" << QPointF(0.95, 0.9)
                                  << "blue";
        QTest::newRow("centre") << "Center" << QPointF(0.95, 0.9) << "white" << QPointF(0.05, 0.4) << "blue";
    }

    void mirrorReachesThePreview()
    {
        QFETCH(QString, choice);
        QFETCH(QPointF, first);
        QFETCH(QString, firstColour);
        QFETCH(QPointF, second);
        QFETCH(QString, secondColour);
        QVERIFY(setUp({controlCamera()}));
        QVERIFY(preview());
        refreshWith({{4, -1}}); // no item shown, so every choice is a change

        QComboBox* list = ui()->m_pMirrorComBox;
        world.pick(list, list->findText(choice));

        QLabel* surface = world.area->getPreviewVideoWnd(1);
        const int64_t painted = trellis::test::PaintedFrames();
        trellis::test::PumpFrames(2); // drawn after the choice; the tile paints the newest
        QTRY_VERIFY(trellis::test::PaintedFrames() > painted);
        const QImage picture = surface->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(!picture.isNull());
        const auto at = [&picture](QPointF p) {
            return colourClass(
                picture.pixel(int(p.x() * (picture.width() - 1)), int(p.y() * (picture.height() - 1))));
        };
        QCOMPARE(at(first), firstColour);
        QCOMPARE(at(second), secondColour);
    }

    void reset_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("privateWrites");
        QTest::addColumn<QStringList>("defaults");
        const QStringList allDefaults{"3044 value=100 mode=2", "3038 value=0 mode=2", "3040 value=0 mode=2",
                                      "3050 value=512 mode=2", "3046 value=-6 mode=2"};
        QTest::newRow("moved controls")
            << QString(kFullCaps) + "_CAM_1" << true
            << QStringList{"3034 mode=0", "3034 mode=143", "3042 value=0"} << allDefaults;
        QTest::newRow("controls at their defaults")
            << QString(kFullCaps) + "_CAM_1" << false
            << QStringList{"3034 mode=0", "3034 mode=143", "3042 value=0"} << QStringList();
        QTest::newRow("private capabilities unknown") << "CAM1" << true << QStringList() << allDefaults;
        QTest::newRow("no private type")
            << "00000000_CAM_1" << true << QStringList{"3034 mode=0"} << allDefaults;
    }

    void reset()
    {
        QFETCH(QString, serial);
        QFETCH(bool, moved);
        QFETCH(QStringList, privateWrites);
        QFETCH(QStringList, defaults);
        std::vector<std::pair<int, usbsim::Property>> properties;
        if (moved) {
            properties = {{usbsim::PropZoom, prop(100, 400, 100, 2, 250, 2)},
                          {usbsim::PropTilt, prop(-30, 30, 0, 2, 10, 2)},
                          {usbsim::PropPan, prop(-170, 170, 0, 2, -20, 2)},
                          {usbsim::PropFocus, prop(0, 1023, 512, 3, 300, 2)},
                          {usbsim::PropExposure, prop(-11, -2, -6, 3, -3, 2)}};
        }
        usbsim::DeviceDesc desc = controlCamera(kFullCaps, properties);
        desc.serial = serial.toStdString();
        QVERIFY(setUp({desc}));
        QVERIFY(preview());
        const bool known = dev()->m_privateCap.bParsed;
        if (dev()->m_privateCap.isSupported(4)) {
            world.pick(ui()->m_pMirrorComBox, ui()->m_pMirrorComBox->findData(1));
            QCOMPARE(simCamera(desc)->privateValue(4), 1);
            trellis::test::ClearJournal();
        }
        const int64_t before = world.clock->sleptMs();

        QTest::mouseClick(ui()->m_pReSetBtn, Qt::LeftButton);

        QStringList privateSets;
        for (const QString& entry : sets()) {
            if (entry.startsWith("3034") || entry.startsWith("3042")) {
                privateSets << entry;
            }
        }
        // the reset write (or its refusal) comes first; the re-read session follows it
        QCOMPARE(privateSets.mid(0, privateWrites.size()), privateWrites);
        QCOMPARE(propertySets(), defaults);
        // the task's settle time and the pause before the re-read values show
        QVERIFY(world.clock->sleptMs() - before >= (known ? 2000 : 0));
        if (dev()->m_privateCap.isSupported(4)) {
            QCOMPARE(ui()->m_pMirrorComBox->currentText(), QStringLiteral("Off")); // the camera's reset value
            QCOMPARE(simCamera(desc)->privateValue(4), 0);
        }
        QCOMPARE(ui()->m_pZoomSlider->value(), 100);
        QCOMPARE(ui()->m_pZoomLineEdit->text(), QStringLiteral("100"));
        QCOMPARE(ui()->m_pUpDownLineEdit->text(), QStringLiteral("0"));
    }

    void typedNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed"); // after selecting the field's text; empty: deleted
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("every digit moves the slider")
            << "m_pUpDownLineEdit"
            << "12" << QStringList{"3038 value=1 mode=2", "3038 value=12 mode=2"} << "12";
        QTest::newRow("below the range: the bound") << "m_pZoomLineEdit"
                                                    << "5" << QStringList{"3044 value=100 mode=2"} << "100";
        QTest::newRow("an empty field counts as 0") << "m_pRightLeftLineEdit"
                                                    << "" << QStringList{"3040 value=0 mode=2"} << "0";
    }

    void typedNumbers()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QStringList, written);
        QFETCH(QString, shown);
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropZoom, prop(100, 400, 100, 2, 250, 2)},
                                                 {usbsim::PropTilt, prop(-30, 30, 0, 2, 10, 2)},
                                                 {usbsim::PropPan, prop(-170, 170, 0, 2, -20, 2)}})}));
        QVERIFY(preview());
        auto* edit = page->findChild<QLineEdit*>(field);
        QVERIFY(edit && edit->isEnabled());

        edit->selectAll();
        if (typed.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, typed);
        }

        QCOMPARE(sets(), written);
        QCOMPARE(edit->text(), shown);
    }

    // A refused write leaves the switch where the user put it; nothing is shown, the record keeps
    // what the camera still runs.
    void refusedSwitchKeepsItsPosition()
    {
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropExposure, prop(-11, -2, -6, 3, -5, 1)}})}));
        QVERIFY(preview());
        trellis::test::FailCall(keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_EXPOSURE));

        clickSwitch(ui()->m_pAeSwitch);

        QVERIFY(!ui()->m_pAeSwitch->isChecked());
        QVERIFY(ui()->m_pShutterComboBox->isEnabled());
        QCOMPARE(int(dev()->propertyValue(USB_GET_EXPOSURE)->byMode), 1);
        QVERIFY(world.tips().isEmpty());
    }

    void noCameraInTheCurrentWindow()
    {
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropExposure, prop(-11, -2, -6, 3, -5, 2)}})}));
        QVERIFY(preview());
        world.sources->onSourceBtnClicked(2); // the page still shows window 1's camera

        QTest::keyClick(ui()->m_pZoomSlider, Qt::Key_End);
        clickSwitch(ui()->m_pAeSwitch);
        QTest::mouseClick(ui()->m_pReSetBtn, Qt::LeftButton);

        QCOMPARE(ui()->m_pZoomLineEdit->text(), QStringLiteral("400"));
        QVERIFY(trellis::test::Journal().empty());
        QCOMPARE(dev()->propertyValue(USB_GET_ZOOM)->lValue, 100);
    }

    void saveAsksForTheRestart()
    {
        QVERIFY(setUp({controlCamera()}));
        QVERIFY(preview());
        QSignalSpy save(page.get(), &camwise::CamCtrlParamFrame::signalPicParamFrameSave);
        QTest::mouseClick(ui()->m_pSaveBtn, Qt::LeftButton);
        QCOMPARE(save.count(), 1);
        QVERIFY(trellis::test::Journal().empty());
    }

    // Preview events: a stop in any window clears the page, the next start fills it again; from a
    // device-refresh thread the reaction waits for the GUI thread.
    void previewEvents()
    {
        QVERIFY(setUp({controlCamera(), camera(2)}));
        QVERIFY(preview());
        world.switchWindow(2);
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 2"));
        world.switchWindow(1);
        page->onSourceBtnChanged(1);
        QVERIFY(ui()->m_pSaveBtn->isEnabled());

        world.area->onStopPreview(2);
        QVERIFY(!ui()->m_pSaveBtn->isEnabled());

        camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
        std::thread refresh([this, &started] { page->notify(started); });
        refresh.join();
        QVERIFY(!ui()->m_pSaveBtn->isEnabled());
        QTRY_VERIFY(ui()->m_pSaveBtn->isEnabled());
        QCOMPARE(ui()->m_pZoomSlider->value(), 100);

        for (int code : {1, 2, 3, 4, 6, 8, 13}) {
            camwise::PreviewEvent other{code};
            page->notify(other);
        }
        QCoreApplication::processEvents();
        QVERIFY(ui()->m_pSaveBtn->isEnabled());
    }

    void scrollBarShowsOnceScrolled()
    {
        QVERIFY(setUp({controlCamera()}));
        page->resize(299, 300); // less than the content needs
        QScrollBar* bar = ui()->scrollArea->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!bar->isVisible());
        bar->setValue(10);
        QVERIFY(bar->isVisible());
        bar->setValue(0);
        QVERIFY(!bar->isVisible());
    }
};

QTEST_MAIN(tst_CamCtrlParamFrame)
#include "tst_camctrlparamframe.moc"
