// What the camera-control page shows on the simulated world: the refresh's direct reads and nothing
// written, how the controls depend on the camera's capabilities and on each other, preview events
// and the scroll bar.
#include <thread>

#include "CamCtrlWorld.h"
#include "TestMain.h"

using namespace pagestest;
using namespace camctrltest;

// Each slot builds the simulated world with setUp and checks the page through ui(). The fixture is
// inherited privately, so its helpers are reachable only inside this class.
class tst_CamCtrlParamFrame : public QObject, private CamCtrlWorld
{
    Q_OBJECT

private slots:
    // QtTest calls cleanup after every test function and after every data row, so each case starts
    // from a world that setUp builds anew.
    void cleanup() { tearDown(); }

    // Before any preview the page has no camera, so its controls stay disabled. Even so, the
    // mirror and shutter lists already hold their items and the sensitivity slider has its range,
    // all without a single device write.
    void constructionIsEmpty()
    {
        QVERIFY(setUp({controlCamera()}));
        for (QWidget* w : std::initializer_list<QWidget*>{ui()->m_pZoomSlider, ui()->m_pAutoSwitch,
                                                          ui()->m_pShutterComboBox, ui()->m_pMirrorComBox,
                                                          ui()->m_pSaveBtn, ui()->m_pReSetBtn}) {
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
        // PagesWorld::items gives the texts in index order, so this check also fixes the order
        // that later tests pick from.
        QCOMPARE(PagesWorld::items(ui()->m_pMirrorComBox),
                 (QStringList{"TheLevelOf", "Vertical91HTVVPQ", "Center", "Off"}));
        QCOMPARE(ui()->m_pShutterComboBox->itemText(0), QStringLiteral("1/25"));
        // -1 means nothing is selected even though the list is filled. The selection comes only
        // from a camera's exposure.
        QCOMPARE(ui()->m_pShutterComboBox->currentIndex(), -1);
        QCOMPARE(ui()->m_pFocusSenSlider->maximum(), 4);
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    // A refresh reads zoom, exposure, tilt and pan straight from the camera and writes nothing, also
    // when the shutter list is rebuilt inside it; clearing writes nothing either.
    void fillAndClearWriteNothing()
    {
        // The first argument of prop becomes the slider minimum and the fifth the current value,
        // as the checks below show: zoom 100 and 250, tilt 10, pan -20. Exposure's last argument 2
        // is manual mode, which leaves the AE switch unchecked.
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropZoom, prop(100, 400, 100, 2, 250, 2)},
                                                 {usbsim::PropTilt, prop(-30, 30, 0, 2, 10, 2)},
                                                 {usbsim::PropPan, prop(-170, 170, 0, 2, -20, 2)},
                                                 {usbsim::PropExposure, prop(-11, -2, -6, 3, -4, 2)}})}));
        QVERIFY(preview());

        page->onSourceBtnChanged(1);

        // The loop fails on any entry that is not a get call, so the list holds only reads. The
        // QCOMPARE below also fixes their order: zoom, exposure, tilt, pan.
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
        // The shutter items carry exposure values as data, one step apart (shutterTexts finds -3
        // on 1/50). The camera's -4 therefore selects 1/100 in the 50 Hz list.
        QCOMPARE(ui()->m_pShutterComboBox->currentText(), QStringLiteral("1/100"));
        QVERIFY(ui()->m_pMirrorComBox->isEnabled());
        QCOMPARE(ui()->m_pMirrorComBox->currentText(), QStringLiteral("Off"));
        QVERIFY(ui()->m_pSaveBtn->isEnabled() && ui()->m_pReSetBtn->isEnabled());

        world.switchWindow(2); // no camera there: the page clears
        page->onSourceBtnChanged(2);

        // The journal still holds only the four reads from the refresh, so clearing the page added
        // neither reads nor writes.
        QCOMPARE(trellis::test::Journal().size(), size_t(4));
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui()->m_pZoomSlider, ui()->m_pZoomLineEdit, ui()->m_pUpDownSlider, ui()->m_pRightLeftSlider,
                 ui()->m_pAutoSwitch, ui()->m_pFocusLineEdit, ui()->m_pAeSwitch, ui()->m_pShutterComboBox,
                 ui()->m_pMirrorComBox, ui()->m_pSaveBtn, ui()->m_pReSetBtn, ui()->m_pPtControlLabel}) {
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
        // Clearing unchecks the auto-focus switch and deselects both lists, again without a write.
        QVERIFY(!ui()->m_pAutoSwitch->isChecked());
        QCOMPARE(ui()->m_pShutterComboBox->currentIndex(), -1);
        QCOMPARE(ui()->m_pMirrorComBox->currentIndex(), -1);
    }

    // Every field's validator belongs to the page, one per field however often the page refreshes.
    void validatorsBelongToThePage()
    {
        QVERIFY(setUp({controlCamera()}));
        QVERIFY(preview());
        // Three refreshes run in a row; if each one built its own validators, the count below
        // would grow past five.
        for (int i = 0; i < 3; ++i) {
            page->onSourceBtnChanged(1);
        }
        // Five fields have five validators, each parented to the page so it is deleted with it.
        QCOMPARE(page->findChildren<QIntValidator*>().size(), 5);
        for (QLineEdit* field : {ui()->m_pZoomLineEdit, ui()->m_pFocusLineEdit, ui()->m_pFocusSenLineEdit,
                                 ui()->m_pUpDownLineEdit, ui()->m_pRightLeftLineEdit}) {
            auto* validator = qobject_cast<const QIntValidator*>(field->validator());
            QVERIFY2(validator && validator->parent() == page.get(), qPrintable(field->objectName()));
        }
        auto* focus = qobject_cast<const QIntValidator*>(ui()->m_pFocusLineEdit->validator());
        QCOMPARE(focus->top(), 1023);
    }

    // Rows: camera model, its zoom value in the range 0 to 10, whether pan and tilt are enabled
    // before the key press, the key, whether they are enabled after it, and the single write
    // expected.
    void panTiltFollowZoom_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("written");
        // Enabling follows the zoom value reached, not the key: End takes 0 to 10, Home takes 5 to
        // 0.
        QTest::newRow("zoom at 0: moving in enables them")
            << "pro" << 0 << false << int(Qt::Key_End) << true << "3044 value=10 mode=2";
        QTest::newRow("zoomed in: back to 0 disables them")
            << "pro" << 5 << true << int(Qt::Key_Home) << false << "3044 value=0 mode=2";
        // A lite camera keeps pan and tilt disabled at any zoom, yet the zoom write itself still
        // goes out.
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

        // Logs the first widget that is out of line so a failing QVERIFY names it; the loop stops
        // there.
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

        // On a 0–10 slider, End moves to the maximum 10 and Home to the minimum 0, the values in
        // the written rows.
        QTest::keyClick(ui()->m_pZoomSlider, Qt::Key(key));

        QVERIFY(panTiltEnabled(after));
        QCOMPARE(sets(), QStringList{written}); // nothing to pan or tilt
        // Takes the value out of the expected write: "3044 value=10 mode=2" gives "10 mode=2"
        // after the first '=', then "10" before the space.
        QCOMPARE(ui()->m_pZoomLineEdit->text(), written.section('=', 1).section(' ', 0, 0));
        // The simulated camera's stored zoom equals the slider, so the write reached the device.
        QCOMPARE(dev()->propertyValue(USB_GET_ZOOM).lValue, ui()->m_pZoomSlider->value());
    }

    // Rows: the capability string, the two private values refreshed, and whether zoom ends up
    // locked. With kNoAiCaps the same nonzero values lock nothing, so the lock depends on the
    // camera's capabilities and not on the values alone.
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

        // A locked zoom disables the slider, the field and the label together.
        QCOMPARE(ui()->m_pZoomSlider->isEnabled(), !locked);
        QCOMPARE(ui()->m_pZoomLineEdit->isEnabled(), !locked);
        QCOMPARE(ui()->m_pZoomLabel->isEnabled(), !locked);
        // the range is set either way
        QCOMPARE(ui()->m_pZoomSlider->minimum(), 100);
        QCOMPARE(ui()->m_pZoomSlider->maximum(), 400);
    }

    // Rows: a setting refreshed first (-1 for none), the setting under test, the first four texts,
    // and the text selected for exposure -3. 0 gives the 25/50/100 list and 1 the 30/60/120 list,
    // while 7 after 1 keeps the list that 1 built.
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
        // A first refresh sets the list that the second refresh starts from.
        if (earlier >= 0) {
            refreshWith({{12, earlier}});
        }

        refreshWith({{12, antiFlicker}});

        // Only the first four texts depend on the setting and the list keeps ten items. -3 stays
        // the second item, so its text changes while its data stays -3.
        QCOMPARE(PagesWorld::items(ui()->m_pShutterComboBox).mid(0, 4), firstTexts);
        QCOMPARE(ui()->m_pShutterComboBox->count(), 10);
        QCOMPARE(ui()->m_pShutterComboBox->currentText(), current);
        QCOMPARE(ui()->m_pShutterComboBox->currentData().toInt(), -3);
        // Neither the rebuild nor the selection made a write.
        QCOMPARE(sets(), QStringList());
    }

    // Rows: the focus capability mode and value mode, then the expected switch, slider and
    // sensitivity states. Capability 3 offers the switch, 2 allows only manual, 0 allows nothing.
    // Value mode 1 checks the switch, and sensitivity is enabled only in that automatic case.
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

        // Refreshes with the private value the sensitivity field shows, so "3" appears wherever
        // the page fills that field; the manual-only row expects it empty.
        refreshWith({{13, 3}});

        QCOMPARE(ui()->m_pAutoSwitch->isChecked(), autoChecked);
        QCOMPARE(ui()->m_pAutoSwitch->isEnabled(), autoEnabled);
        QCOMPARE(ui()->m_pFocusSlider->isEnabled(), sliderEnabled);
        QCOMPARE(ui()->m_pFocusLineEdit->isEnabled(), sliderEnabled);
        QCOMPARE(ui()->m_pFocusSenSlider->isEnabled(), sensitivityEnabled);
        QCOMPARE(ui()->m_pFocusSenLineEdit->isEnabled(), sensitivityEnabled);
        QCOMPARE(ui()->m_pFocusSenLineEdit->text(), sensitivityText);
        // With capability 0 the slider's value is left unchecked; only its disabled state matters.
        if (capMode != 0) {
            QCOMPARE(ui()->m_pFocusSlider->value(), 300);
            QCOMPARE(ui()->m_pFocusLineEdit->text(), QStringLiteral("300"));
        }
        QCOMPARE(sets(), QStringList());
    }

    // Sensitivity belongs to the camera shown: one whose private capabilities are unknown never
    // offers it, whatever the camera shown before had.
    void sensitivityOfTheCameraShown()
    {
        // This serial lacks the capability prefix that controlCamera serials carry, as in reset's
        // "CAM1" row, so this camera's private capabilities are unknown.
        usbsim::DeviceDesc plain = camera(2);
        plain.serial = "CAM2";
        plain.properties = {{usbsim::PropFocus, prop(0, 1023, 512, 3, 300, 2)}};
        QVERIFY(setUp({controlCamera(), plain}));
        QVERIFY(preview());
        // The first camera offers sensitivity while it previews in window 1.
        QVERIFY(ui()->m_pFocusSenSlider->isEnabled());
        world.switchWindow(2);
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 2"));
        QVERIFY(world.cameraNamed("Camera 2")->isPreviewing());

        // Turning automatic focus on would enable sensitivity for the first camera; for this one
        // it stays off.
        clickSwitch(ui()->m_pAutoSwitch);

        QVERIFY(ui()->m_pAutoSwitch->isChecked());
        QVERIFY(!ui()->m_pFocusSenSlider->isEnabled());
        QVERIFY(!ui()->m_pFocusSenLabel->isEnabled());
    }

    // Preview events: a stop in any window clears the page, the next start fills it again; from a
    // device-refresh thread the reaction waits for the GUI thread.
    void previewEvents()
    {
        // Window 2 previews camera 2 while the page refreshes for window 1, so the stop below
        // comes from a window other than the one shown.
        QVERIFY(setUp({controlCamera(), camera(2)}));
        QVERIFY(preview());
        world.switchWindow(2);
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 2"));
        world.switchWindow(1);
        page->onSourceBtnChanged(1);
        QVERIFY(ui()->m_pSaveBtn->isEnabled());

        // A stop in window 2 clears the page even though it shows window 1.
        world.area->onStopPreview(2);
        QVERIFY(!ui()->m_pSaveBtn->isEnabled());

        camwise::PreviewEvent started{camwise::PreviewEvent::PreviewStarted};
        // notify runs on a separate thread. After join the page is still cleared, so the reaction
        // was queued, and QTRY_VERIFY spins the event loop until the GUI thread fills the page.
        std::thread refresh([this, &started] { page->notify(started); });
        refresh.join();
        QVERIFY(!ui()->m_pSaveBtn->isEnabled());
        QTRY_VERIFY(ui()->m_pSaveBtn->isEnabled());
        QCOMPARE(ui()->m_pZoomSlider->value(), 100);

        // Events with these codes leave the filled page as it is, even after their queued work has
        // run.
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
        // 299 by 300 is smaller than the content needs, so the scroll range rises above 0 once
        // layout runs; hence QTRY_VERIFY.
        page->resize(299, 300); // less than the content needs
        QScrollBar* bar = ui()->scrollArea->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QVERIFY(!bar->isVisible());
        // The bar shows only while the view is scrolled away from the top, and hides again at 0.
        bar->setValue(10);
        QVERIFY(bar->isVisible());
        bar->setValue(0);
        QVERIFY(!bar->isVisible());
    }
};

VISTRO_TEST_MAIN(tst_CamCtrlParamFrame)
#include "tst_camctrlparamframe.moc"
