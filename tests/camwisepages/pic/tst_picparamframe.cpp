// The picture page on the simulated world: filling and clearing, the property sliders, the lists and
// switches behind the waiting dialog, a picture-mode change, Reset, Save, and the picture the tile
// shows after a change.
#include <QSignalSpy>

#include "PicWorld.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"

using namespace pictest;

namespace {

QRgb pixelAt(const QLabel* surface, double fx, double fy)
{
    const QImage image = surface->pixmap(Qt::ReturnByValue).toImage();
    return image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

// Horizontal centre of bar i of the camera's test scene (seven bars across its top two thirds).
double barX(int i)
{
    return (i + 0.5) / 7.0;
}

} // namespace

class tst_PicParamFrame : public QObject
{
    Q_OBJECT

private:
    PicWorld world;

    // Delivers a frame to the running preview and waits until the tile has painted it.
    bool paintFrame()
    {
        const int64_t painted = trellis::test::PaintedFrames();
        trellis::test::PumpFrames(1);
        return QTest::qWaitFor([painted] { return trellis::test::PaintedFrames() > painted; }, 5000);
    }

private slots:
    void cleanup()
    {
        trellis::test::ClearFaults();
        world.tearDown();
    }

    void emptyWithoutCamera()
    {
        QVERIFY(world.setUp());
        Ui::PicParamFrame* ui = world.ui();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui->m_pWhiteCheckBox, ui->m_pWhiteBalanceBtn, ui->m_pAutoSwitch, ui->m_pWhiteSlider,
                 ui->m_pColorGamutSlider, ui->imageModeCombox, ui->m_pLightSlider, ui->m_pWDRSwitch,
                 ui->m_pSaveBtn, ui->m_pReSetBtn}) {
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
        QCOMPARE(ui->imageModeCombox->currentIndex(), -1);
        QCOMPARE(ui->m_pColorGamutSlider->currentIndex(), 0);
        QCOMPARE(PagesWorld::items(ui->imageModeCombox),
                 (QStringList{"Standard", "SYdGebNXTJbLOPtetN", "Soft", "BacklightFENRVOXR"}));
        QCOMPARE(ui->imageModeCombox->itemData(2).value<camwise::PicMode>(), camwise::PicModeSoft);

        // a slider moved without a camera shows the number and writes nothing
        ui->m_pLightSlider->setValue(42);
        QCOMPARE(ui->m_pLightLineEdit->text(), QStringLiteral("42"));
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    // The page fills from the camera's record on a preview start and on a window switch, and clears
    // on a stop (also of another window), without a single write.
    void fillAndClearWriteNothing_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<bool>("privateControls");
        QTest::newRow("picture types supported") << QString(kPictureCaps) << true;
        QTest::newRow("no private types") << QString("00000000") << false;
    }

    void fillAndClearWriteNothing()
    {
        QFETCH(QString, caps);
        QFETCH(bool, privateControls);
        QVERIFY(world.setUp(pictureCamera(caps.toStdString())));
        QVERIFY(world.startPreview());
        Ui::PicParamFrame* ui = world.ui();

        const tagUSB_PROPERTY& contrast = world.dev->propertyCap(1);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(ui->m_pSaveBtn->isEnabled() && ui->m_pReSetBtn->isEnabled());
            QCOMPARE(ui->m_pContrastSlider->maximum(), contrast.lMax);
            QCOMPARE(ui->m_pContrastSlider->value(), world.dev->propertyValue(USB_GET_CONTRAST).lValue);
            QCOMPARE(ui->m_pContrastLineEdit->text(), QString::number(ui->m_pContrastSlider->value()));
            QVERIFY(ui->m_pContrastSlider->isEnabled());
            QCOMPARE(ui->imageModeCombox->isEnabled(), privateControls);
            QCOMPARE(ui->m_pWDRSwitch->isEnabled(), privateControls);
            QCOMPARE(ui->m_pWhiteCheckBox->isEnabled(), privateControls);
            // the camera's white balance starts automatic: the manual value waits
            QVERIFY(ui->m_pAutoSwitch->isChecked());
            QVERIFY(!ui->m_pWhiteSlider->isEnabled());
            QCOMPARE(ui->m_pColorGamutSlider->isEnabled(), privateControls);
            world.pages.switchWindow(2);
            world.page->onSourceBtnChanged(2);
            QVERIFY(!ui->m_pSaveBtn->isEnabled());
            QVERIFY(!ui->m_pContrastSlider->isEnabled());
            world.pages.switchWindow(1);
            world.page->onSourceBtnChanged(1);
        }
        world.pages.area->onStopPreview(1);
        QVERIFY(!ui->m_pSaveBtn->isEnabled());
        QVERIFY(!ui->m_pContrastSlider->isEnabled());
        QCOMPARE(world.writes(USB_SET_CONTRAST), QStringList());
        QCOMPARE(PicWorld::privateWrites(), QStringList());
        QCOMPARE(PicWorld::writes(USB_SET_WHITE_BALANCE), QStringList());
    }

    // Each slider writes its own property in manual mode and keeps the value in the camera's record.
    void propertySliders_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("setCommand");
        QTest::addColumn<int>("property");
        QTest::addColumn<int>("value");
        QTest::newRow("brightness") << "m_pLightSlider" << int(USB_SET_BRIGHTNESS)
                                    << int(usbsim::PropBrightness) << 71;
        QTest::newRow("contrast") << "m_pContrastSlider" << int(USB_SET_CONTRAST) << int(usbsim::PropContrast)
                                  << 12;
        QTest::newRow("sharpness") << "m_pDefitiorSlider" << int(USB_SET_SHARPNESS)
                                   << int(usbsim::PropSharpness) << 9;
        QTest::newRow("saturation") << "m_pSaturationSlider" << int(USB_SET_SATURATION)
                                    << int(usbsim::PropSaturation) << 100;
    }

    void propertySliders()
    {
        QFETCH(QString, slider);
        QFETCH(int, setCommand);
        QFETCH(int, property);
        QFETCH(int, value);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());

        world.page->findChild<QSlider*>(slider)->setValue(value);

        QCOMPARE(PicWorld::writes(setCommand), QStringList{QString("value=%1 mode=2").arg(value)});
        QCOMPARE(PicWorld::cameraProperty(property), value);
        QCOMPARE(world.dev->propertyValue(uint32_t(setCommand)).lValue, value);
    }

    // WDR and colour gamut go through the waiting dialog as private writes.
    void privateControls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("WDR on") << "wdr" << QStringList{"3=1"};
        QTest::newRow("colour gamut: wide colour temperature") << "gamut" << QStringList{"7=4"};
    }

    void privateControls()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, written);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        if (control == "wdr") {
            world.ui()->m_pWDRSwitch->click();
        } else {
            world.pages.pick(world.ui()->m_pColorGamutSlider, 4);
        }
        QCOMPARE(PicWorld::privateWrites(), written);
        const int type = written.first().section('=', 0, 0).toInt();
        QCOMPARE(PicWorld::simCamera()->privateValue(type), written.first().section('=', 1).toInt());
        QCOMPARE(world.dev->privateCap().value(type), written.first().section('=', 1).toInt());
    }

    // A new mode changes the camera's picture values: the page reads them again and the sliders show
    // them; the same mode again writes nothing.
    void pictureMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("values"); // brightness, contrast, sharpness, saturation
        QTest::newRow("vivid") << int(camwise::PicModeVivid) << QList<int>{50, 60, 9, 84};
        QTest::newRow("soft") << int(camwise::PicModeSoft) << QList<int>{50, 40, 2, 54};
        QTest::newRow("standard, already current") << int(camwise::PicModeStandard) << QList<int>();
    }

    void pictureMode()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, values);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        Ui::PicParamFrame* ui = world.ui();
        QCOMPARE(ui->imageModeCombox->currentIndex(), 0);

        if (values.isEmpty()) {
            // the list sends no change for its current item; the slot itself ignores the same mode too
            world.page->onPicModeBtnClicked(mode);
            QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
            return;
        }
        world.pages.pick(ui->imageModeCombox, mode);

        QCOMPARE(PicWorld::privateWrites(), QStringList{QString("2=%1").arg(mode)});
        QCOMPARE(PicWorld::simCamera()->privateValue(2), mode);
        const QList<QSlider*> sliders{ui->m_pLightSlider, ui->m_pContrastSlider, ui->m_pDefitiorSlider,
                                      ui->m_pSaturationSlider};
        const QList<QLineEdit*> fields{ui->m_pLightLineEdit, ui->m_pContrastLineEdit, ui->m_pDefitiorLineEdit,
                                       ui->m_pLineEditSaturation};
        for (int i = 0; i < sliders.size(); ++i) {
            QCOMPARE(sliders[i]->value(), values[i]);
            QCOMPARE(fields[i]->text(), QString::number(values[i]));
        }
        // the three sliders that moved wrote their new position back; brightness stayed
        QCOMPARE(PicWorld::writes(USB_SET_BRIGHTNESS), QStringList());
        QCOMPARE(PicWorld::writes(USB_SET_CONTRAST), QStringList{QString("value=%1 mode=2").arg(values[1])});
        QCOMPARE(PicWorld::writes(USB_SET_SATURATION),
                 QStringList{QString("value=%1 mode=2").arg(values[3])});

        // the page follows the mode it wrote: back to standard and again to this mode are two writes
        trellis::test::ClearJournal();
        world.pages.pick(ui->imageModeCombox, 0);
        world.pages.pick(ui->imageModeCombox, mode);
        QCOMPARE(PicWorld::privateWrites(), (QStringList{"2=0", QString("2=%1").arg(mode)}));
    }

    // Reset puts the camera's picture group back, shows what it then reads, and writes the defaults of
    // the sliders the user had moved; the manual white-balance value only while automatic is off.
    void reset_data()
    {
        QTest::addColumn<bool>("manualWhiteBalance");
        QTest::addColumn<bool>("refuseReset");
        QTest::addColumn<QStringList>("whiteWrites");
        QTest::newRow("automatic white balance") << false << false << QStringList();
        QTest::newRow("manual white balance") << true << false << QStringList{"value=4600 mode=2"};
        QTest::newRow("camera refuses the reset") << false << true << QStringList();
    }

    void reset()
    {
        QFETCH(bool, manualWhiteBalance);
        QFETCH(bool, refuseReset);
        QFETCH(QStringList, whiteWrites);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        Ui::PicParamFrame* ui = world.ui();
        world.pages.pick(ui->imageModeCombox, camwise::PicModeBacklight); // contrast 45
        ui->m_pLightSlider->setValue(90);
        ui->m_pSaturationSlider->setValue(10);
        ui->m_pWDRSwitch->click();
        if (manualWhiteBalance) {
            ui->m_pAutoSwitch->click();
            ui->m_pWhiteSlider->setValue(6000);
        }
        trellis::test::ClearJournal();
        if (refuseReset) {
            // the first write of the reset protocol
            trellis::test::FailCall(
                keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_PRIVATE_MODE));
        }
        keelson::LogCapture log;

        ui->m_pReSetBtn->click();

        QCOMPARE(log.contains(keelson::LogLevel::Error, "reset error"), refuseReset);
        const QStringList privates = PicWorld::privateWrites();
        QCOMPARE(privates.first(), refuseReset ? QStringLiteral("1=0") : QStringLiteral("10=0"));
        QCOMPARE(privates.last(), QStringLiteral("1=0")); // the white-balance switch applied again
        QCOMPARE(PicWorld::writes(USB_SET_WHITE_BALANCE), whiteWrites);
        QCOMPARE(PicWorld::writes(USB_SET_BRIGHTNESS), QStringList{"value=50 mode=2"});
        QCOMPARE(PicWorld::writes(USB_SET_SATURATION), QStringList{"value=64 mode=2"});
        QCOMPARE(PicWorld::writes(USB_SET_CONTRAST), QStringList{"value=50 mode=2"});
        QCOMPARE(PicWorld::writes(USB_SET_SHARPNESS), QStringList()); // never left its default
        QCOMPARE(ui->m_pLightSlider->value(), 50);
        QCOMPARE(ui->m_pLightLineEdit->text(), QStringLiteral("50"));
        QCOMPARE(PicWorld::cameraProperty(usbsim::PropBrightness), 50);
        if (!refuseReset) {
            QCOMPARE(ui->imageModeCombox->currentIndex(), 0);
            QVERIFY(!ui->m_pWDRSwitch->isChecked());
            QCOMPARE(PicWorld::simCamera()->privateValue(3), 0);
        } else {
            // what the camera still holds is shown
            QCOMPARE(ui->imageModeCombox->currentIndex(), int(camwise::PicModeBacklight));
            QVERIFY(ui->m_pWDRSwitch->isChecked());
        }
        QCOMPARE(ui->m_pWhiteSlider->isEnabled(), manualWhiteBalance);
    }

    // Save asks the central frame to re-apply the video format; answered as the central frame does,
    // the preview restarts and the page fills again from the restarted camera.
    void save()
    {
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        QSignalSpy saves(world.page.get(), &camwise::PicParamFrame::signalPicParamFrameSave);
        bool restarted = false;
        connect(world.page.get(), &camwise::PicParamFrame::signalPicParamFrameSave, this,
                [this, &restarted]() { restarted = world.pages.page->onStopAndStartPreview(); });

        world.ui()->m_pSaveBtn->click();

        QCOMPARE(saves.count(), 1);
        QVERIFY(restarted);
        QCOMPARE(trellis::test::Journal("USB_StopChannel").size(), size_t(1));
        QCOMPARE(trellis::test::Journal("USB_StartPreview").size(), size_t(1));
        QVERIFY(world.dev->isPreviewing());
        QVERIFY(world.ui()->m_pSaveBtn->isEnabled());
        QVERIFY(world.ui()->m_pLightSlider->isEnabled());
        QCOMPARE(PicWorld::privateWrites(), QStringList());
    }

    // What a control writes shows in the tile's next frame.
    void controlShowsInThePicture_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("change");
        QTest::newRow("brightness up lightens the blue bar") << "brightness" << 6 << "green up";
        QTest::newRow("warm white balance takes blue out of white") << "white" << 0 << "blue down";
        QTest::newRow("no saturation greys the red bar") << "saturation" << 5 << "green up";
    }

    void controlShowsInThePicture()
    {
        QFETCH(QString, control);
        QFETCH(int, bar);
        QFETCH(QString, change);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        QLabel* surface = world.pages.area->getPreviewVideoWnd(1);
        QVERIFY(paintFrame());
        const QRgb before = pixelAt(surface, barX(bar), 0.3);

        Ui::PicParamFrame* ui = world.ui();
        if (control == "brightness") {
            ui->m_pLightSlider->setValue(ui->m_pLightSlider->maximum());
        } else if (control == "white") {
            ui->m_pAutoSwitch->click();
            ui->m_pWhiteSlider->setValue(ui->m_pWhiteSlider->maximum());
        } else {
            ui->m_pSaturationSlider->setValue(0);
        }
        QVERIFY(paintFrame());

        const QRgb after = pixelAt(surface, barX(bar), 0.3);
        const QString message = QString::number(before, 16) + " -> " + QString::number(after, 16);
        if (change == "green up") {
            QVERIFY2(qGreen(after) > qGreen(before) + 40, qPrintable(message));
        } else {
            QVERIFY2(qBlue(after) < qBlue(before) - 40, qPrintable(message));
            QVERIFY2(qRed(after) >= qRed(before) - 5, qPrintable(message));
        }
    }

    void retranslateKeepsTheChoices()
    {
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        world.pages.pick(world.ui()->imageModeCombox, camwise::PicModeSoft);
        world.pages.pick(world.ui()->m_pColorGamutSlider, 3);
        trellis::test::ClearJournal();

        world.page->retranslate();

        QCOMPARE(world.ui()->imageModeCombox->currentIndex(), int(camwise::PicModeSoft));
        QCOMPARE(world.ui()->m_pColorGamutSlider->currentIndex(), 3);
        QCOMPARE(world.ui()->m_pColorGamutSlider->count(), 6);
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }
};

VISTRO_TEST_MAIN(tst_PicParamFrame)
#include "tst_picparamframe.moc"
