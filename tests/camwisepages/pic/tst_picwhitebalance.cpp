// The picture page's white-balance group on the simulated world: the state a refresh shows without
// writing, the camera's switch, the automatic switch, the manual value lowered to the camera's step,
// the number field, and the calibration with its countdown on the virtual clock.
#include <QFutureWatcher>
#include <QSignalSpy>

#include "DevRecordAccess.h"
#include "PicWorld.h"
#include "TestMain.h"
#include "quillet/QuilletSkin.h"
#include "quillet/QuilletUtil.h"

using namespace pictest;

class tst_PicWhiteBalance : public QObject
{
    Q_OBJECT

private:
    PicWorld world;

    tagUSB_VIDEO_PROPERTY whiteRecord() const { return world.dev->propertyValue(USB_GET_WHITE_BALANCE); }
    // Stages the cached white-balance value and capability entry as a read would have left them.
    template <typename Fn> void editWhite(Fn fn) const
    {
        camwise::test::DevRecordAccess::edit(
            *world.dev, [&](const auto& f) { fn(f.propertyValue(USB_GET_WHITE_BALANCE), f.propertyCap(7)); });
    }

    // The camera's record in manual mode, shown again as a window switch shows it.
    void showManual()
    {
        editWhite([](tagUSB_VIDEO_PROPERTY& record, tagUSB_PROPERTY&) { record.byMode = 2; });
        world.page->onSourceBtnChanged(1);
        QVERIFY(world.ui()->m_pWhiteSlider->isEnabled());
    }

    // Every white-balance write the page sent, also those the camera refused.
    static QStringList whiteWritesSent()
    {
        QStringList out;
        for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
            if (entry.command == USB_SET_WHITE_BALANCE) {
                out << QString::fromStdString(entry.detail);
            }
        }
        return out;
    }

private slots:
    void cleanup()
    {
        trellis::test::ClearFaults();
        world.tearDown();
    }

    // The group shows the camera's state on a preview start and on a window switch, and writes
    // nothing back: neither the switch (private type 1) nor the automatic switch or the value (3030).
    // A calibrated camera (type 1 holds 4) shows the switch on.
    void refreshShowsTheCameraState_data()
    {
        QTest::addColumn<int>("typeOne");
        QTest::addColumn<int>("recordMode");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("autoOn");
        QTest::addColumn<bool>("autoEnabled");
        QTest::addColumn<bool>("valueEnabled");
        QTest::addColumn<bool>("gamutEnabled");
        QTest::newRow("switch off, automatic") << 0 << 1 << false << true << true << false << true;
        QTest::newRow("switch off, manual") << 0 << 2 << false << false << true << true << false;
        QTest::newRow("switch on") << 1 << 1 << true << true << false << false << false;
        QTest::newRow("calibrated camera reads as on") << 4 << 2 << true << false << false << false << false;
    }

    void refreshShowsTheCameraState()
    {
        QFETCH(int, typeOne);
        QFETCH(int, recordMode);
        QFETCH(bool, switchOn);
        QFETCH(bool, autoOn);
        QFETCH(bool, autoEnabled);
        QFETCH(bool, valueEnabled);
        QFETCH(bool, gamutEnabled);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        camwise::test::DevRecordAccess::edit(*world.dev,
                                             [&](const auto& f) { f.privateCap().iType1 = typeOne; });
        editWhite([&](tagUSB_VIDEO_PROPERTY& record, tagUSB_PROPERTY&) {
            record.byMode = uint8_t(recordMode);
            record.lValue = 5300;
        });
        Ui::PicParamFrame* ui = world.ui();

        for (const char* via : {"preview started", "window switch"}) {
            world.page->onClearUIAllParam();
            if (QByteArray(via) == "preview started") {
                camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
                world.page->notify(started);
            } else {
                world.page->onSourceBtnChanged(1);
            }
            QCOMPARE(ui->m_pWhiteCheckBox->isChecked(), switchOn);
            QVERIFY(ui->m_pWhiteCheckBox->isEnabled());
            QCOMPARE(ui->m_pWhiteBalanceBtn->isEnabled(), switchOn);
            QCOMPARE(ui->m_pAutoSwitch->isChecked(), autoOn);
            QCOMPARE(ui->m_pAutoSwitch->isEnabled(), autoEnabled);
            QCOMPARE(ui->m_pWhiteSlider->isEnabled(), valueEnabled);
            QCOMPARE(ui->m_pColorGamutSlider->isEnabled(), gamutEnabled);
            QCOMPARE(ui->m_pWhiteSlider->value(), 5300);
            QCOMPARE(ui->m_pWhiteBalanceLineEdit->text(), QStringLiteral("5300"));
        }
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    // The camera's own switch writes private type 1 at once; off, the group follows the camera's
    // automatic and manual state again without writing it.
    void cameraSwitch()
    {
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        Ui::PicParamFrame* ui = world.ui();

        ui->m_pWhiteCheckBox->click();
        QCOMPARE(PicWorld::privateWrites(), QStringList{"1=1"});
        QCOMPARE(PicWorld::simCamera()->privateValue(1), 1);
        QVERIFY(ui->m_pWhiteCheckBox->isChecked());
        QVERIFY(ui->m_pWhiteBalanceBtn->isEnabled());
        QVERIFY(!ui->m_pAutoSwitch->isEnabled());
        QVERIFY(!ui->m_pColorGamutSlider->isEnabled());

        ui->m_pWhiteCheckBox->click();
        QCOMPARE(PicWorld::privateWrites(), (QStringList{"1=1", "1=0"}));
        QVERIFY(!ui->m_pWhiteCheckBox->isChecked());
        QVERIFY(!ui->m_pWhiteBalanceBtn->isEnabled());
        QVERIFY(ui->m_pAutoSwitch->isEnabled() && ui->m_pAutoSwitch->isChecked());
        QVERIFY(ui->m_pColorGamutSlider->isEnabled());
        QCOMPARE(whiteWritesSent(), QStringList());
    }

    void automaticSwitch()
    {
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        Ui::PicParamFrame* ui = world.ui();
        QVERIFY(ui->m_pAutoSwitch->isChecked());

        ui->m_pAutoSwitch->click();
        QCOMPARE(whiteWritesSent(), QStringList{"value=4600 mode=2"});
        QCOMPARE(int(whiteRecord().byMode), 2);
        QVERIFY(ui->m_pWhiteSlider->isEnabled() && ui->m_pWhiteBalanceLineEdit->isEnabled());
        QVERIFY(!ui->m_pColorGamutSlider->isEnabled());

        ui->m_pAutoSwitch->click();
        QCOMPARE(whiteWritesSent(), (QStringList{"value=4600 mode=2", "value=0 mode=1"}));
        QCOMPARE(int(whiteRecord().byMode), 1);
        QCOMPARE(whiteRecord().lValue, 4600);
        QVERIFY(!ui->m_pWhiteSlider->isEnabled());
        QVERIFY(ui->m_pColorGamutSlider->isEnabled());
    }

    // A slider position is written lowered to a multiple of the camera's step, never below its minimum;
    // the field shows the position as moved, and the record keeps what the camera took.
    void valueLoweredToTheStep_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("written");
        QTest::newRow("between steps: the step below") << 2800 << 100 << 4650 << 4600;
        QTest::newRow("on a step") << 2800 << 100 << 4700 << 4700;
        QTest::newRow("no step: as moved") << 2800 << 0 << 4655 << 4655;
        QTest::newRow("minimum off the steps stays the minimum") << 2850 << 100 << 2870 << 2850;
        QTest::newRow("just below a step above the minimum") << 2850 << 300 << 2999 << 2850;
        QTest::newRow("a step above the minimum") << 2850 << 300 << 3000 << 3000;
        QTest::newRow("negative: the step below, not towards zero") << -100 << 30 << -45 << -60;
    }

    void valueLoweredToTheStep()
    {
        QFETCH(int, minimum);
        QFETCH(int, step);
        QFETCH(int, moved);
        QFETCH(int, written);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        editWhite([&](tagUSB_VIDEO_PROPERTY&, tagUSB_PROPERTY& entry) {
            entry.lMin = minimum;
            entry.lStep = step;
        });
        showManual();
        trellis::test::ClearJournal();

        world.ui()->m_pWhiteSlider->setValue(moved);

        QCOMPARE(whiteWritesSent(), QStringList{QString("value=%1 mode=2").arg(written)});
        QCOMPARE(world.ui()->m_pWhiteBalanceLineEdit->text(), QString::number(moved));
        // the camera itself takes 2800..6500
        const bool taken = written >= 2800;
        QCOMPARE(whiteRecord().lValue, taken ? written : 4600);
    }

    void refusedValueKeepsTheRecord()
    {
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        showManual();
        trellis::test::FailCall(
            keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_WHITE_BALANCE));

        world.ui()->m_pWhiteSlider->setValue(5000);

        QCOMPARE(world.ui()->m_pWhiteSlider->value(), 5000);
        QCOMPARE(whiteRecord().lValue, 4600);
        QCOMPARE(PicWorld::writes(USB_SET_WHITE_BALANCE), QStringList());
        QCOMPARE(whiteWritesSent().size(), 1);
    }

    // Typing into the number field: a number outside the camera's range is marked and written nowhere;
    // a number inside moves the slider, which writes it.
    void typedNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("below the minimum") << "2000" << false << 4600 << QStringList();
        QTest::newRow("above the maximum") << "9000" << false << 4600 << QStringList();
        QTest::newRow("inside the range") << "5000" << true << 5000 << QStringList{"value=5000 mode=2"};
        QTest::newRow("between steps") << "5050" << true << 5050 << QStringList{"value=5000 mode=2"};
    }

    void typedNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(int, slider);
        QFETCH(QStringList, writes);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        showManual();
        trellis::test::ClearJournal();
        QLineEdit* field = world.ui()->m_pWhiteBalanceLineEdit;

        field->clear();
        QTest::keyClicks(field, typed);

        QCOMPARE(field->text(), typed);
        QCOMPARE(field->styleSheet(), valid ? QStringLiteral("QLineEdit{border:1px solid gray}")
                                            : QStringLiteral("QLineEdit{border:1px solid red}"));
        QCOMPARE(world.ui()->m_pWhiteSlider->value(), slider);
        QCOMPARE(whiteWritesSent(), writes);
    }

    // A number the user typed out of range marks the field; a valid value that the slider or the
    // camera puts there afterwards clears the mark.
    void fieldMarkClearedByAValidValue_data()
    {
        QTest::addColumn<bool>("fromCamera");
        QTest::newRow("slider moved") << false;
        QTest::newRow("page refreshed from the camera") << true;
    }
    void fieldMarkClearedByAValidValue()
    {
        QFETCH(bool, fromCamera);
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        showManual();
        QLineEdit* field = world.ui()->m_pWhiteBalanceLineEdit;
        field->clear();
        QTest::keyClicks(field, "9000");
        QCOMPARE(field->styleSheet(), QStringLiteral("QLineEdit{border:1px solid red}"));

        if (fromCamera) {
            world.page->onSourceBtnChanged(1);
        } else {
            world.ui()->m_pWhiteSlider->setValue(5000);
            QCOMPARE(field->text(), QStringLiteral("5000"));
        }
        QCOMPARE(field->text().toInt(), world.ui()->m_pWhiteSlider->value());
        QCOMPARE(field->styleSheet(), QStringLiteral("QLineEdit{border:1px solid gray}"));
    }

    // The Calibrate button's red text invites a click; once disabled it must look disabled in both skins.
    void calibrateLooksDisabled_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("white") << int(quillet::SkinWhiteRed);
        QTest::newRow("black") << int(quillet::SkinBlackRed);
    }
    void calibrateLooksDisabled()
    {
        QFETCH(int, skin);
        QVERIFY(world.setUp());
        // The skin as the program applies it: Quillet's sheet, then the program's own rules.
        quillet::ApplySkin(skin);
        QFile rules(QStringLiteral(":/skins/basalt.qss"));
        QVERIFY(rules.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(qApp->styleSheet() + QLatin1Char('\n') +
                            quillet::TransStyleSheetMark(QString::fromUtf8(rules.readAll()), false));
        QPushButton* calibrate = world.ui()->m_pWhiteBalanceBtn;
        // Pixels of the skins' accent red in the button as drawn.
        const auto accentPixels = [calibrate] {
            const QImage image = calibrate->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    count += c.red() > 150 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
                }
            }
            return count;
        };
        calibrate->setEnabled(true);
        const int enabled = accentPixels();
        calibrate->setEnabled(false);
        const int disabled = accentPixels();
        qApp->setStyleSheet(QString());
        QVERIFY2(enabled > 0, "the enabled button shows no accent");
        QCOMPARE(disabled, 0);
    }

    // Calibration: the switch on, the button starts a 5 s countdown, the camera is told to calibrate
    // (type 1 = 2), then its state is read once a second: 3 running, 4 done, anything else a failure;
    // still 3 at the tenth read is a failure. Without a camera to calibrate the countdown closes at once.
    void calibration_data()
    {
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("stopPreview");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QString>("tip");
        const QList<int> tenRunning{3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
        QTest::newRow("running, running, done")
            << 4000 << 4 << "" << QList<int>{3, 3, 4} << "SuccessfulCalibration";
        QTest::newRow("still running at the tenth read")
            << 60000 << 4 << "" << tenRunning << "CalibrationFailure";
        QTest::newRow("camera reports a failure") << 1000 << 5 << "" << QList<int>{5} << "CalibrationFailure";
        QTest::newRow("preview stopped during the countdown")
            << 4000 << 4 << "countdown" << QList<int>() << "CalibrationFailure";
        QTest::newRow("preview stopped while polling")
            << 4000 << 4 << "poll" << QList<int>() << "CalibrationFailure";
        QTest::newRow("state unreadable after an earlier success")
            << 4000 << 4 << "unreadable" << QList<int>() << "CalibrationFailure";
    }

    void calibration()
    {
        QFETCH(int, durationMs);
        QFETCH(int, outcome);
        QFETCH(QString, stopPreview);
        QFETCH(QList<int>, states);
        QFETCH(QString, tip);
        usbsim::DeviceDesc desc = pictureCamera();
        desc.whiteBalanceMs = durationMs;
        desc.whiteBalanceOutcome = outcome;
        QVERIFY(world.setUp(desc));
        QVERIFY(world.startPreview());
        Ui::PicParamFrame* ui = world.ui();
        ui->m_pWhiteCheckBox->click();
        world.pages.closeTips();
        trellis::test::ClearJournal();
        auto* watcher = world.page->findChild<QFutureWatcherBase*>();
        QVERIFY(watcher);
        QSignalSpy taskEnded(watcher, &QFutureWatcherBase::finished);

        ui->m_pWhiteBalanceBtn->click();
        camwise::CountDownWidget* countdown = world.page->countDown();
        QVERIFY(countdown && countdown->isVisible());
        QVERIFY(countdown->isModal());
        if (stopPreview == "countdown") {
            world.pages.area->onStopPreview(1);
        }
        for (int second = 0; second < camwise::CountDownWidget::kCountFrom; ++second) {
            world.pages.clock->advance(camwise::CountDownWidget::kTickMs);
            SETTLE(countdown);
        }
        if (stopPreview != "countdown") {
            QTRY_COMPARE(taskEnded.count(), 1);
            QCOMPARE(PicWorld::privateWrites(), QStringList{"1=2"});
        }
        if (stopPreview == "poll") {
            world.pages.area->onStopPreview(1);
        }
        if (stopPreview == "unreadable") {
            // An earlier calibration's success is still in the record, and no state can be read now.
            camwise::test::DevRecordAccess::edit(*world.dev,
                                                 [](const auto& f) { f.privateCap().iType1 = 4; });
            trellis::test::FailCall(trellis::test::Fault("USB_SetDeviceConfig", USB_ERR_INJECTED)
                                        .onCommand(USB_SET_PRIVATE_MODE)
                                        .times(100));
        }
        // The first poll needs the clock moved; each read then waits a second itself.
        for (int i = 0; i < 30 && countdown->isVisible(); ++i) {
            world.pages.clock->advance(camwise::CountDownWidget::kTickMs);
            SETTLE(countdown);
        }

        QVERIFY(!countdown->isVisible());
        QCOMPARE(PicWorld::whiteBalanceReads(), states);
        QCOMPARE(world.pages.tips(), QStringList{tip});
        if (stopPreview == "countdown") {
            QCOMPARE(PicWorld::privateWrites(), QStringList());
        }
        if (tip == "SuccessfulCalibration") {
            // the calibrated camera keeps type 1 at 4: a refresh shows the switch on and writes nothing
            trellis::test::ClearJournal();
            world.page->onSourceBtnChanged(1);
            QVERIFY(ui->m_pWhiteCheckBox->isChecked());
            QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
        }
    }

    // A new calibration replaces the countdown of the last one.
    void secondCalibrationReplacesTheCountdown()
    {
        QVERIFY(world.setUp());
        QVERIFY(world.startPreview());
        world.ui()->m_pWhiteCheckBox->click();
        world.ui()->m_pWhiteBalanceBtn->click();
        QPointer<camwise::CountDownWidget> first = world.page->countDown();
        world.ui()->m_pWhiteBalanceBtn->click();
        QVERIFY(!first);
        QVERIFY(world.page->countDown() && world.page->countDown()->isVisible());
    }
};

VISTRO_TEST_MAIN(tst_PicWhiteBalance)
#include "tst_picwhitebalance.moc"
