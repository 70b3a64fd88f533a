// The preview page on the simulated world: default video choice, list changes, refused choices,
// "close", write retries on the virtual clock and the Save re-apply.
#include <QAbstractItemView>
#include <QFile>
#include <QTranslator>

#include "Catalogue.h"
#include "OpenListCheck.h"
#include "PagesWorld.h"
#include "TestMain.h"
#include "TipInfoFrame.h"
#include "quillet/QuilletSkin.h"
#include "quillet/QuilletUtil.h"

using namespace pagestest;
using usbsim::StreamH264;
using usbsim::StreamMjpeg;
using usbsim::StreamYuy2;
using Formats = std::vector<usbsim::VideoFormat>;

// Drives the preview page through a simulated USB world. Tests set up cameras with chosen video
// formats and pick entries in a window's lists through world.pick. They then check the
// video-parameter writes recorded in the journal, the list contents, the preview state and the
// tips shown. Faults injected with FailCall make device writes fail for a given command. Retry
// pauses are read from the virtual clock's slept time, so nothing waits for real. Formats is
// registered as a metatype so that data-driven rows can carry whole format lists.
Q_DECLARE_METATYPE(Formats)

class tst_PreviewParamFrame : public QObject
{
    Q_OBJECT

private:
    PagesWorld world;

    // Picks the named camera in window 1's list; true once its preview runs.
    bool startPreview(const std::string& name)
    {
        world.pick(world.ui()->camCombox, world.cameraIndex(name));
        camwise::UsbDev* dev = world.cameraNamed(name);
        // A name that matches no camera gives a null device, and that yields false rather than a
        // dereference.
        return dev && dev->isPreviewing();
    }

private slots:
    void cleanup()
    {
        // Faults are cleared first: a test that stopped at a failed check would otherwise leave
        // its fault active for the next test.
        trellis::test::ClearFaults();
        world.tearDown();
    }

    void defaultChoice_data()
    {
        QTest::addColumn<Formats>("formats");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("rate");

        // Among the three MJPEG sizes, 1920x1080 covers the largest area (2073600 pixels, against
        // 921600 and 307200). Of its rates 60, 30 and 25, the lowest, 25, is written.
        QTest::newRow("largest MJPEG size, its lowest rate")
            << Formats{format(StreamMjpeg, 1280, 720, {30, 15}),
                       format(StreamMjpeg, 1920, 1080, {60, 30, 25}), format(StreamMjpeg, 640, 480, {30})}
            << "type=101 1920x1080@25"
            << "MJPEG"
            << "1920 * 1080"
            << "25fps";
        // YUY2 2560x1440 is larger, but MJPEG is preferred. Its only entry, 1280x720, is used with
        // the lower of its rates 30 and 20.
        QTest::newRow("MJPEG after another type wins")
            << Formats{format(StreamYuy2, 2560, 1440, {10}), format(StreamMjpeg, 1280, 720, {30, 20})}
            << "type=101 1280x720@20"
            << "MJPEG"
            << "1280 * 720"
            << "20fps";
        // 1600x900 and 1440x1000 both cover 1440000 pixels. The tie goes to the one listed first,
        // at its only rate, 30.
        QTest::newRow("equal areas: the first MJPEG entry")
            << Formats{format(StreamMjpeg, 1600, 900, {30}), format(StreamMjpeg, 1440, 1000, {15})}
            << "type=101 1600x900@30"
            << "MJPEG"
            << "1600 * 900"
            << "30fps";
        // Without MJPEG the first entry is kept, and its lowest rate, 25, is written even though
        // 30 is listed after it.
        QTest::newRow("no MJPEG: the first entry")
            << Formats{format(StreamH264, 1280, 720, {25, 30}), format(StreamYuy2, 1920, 1080, {5})}
            << "type=102 1280x720@25"
            << "H264"
            << "1280 * 720"
            << "25fps";
    }

    void defaultChoice()
    {
        QFETCH(Formats, formats);
        QVERIFY(world.setUp({camera(1, formats)}));
        QVERIFY(startPreview("Camera 1"));

        QFETCH(QString, written);
        // Exactly one video write happens while the preview starts, and it carries the expected
        // choice.
        QCOMPARE(PagesWorld::videoWrites(), QStringList{written});
        QFETCH(QString, stream);
        QFETCH(QString, resolution);
        QFETCH(QString, rate);
        QCOMPARE(world.ui()->streamCombox->currentText(), stream);
        QCOMPARE(world.ui()->pixCombox->currentText(), resolution);
        QCOMPARE(world.ui()->frameCombox->currentText(), rate);
        QVERIFY(world.ui()->pixCombox->isEnabled());
        // After the start, the manager's entry 1 is the camera now showing in window 1.
        QCOMPARE(manager()->getUsbDev(1), world.cameraNamed("Camera 1"));
        QVERIFY(world.tips().isEmpty());
    }

    void unnamedStreamTypeIsLeftOut()
    {
        // 104 has a name, a type the table does not know has none
        QVERIFY(
            world.setUp({camera(1, {format(StreamMjpeg, 1280, 720, {30}), format(104, 640, 480, {30})})}));
        QVERIFY(startPreview("Camera 1"));
        QCOMPARE(PagesWorld::items(world.ui()->streamCombox), (QStringList{"MJPEG", "NV12"}));
    }

    void resolutionWithoutTheCurrentRate()
    {
        QVERIFY(world.setUp(
            {camera(1, {format(StreamMjpeg, 1920, 1080, {30}), format(StreamMjpeg, 1280, 720, {60, 15})})}));
        QVERIFY(startPreview("Camera 1"));
        trellis::test::ClearJournal();

        QComboBox* sizes = world.ui()->pixCombox;
        // 1280x720 offers 60 and 15 but not the running 30. The switch writes 60, not the lower
        // 15, and the rate list comes back as 15 then 60.
        world.pick(sizes, sizes->findText("1280 * 720"));

        QCOMPARE(PagesWorld::videoWrites(), QStringList{"type=101 1280x720@60"});
        camwise::UsbDev* dev = world.cameraNamed("Camera 1");
        QVERIFY(dev->isPreviewing());
        QCOMPARE(dev->videoParam().dwFrameRate, 60);
        QCOMPARE(PagesWorld::items(world.ui()->frameCombox), (QStringList{"15fps", "60fps"}));
        QCOMPARE(world.ui()->frameCombox->currentText(), QStringLiteral("60fps"));
        // Changing the size leaves the camera list on Camera 1.
        QCOMPARE(world.ui()->camCombox->currentText(), QStringLiteral("Camera 1"));
    }

    void streamTypeChangeRebuildsTheLists()
    {
        QVERIFY(world.setUp(
            {camera(1, {format(StreamMjpeg, 1920, 1080, {30}), format(StreamYuy2, 640, 480, {30, 15}),
                        format(StreamYuy2, 320, 240, {10})})}));
        QVERIFY(startPreview("Camera 1"));
        trellis::test::ClearJournal();

        world.pick(world.ui()->streamCombox, world.ui()->streamCombox->findText("YUY2"));

        // the last entry of the new type
        QCOMPARE(PagesWorld::videoWrites(), QStringList{"type=103 320x240@10"});
        // The size list shows 320 * 240 first, even though the formats give it after 640 * 480.
        QCOMPARE(PagesWorld::items(world.ui()->pixCombox), (QStringList{"320 * 240", "640 * 480"}));
        QVERIFY(world.cameraNamed("Camera 1")->isPreviewing());
    }

    // A camera already shown in another window is refused, and the list goes back to the camera it
    // showed before, also when the choice came from the keyboard (no press to remember).
    void cameraPreviewingElsewhereIsRefused()
    {
        QVERIFY(world.setUp({camera(1), camera(2)}));
        QVERIFY(startPreview("Camera 1"));
        world.switchWindow(2);
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 2"));
        QVERIFY(world.cameraNamed("Camera 2")->isPreviewing());
        // Tips raised while Camera 2 started are closed, so the check below sees only the tip
        // caused by the refusal.
        world.closeTips();
        trellis::test::ClearJournal();

        // Asks window 2 for Camera 1, which is already previewing in window 1. The list must
        // return to Camera 2, exactly one tip must appear, and neither camera may receive a
        // configuration write or change its window.
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));

        QCOMPARE(world.ui()->camCombox->currentText(), QStringLiteral("Camera 2"));
        QCOMPARE(world.tips(), QStringList{"TheDeviceHasBeenPrevIYkgkzp"});
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
        QCOMPARE(manager()->getUsbDev(2), world.cameraNamed("Camera 2"));
        QCOMPARE(manager()->getUsbDev(1), world.cameraNamed("Camera 1"));
    }

    void close_data()
    {
        QTest::addColumn<bool>("previewing");
        QTest::newRow("window shows a camera") << true;
        QTest::newRow("window is empty") << false;
    }

    void close()
    {
        QFETCH(bool, previewing);
        QVERIFY(world.setUp({camera(1)}));
        if (previewing) {
            QVERIFY(startPreview("Camera 1"));
        }
        QComboBox* cameras = world.ui()->camCombox;
        // The last entry is the close item. Picking it must stop any preview and release window
        // 1's camera.
        world.pick(cameras, cameras->count() - 1);

        // The close entry's data is this fixed marker string, while camera entries carry a device
        // identity instead.
        QCOMPARE(cameras->itemData(cameras->count() - 1).toString(), QStringLiteral("00FF00FF"));
        QVERIFY(!world.cameraNamed("Camera 1")->isPreviewing());
        QVERIFY(!manager()->getUsbDev(1));
        // When a preview was running, the list ends up with no selection. On a window with no
        // camera, the close entry itself stays selected.
        QCOMPARE(cameras->currentIndex(), previewing ? -1 : cameras->count() - 1);
        QCOMPARE(world.ui()->pixCombox->count(), 0);
        QVERIFY(!world.ui()->pixCombox->isEnabled());
        QVERIFY(world.tips().isEmpty());
    }

    void refusedVideoParameters_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("slept");
        QTest::newRow("three refusals, the last retry starts") << 3 << true << 3000;
        QTest::newRow("four refusals give up") << 4 << false << 3000;
    }

    void refusedVideoParameters()
    {
        QFETCH(int, refusals);
        QFETCH(bool, started);
        QFETCH(int, slept);
        QVERIFY(world.setUp({camera(1, {format(StreamMjpeg, 1280, 720, {30})})}));
        // The first refusals video-parameter writes fail. With 3, the fourth attempt succeeds;
        // with 4, every attempt fails.
        trellis::test::FailCall(
            keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_VIDEO_PARAM).times(refusals));
        // Only the time slept from here on counts, so any sleeping done during setUp is left out.
        const int64_t before = world.clock->sleptMs();

        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));

        // three pauses between the four attempts; a started preview adds the area's own settle time
        const int64_t sleptMs = world.clock->sleptMs() - before;
        // A started run is only bounded below, while a run that gave up must have slept exactly
        // the expected time. The measured value is printed if the check fails.
        QVERIFY2(started ? sleptMs >= slept : sleptMs == slept, QByteArray::number(qlonglong(sleptMs)));
        QCOMPARE(PagesWorld::videoWrites().size(), 4);
        QCOMPARE(world.cameraNamed("Camera 1")->isPreviewing(), started);
        QCOMPARE(world.tips(), started ? QStringList() : QStringList{"ParameterSettingFailqRgoXTrK"});
        // The size list still shows the attempted choice even when every write failed.
        QCOMPARE(world.ui()->pixCombox->currentText(), QStringLiteral("1280 * 720"));
        // USB_StartPreview appears in the journal exactly when the preview started.
        QVERIFY(trellis::test::Journal("USB_StartPreview").empty() != started);
    }

    void save_data()
    {
        QTest::addColumn<bool>("refuseWrite");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("supported choice restarts") << false << false << true << QStringList();
        QTest::newRow("refused write: preview stays stopped, no tip")
            << true << false << false << QStringList();
        QTest::newRow("choice not in the table")
            << false << true << false << QStringList{"ParameterSettingFailqRgoXTrK"};
    }

    void save()
    {
        QFETCH(bool, refuseWrite);
        QFETCH(bool, unsupported);
        QFETCH(bool, result);
        QFETCH(QStringList, tips);
        QVERIFY(world.setUp({camera(1, {format(StreamMjpeg, 1280, 720, {30})})}));
        QVERIFY(startPreview("Camera 1"));
        camwise::UsbDev* dev = world.cameraNamed("Camera 1");
        if (unsupported) {
            // A 99fps entry is added with the list's signals blocked, so the page is not told and
            // the list shows a rate that the camera's formats do not contain.
            QSignalBlocker block(world.ui()->frameCombox);
            world.ui()->frameCombox->addItem("99fps", 99);
            world.ui()->frameCombox->setCurrentIndex(world.ui()->frameCombox->count() - 1);
        }
        if (refuseWrite) {
            trellis::test::FailCall(
                keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_VIDEO_PARAM));
        }
        trellis::test::ClearJournal();

        // An unsupported rate is refused before the channel stops, so the preview keeps running
        // and a tip appears. A refused write happens after the stop, so the preview stays down and
        // no tip is shown.
        QCOMPARE(world.page->onStopAndStartPreview(), result);

        QCOMPARE(world.tips(), tips);
        QCOMPARE(dev->isPreviewing(), !refuseWrite);
        // USB_StopChannel is called once, unless the choice was rejected before any stop.
        QCOMPARE(trellis::test::Journal("USB_StopChannel").size(), size_t(unsupported ? 0 : 1));
        QCOMPARE(trellis::test::Journal("USB_StartPreview").empty(), !result);
        if (unsupported) {
            QCOMPARE(world.ui()->frameCombox->currentText(), QStringLiteral("30fps")); // what runs
        }
    }

    // A page's tip open while the user switches the language says the same in the new one, and reads
    // as before once switched back.
    void aTipFollowsALanguageSwitch()
    {
        QVERIFY(world.setUp({camera(1, {format(StreamMjpeg, 1280, 720, {30})})}));
        QVERIFY(startPreview("Camera 1"));
        {
            QSignalBlocker block(world.ui()->frameCombox);
            world.ui()->frameCombox->addItem("99fps", 99);
            world.ui()->frameCombox->setCurrentIndex(world.ui()->frameCombox->count() - 1);
        }
        // The forced 99fps entry makes the save fail and leaves one tip open, whose text is its
        // key while no translator is installed.
        QVERIFY(!world.page->onStopAndStartPreview());
        const QStringList keys{"ParameterSettingFailqRgoXTrK"};
        QCOMPARE(world.tips(), keys);

        for (const char* language : {"zh", "ru"}) {
            QTranslator translator;
            // The translation must exist and differ from the key, so the comparison after
            // installing it shows the open tip was retranslated and did not just keep its text.
            QVERIFY(vistro::test::LoadCatalogue(translator, "camwise", language));
            const QString said = translator.translate("camwise::PreviewParamFrame", keys[0].toLatin1());
            QVERIFY(!said.isEmpty() && said != keys[0]);
            QCoreApplication::installTranslator(&translator);
            QCoreApplication::processEvents(); // the language-change events
            QCOMPARE(world.tips(), QStringList{said});
            // Removing the translator must bring the tip back to its key text, so each language
            // starts from the same state.
            QCoreApplication::removeTranslator(&translator);
            QCoreApplication::processEvents();
            QCOMPARE(world.tips(), keys);
        }
    }

    void stopInAnotherWindowClearsTheLists()
    {
        QVERIFY(world.setUp({camera(1), camera(2)}));
        QVERIFY(startPreview("Camera 1"));
        world.switchWindow(2);
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 2"));
        world.switchWindow(1);
        QCOMPARE(world.ui()->camCombox->currentText(), QStringLiteral("Camera 1"));
        QVERIFY(world.ui()->pixCombox->count() > 0);

        // Stopping window 2 clears window 1's camera choice and size list, although Camera 1
        // itself keeps previewing.
        world.area->onStopPreview(2);

        QCOMPARE(world.ui()->camCombox->currentIndex(), -1);
        QCOMPARE(world.ui()->pixCombox->count(), 0);
        QVERIFY(world.cameraNamed("Camera 1")->isPreviewing());
        // the window's own camera now counts as already previewing
        world.pick(world.ui()->camCombox, world.cameraIndex("Camera 1"));
        // The refusal adds the same tip as for a camera previewing elsewhere, and the camera list
        // stays without a selection.
        QCOMPARE(world.tips().last(), QStringLiteral("TheDeviceHasBeenPrevIYkgkzp"));
        QCOMPARE(world.ui()->camCombox->currentIndex(), -1);
    }

    void antiFlicker_data()
    {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("type 12 supported") << "00004000" << true;
        QTest::newRow("no private types") << "00000000" << false;
    }

    void antiFlicker()
    {
        QFETCH(QString, caps);
        QFETCH(bool, enabled);
        // Each row passes its own capability string; only the first row's value is expected to
        // enable the anti-flicker list.
        QVERIFY(world.setUp({camera(1, {}, caps.toStdString())}));
        QVERIFY(startPreview("Camera 1"));
        QComboBox* list = world.ui()->m_pAntiFlickerComBox;
        QCOMPARE(list->isEnabled(), enabled);
        if (!enabled) {
            // With the list disabled there is nothing to pick, so the rest of the test applies
            // only to the enabled row.
            return;
        }
        trellis::test::ClearJournal();
        // Picking the entry whose data is 1 must set private capability 12 on the camera to 1 and
        // cause at least one configuration write.
        world.pick(list, list->findData(1));
        QCOMPARE(world.cameraNamed("Camera 1")->privateCap().value(12), 1);
        QVERIFY(!trellis::test::Journal("USB_SetDeviceConfig").empty());
    }

    void plugRefillsTheCameraList()
    {
        QVERIFY(world.setUp({camera(1)}));
        QCOMPARE(PagesWorld::items(world.ui()->camCombox), (QStringList{"Camera 1", "close"}));
        usbsim::Bus::Instance()->plug(camera(2));
        // Plugging a camera into the bus is followed by an explicit updateDevInfo. QTRY_COMPARE
        // then keeps running the event loop until the list matches or its timeout ends.
        manager()->updateDevInfo(true);
        QTRY_COMPARE(PagesWorld::items(world.ui()->camCombox),
                     (QStringList{"Camera 1", "Camera 2", "close"}));
        // The new camera is inserted before the close entry, with its device identity as the item
        // data.
        QCOMPARE(world.ui()->camCombox->itemData(1).toString(),
                 QString::fromStdString(world.cameraNamed("Camera 2")->identity()));
    }

    void beautyModeLimitsTheChoice()
    {
        QVERIFY(world.setUp(
            {camera(1, {format(StreamMjpeg, 3840, 2160, {30}), format(StreamMjpeg, 1920, 1080, {60, 30, 25}),
                        format(StreamMjpeg, 1280, 720, {30})})}));
        QVERIFY(startPreview("Camera 1"));
        trellis::test::ClearJournal();

        // Before this call the running choice is the largest size, 3840x2160. Enabling
        // beautification writes 1920x1080 at 30 without raising a tip.
        world.page->onStartFaceBeauty(true);

        QVERIFY(world.page->beautyMode());
        QCOMPARE(PagesWorld::videoWrites().last(), QStringLiteral("type=101 1920x1080@30"));
        QVERIFY(world.tips().isEmpty());
        const QStringList sizes = PagesWorld::items(world.ui()->pixCombox);
        // A larger size picked meanwhile is told, once, the largest one beautification allows, and the
        // list shows what runs.
        world.pick(world.ui()->pixCombox, world.ui()->pixCombox->findText(QStringLiteral("3840 * 2160")));
        QCOMPARE(world.tips(), QStringList{"FaceBeautyMode:19201080"});
        QCOMPARE(world.ui()->pixCombox->currentText(), QStringLiteral("1920 * 1080"));
        // The size list still holds every entry: beauty mode limits the choice, not what is
        // offered.
        QCOMPARE(PagesWorld::items(world.ui()->pixCombox), sizes);
        QCOMPARE(PagesWorld::videoWrites().last(), QStringLiteral("type=101 1920x1080@30"));
        QVERIFY(world.cameraNamed("Camera 1")->isPreviewing());
    }

    void retranslateKeepsTheChoicesAndWritesNothing()
    {
        QVERIFY(world.setUp(
            {camera(1, {format(StreamMjpeg, 1920, 1080, {30, 15}), format(StreamYuy2, 640, 480, {30})})}));
        QVERIFY(startPreview("Camera 1"));
        QComboBox* flicker = world.ui()->m_pAntiFlickerComBox;
        // Anti-flicker and rate are set away from their defaults first, so the check below would
        // notice if retranslation reset them.
        world.pick(flicker, flicker->findData(1));
        world.pick(world.ui()->frameCombox, world.ui()->frameCombox->findText(QStringLiteral("15")));
        // Captures the text each list shows, plus the anti-flicker data, so the comparison covers
        // both a visible label and a stored value.
        const auto shown = [&] {
            return QStringList{world.ui()->camCombox->currentText(), world.ui()->streamCombox->currentText(),
                               world.ui()->pixCombox->currentText(), world.ui()->frameCombox->currentText(),
                               flicker->currentData().toString()};
        };
        const QStringList before = shown();
        trellis::test::ClearJournal();

        world.page->retranslate();

        QCOMPARE(shown(), before);
        // The anti-flicker list still holds two entries after retranslation.
        QCOMPARE(PagesWorld::items(flicker).size(), 2);
        // Retranslation must not send any configuration to the camera.
        QVERIFY(trellis::test::Journal("USB_SetDeviceConfig").empty());
        QVERIFY(world.cameraNamed("Camera 1")->isPreviewing());
    }

    void helpBalloonFollowsTheButton()
    {
        QVERIFY(world.setUp({camera(1)}));
        QWidget* button = world.ui()->m_pTipBtn;
        QEvent enter(QEvent::Enter);
        // An Enter event sent straight to the button, with no real pointer movement, is enough to
        // make the page show its balloon.
        QApplication::sendEvent(button, &enter);
        camwise::TipInfoFrame* balloon = nullptr;
        // The balloon is searched for among the top-level widgets. If several visible
        // TipInfoFrames exist, the last one found is kept.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<camwise::TipInfoFrame*>(w); b && b->isVisible()) {
                balloon = b;
            }
        }
        QVERIFY(balloon);
        QCOMPARE(balloon->textLabel()->text(),
                 QCoreApplication::translate("camwise::PreviewParamFrame", "IfTheFrameRateOfTheCcCsHJRwJ"));
        const QPoint bottomCentre = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
        QCOMPARE(balloon->y(), bottomCentre.y());
        // The horizontal centring check allows 1 pixel, since halving an odd width rounds down.
        QVERIFY(qAbs(balloon->x() + balloon->width() / 2 - bottomCentre.x()) <= 1);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        // A Leave event on the button must hide the balloon again.
        QVERIFY(balloon->isHidden());
    }

    void openListLeavesItsBoxReadable_data()
    {
        QTest::addColumn<int>("skin");
        QTest::newRow("white") << int(quillet::SkinWhiteRed);
        QTest::newRow("black") << int(quillet::SkinBlackRed);
    }

    void openListLeavesItsBoxReadable()
    {
        // The skin's lists open over their box with rows lower than the box: the box's own text then
        // showed half covered under the list. An open list drops below (or above) its box.
        QFETCH(int, skin);
        QVERIFY(
            world.setUp({camera(1, {format(StreamMjpeg, 640, 480, {30}), format(StreamMjpeg, 1280, 720, {30}),
                                    format(StreamMjpeg, 1920, 1080, {30})})}));
        QVERIFY(startPreview("Camera 1"));
        // The skin is applied and the basalt rules, passed through TransStyleSheetMark, are
        // appended to the application style sheet, so the size box is styled as the application
        // would style it.
        quillet::ApplySkin(skin);
        QFile rules(QStringLiteral(":/skins/basalt.qss"));
        QVERIFY(rules.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(qApp->styleSheet() + QLatin1Char('\n') +
                            quillet::TransStyleSheetMark(QString::fromUtf8(rules.readAll()), false));
        QComboBox* box = world.ui()->pixCombox;
        const QString fault = test::OpenListCoversBox(box);
        // The style sheet is reset before the result is asserted, because a failing QVERIFY2
        // returns at once and would otherwise leave the skin on for later tests.
        qApp->setStyleSheet(QString());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

VISTRO_TEST_MAIN(tst_PreviewParamFrame)
#include "tst_previewparamframe.moc"
