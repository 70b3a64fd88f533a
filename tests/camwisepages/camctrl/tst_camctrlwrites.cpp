// What the camera-control page's controls write to the camera, used as a user uses them: switches,
// lists, sliders and typed numbers, refused writes, reset, Save, and a mirror choice followed into the
// preview tile's pixels.
#include "CamCtrlWorld.h"
#include "TestMain.h"
#include <QSignalSpy>

using namespace pagestest;
using namespace camctrltest;

// Same pattern as the page test: each slot builds a world with setUp, drives the controls with
// mouse and key events, and reads the writes back from the journal through sets().
class tst_CamCtrlWrites : public QObject, private CamCtrlWorld
{
    Q_OBJECT

private slots:
    // cleanup also runs after every data row, so no fault or journal entry carries into the next
    // case.
    void cleanup() { tearDown(); }

    // Rows: exposure minimum, capability mode (3 offers the AE switch, 2 is manual only), value
    // mode (1 automatic, 2 manual), current value, then the expected states, write and shown text.
    // The list covers -2 to -11, so a minimum of -13 disables it. -12 matches no item, so
    // switching to manual writes the default -6 (the third prop argument), shown as 1/500.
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
        // The switch is enabled only when the capability mode is 3.
        QCOMPARE(ui()->m_pAeSwitch->isEnabled(), capMode == 3);

        // Only rows with click set touch the switch; the others check the state the refresh left.
        if (click) {
            clickSwitch(ui()->m_pAeSwitch);
        }

        QCOMPARE(ui()->m_pAeSwitch->isChecked(), aeAfter);
        QCOMPARE(ui()->m_pShutterComboBox->isEnabled(), listAfter);
        // Without a click, value -12 leaves nothing selected, so the list's text is empty.
        QCOMPARE(ui()->m_pShutterComboBox->currentText(), value == -12 && !click ? QString() : shown);
        // When a write is expected, both the page's record and the simulated camera must hold the
        // mode the switch now shows: 1 when checked, 2 when unchecked.
        QCOMPARE(sets(), written.isEmpty() ? QStringList() : QStringList{written});
        if (!written.isEmpty()) {
            QCOMPARE(int(dev()->propertyValue(USB_GET_EXPOSURE).byMode), aeAfter ? 1 : 2);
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
        // Picking 1/2000 writes its item data, -8, in manual mode, and the page's record takes the
        // same value.
        world.pick(list, list->findText("1/2000"));
        QCOMPARE(sets(), QStringList{"3046 value=-8 mode=2"});
        QCOMPARE(dev()->propertyValue(USB_GET_EXPOSURE).lValue, -8);
    }

    // The switch hands the focus between the camera and the slider; sensitivity is offered only
    // while the camera focuses by itself.
    void focusSwitch()
    {
        // Focus starts manual at 300 with capability 3, so the switch is enabled and the first
        // click turns automatic on.
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropFocus, prop(0, 1023, 512, 3, 300, 2)}})}));
        QVERIFY(preview());

        clickSwitch(ui()->m_pAutoSwitch);
        QVERIFY(ui()->m_pAutoSwitch->isChecked());
        QVERIFY(!ui()->m_pFocusSlider->isEnabled());
        QVERIFY(ui()->m_pFocusSenSlider->isEnabled());
        QCOMPARE(int(dev()->propertyValue(USB_GET_FOCUS).byMode), 1);

        clickSwitch(ui()->m_pAutoSwitch);
        QVERIFY(ui()->m_pFocusSlider->isEnabled());
        QVERIFY(!ui()->m_pFocusSenSlider->isEnabled());
        QCOMPARE(int(dev()->propertyValue(USB_GET_FOCUS).byMode), 2);

        // Automatic writes value 0 with mode 1; going back to manual writes the slider's 300 with
        // mode 2.
        QCOMPARE(sets(), (QStringList{"3050 value=0 mode=1", "3050 value=300 mode=2"}));
    }

    void focusSliderAndSensitivity()
    {
        // Value mode 1 starts the focus automatic, the only state in which the sensitivity slider
        // is enabled.
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropFocus, prop(0, 1023, 512, 3, 300, 1)}})}));
        QVERIFY(preview());
        const int64_t before = world.clock->sleptMs();

        // End moves the slider to its maximum 4 and sends the value through the private-value
        // path.
        QTest::keyClick(ui()->m_pFocusSenSlider, Qt::Key_End);

        QCOMPARE(ui()->m_pFocusSenLineEdit->text(), QStringLiteral("4"));
        QCOMPARE(dev()->privateCap().value(13), 4);
        // Three writes go out in this order, after which the stored sensitivity matches the field.
        QCOMPARE(sets(), (QStringList{"3034 mode=0", "3034 mode=147", "3042 value=4"}));
        QVERIFY(world.clock->sleptMs() - before >= 1000); // the device layer's pause, on this thread

        clickSwitch(ui()->m_pAutoSwitch); // manual: the slider writes the position
        // Clears the sensitivity writes so that sets() holds only the focus slider's write.
        trellis::test::ClearJournal();
        // PageUp moves the slider by its page step; the expected write is read back from the
        // slider rather than fixed.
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
        // From here on, the simulated device refuses private-value writes with status 17.
        trellis::test::FailCall(
            keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_PRIVATE_VALUE));

        QTest::keyClick(ui()->m_pFocusSenSlider, Qt::Key_End);

        // The slider stays at 4 while the page's record keeps 0, and no tip is shown.
        QCOMPARE(ui()->m_pFocusSenSlider->value(), 4);
        QCOMPARE(dev()->privateCap().value(13), 0);
        QVERIFY(world.tips().isEmpty());
    }

    // A partly checked state is neither on nor off, so neither switch may write.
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

    // Rows: the mirror value refreshed, the text it shows, the text picked and the value written.
    // Items carry data TheLevelOf 1, Vertical91HTVVPQ 2, Center 3, Off 0. 7 matches none, so
    // nothing is shown.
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
        // Private value 4 is the one the mirror list reads and writes, as the privateValue(4)
        // checks below show.
        refreshWith({{4, stored}});
        QCOMPARE(ui()->m_pMirrorComBox->currentText(), shown);

        QComboBox* list = ui()->m_pMirrorComBox;
        world.pick(list, list->findText(choice));

        // The simulated camera, the page's record and the last journal entry all carry the written
        // value.
        QCOMPARE(simCamera(desc)->privateValue(4), written);
        QCOMPARE(dev()->privateCap().value(4), written);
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
        // As the rows show, Off leaves the scene unchanged, horizontal swaps left and right,
        // vertical puts the dark part on top, and centre's points fit both flips at once.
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
        // Counts painted frames first, so the wait below passes only on a frame painted after the
        // pick.
        const int64_t painted = trellis::test::PaintedFrames();
        trellis::test::PumpFrames(2); // drawn after the choice; the tile paints the newest
        QTRY_VERIFY(trellis::test::PaintedFrames() > painted);
        const QImage picture = surface->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(!picture.isNull());
        // Maps a fraction to a pixel using width-1 and height-1 so that 1.0 stays inside. For
        // example, 0.95 on a 640-pixel width gives int(0.95*639) = 607.
        const auto at = [&picture](QPointF p) {
            return colourClass(
                picture.pixel(int(p.x() * (picture.width() - 1)), int(p.y() * (picture.height() - 1))));
        };
        QCOMPARE(at(first), firstColour);
        QCOMPARE(at(second), secondColour);
    }

    // Rows: the serial, whether the properties start away from their defaults, the private writes
    // expected first, and the property writes. The kFullCaps prefix makes the private capabilities
    // known; "CAM1" leaves them unknown, so no private write is made. The defaults are each
    // property's third prop argument: zoom 100, tilt 0, pan 0, focus 512, exposure -6. Controls
    // already at their defaults need no writes.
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
        // In rows without moved controls the property list is empty and controlCamera uses its own
        // values.
        usbsim::DeviceDesc desc = controlCamera(kFullCaps, properties);
        desc.serial = serial.toStdString();
        QVERIFY(setUp({desc}));
        QVERIFY(preview());
        // Whether the private capabilities could be parsed decides the expected pause below.
        const bool known = dev()->privateCap().bParsed;
        // Moves the mirror to 1 first so the reset has something to undo, then clears those writes
        // from the journal.
        if (dev()->privateCap().isSupported(4)) {
            world.pick(ui()->m_pMirrorComBox, ui()->m_pMirrorComBox->findData(1));
            QCOMPARE(simCamera(desc)->privateValue(4), 1);
            trellis::test::ClearJournal();
        }
        const int64_t before = world.clock->sleptMs();

        QTest::mouseClick(ui()->m_pReSetBtn, Qt::LeftButton);

        // Keeps only entries with the two prefixes the privateWrites rows use. The re-read after
        // the reset may add more entries, hence mid.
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
        if (dev()->privateCap().isSupported(4)) {
            QCOMPARE(ui()->m_pMirrorComBox->currentText(), QStringLiteral("Off")); // the camera's reset value
            QCOMPARE(simCamera(desc)->privateValue(4), 0);
        }
        // After the reset, the slider and fields show the re-read defaults.
        QCOMPARE(ui()->m_pZoomSlider->value(), 100);
        QCOMPARE(ui()->m_pZoomLineEdit->text(), QStringLiteral("100"));
        QCOMPARE(ui()->m_pUpDownLineEdit->text(), QStringLiteral("0"));
    }

    // Rows: the field's object name, the text typed, the writes expected and the text left in the
    // field.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed"); // after selecting the field's text; empty: deleted
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("shown");
        // Each key press is its own edit: typing 12 writes 1, then 12. Typing 5 in zoom writes the
        // minimum 100 and the field shows it, and an emptied field writes 0.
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
        // Finds the field by the object name given in the row.
        auto* edit = page->findChild<QLineEdit*>(field);
        QVERIFY(edit && edit->isEnabled());

        // Selecting first makes the typed text replace the old value instead of appending to it.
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
        // Exposure starts automatic, and every exposure write is refused with status 17.
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropExposure, prop(-11, -2, -6, 3, -5, 1)}})}));
        QVERIFY(preview());
        trellis::test::FailCall(keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_EXPOSURE));

        clickSwitch(ui()->m_pAeSwitch);

        // The switch stays unchecked where the click put it and the list stays enabled, while the
        // record keeps mode 1.
        QVERIFY(!ui()->m_pAeSwitch->isChecked());
        QVERIFY(ui()->m_pShutterComboBox->isEnabled());
        QCOMPARE(int(dev()->propertyValue(USB_GET_EXPOSURE).byMode), 1);
        QVERIFY(world.tips().isEmpty());
    }

    void noCameraInTheCurrentWindow()
    {
        QVERIFY(setUp({controlCamera(kFullCaps, {{usbsim::PropExposure, prop(-11, -2, -6, 3, -5, 2)}})}));
        QVERIFY(preview());
        // Switching to window 2 changes the current window but not the camera the page shows.
        world.sources->onSourceBtnClicked(2); // the page still shows window 1's camera

        QTest::keyClick(ui()->m_pZoomSlider, Qt::Key_End);
        clickSwitch(ui()->m_pAeSwitch);
        QTest::mouseClick(ui()->m_pReSetBtn, Qt::LeftButton);

        // The slider still moves and its field follows, but no call reaches the device and the
        // camera keeps zoom 100.
        QCOMPARE(ui()->m_pZoomLineEdit->text(), QStringLiteral("400"));
        QVERIFY(trellis::test::Journal().empty());
        QCOMPARE(dev()->propertyValue(USB_GET_ZOOM).lValue, 100);
    }

    void saveAsksForTheRestart()
    {
        QVERIFY(setUp({controlCamera()}));
        QVERIFY(preview());
        // Save only emits the page's save signal, once per click, and writes nothing.
        QSignalSpy save(page.get(), &camwise::CamCtrlParamFrame::signalPicParamFrameSave);
        QTest::mouseClick(ui()->m_pSaveBtn, Qt::LeftButton);
        QCOMPARE(save.count(), 1);
        QVERIFY(trellis::test::Journal().empty());
    }
};

VISTRO_TEST_MAIN(tst_CamCtrlWrites)
#include "tst_camctrlwrites.moc"
