// The plug-in's central frame on the simulated world: what its constructor builds and wires, page
// switching, split and source changes and the order in which they reach the preview area, the split
// bar and the pages, recording state, the parameter column, the Save tip, the storage default,
// hot-plug and what its destructor stops.
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTranslator>
#include <QWheelEvent>
#include <QtEndian>

#include <functional>

#include "AudioParamFrame.h"
#include "Catalogue.h"
#include "ClockSettle.h"
#include "DeviceNotify.h"
#include "FrameWorld.h"
#include "PreviewWinBottom.h"
#include "RecordingWorld.h"
#include "TestMain.h"
#include "recording/DiskRoom.h"
#include "recording/StoragePathManage.h"

using namespace frametest;
using camwise::NaviUnitType;

namespace {

// Runs a probe whenever the watched widget is shown.
class ShowProbe : public QObject
{
public:
    ShowProbe(QWidget* watched, std::function<void()> probe) : m_probe(std::move(probe))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            m_probe();
        }
        return false;
    }

private:
    std::function<void()> m_probe;
};

} // namespace

class tst_CentralFrame : public QObject
{
    Q_OBJECT

private:
    FrameWorld world;

private slots:
    void cleanup() { world.tearDown(); }

    void builtWhole()
    {
        QVERIFY(world.setUp(2));
        camwise::WebCamCentralFrame* frame = world.frame();

        QCOMPARE(world.area()->findChildren<camwise::CPreviewFrame*>().size(), 4);
        QSet<QWidget*> pages;
        for (int type = 1; type <= 7; ++type) {
            QVERIFY(frame->page(NaviUnitType(type)));
            pages << frame->page(NaviUnitType(type));
        }
        QCOMPARE(pages.size(), 7);
        QCOMPARE(frame->currentPageType(), camwise::NaviPreview);
        QCOMPARE(frame->currentPage(), static_cast<QWidget*>(world.previewPage()));
        QVERIFY(world.previewPage()->isVisible());
        QCOMPARE(world.ui()->paramLayout->indexOf(world.previewPage()), 0);
        QCOMPARE(frame->currentWindow(), 1);
        QVERIFY(world.ui()->paramWidget->isVisible());
        QVERIFY(!world.ui()->expandWidget->isVisible());
        // The first enumeration ran while the preview page was built.
        QCOMPARE(world.previewPage()->form()->camCombox->findText("Camera 2") >= 0, true);
        QCOMPARE(camwise::getPreviewContainer(), static_cast<QWidget*>(world.area()));
        QCOMPARE(camwise::getPreviewWindow(2), world.area()->getPreviewWindow(2));
        QCOMPARE(camwise::getPreviewVideoWnd(3), world.area()->getPreviewVideoWnd(3));
        QVERIFY(!camwise::getPreviewWindow(5));
        QCOMPARE(camwise::deviceNotifyHandler(), static_cast<camwise::IDeviceChangeHandler*>(frame));
    }

    void sdkStart_data()
    {
        QTest::addColumn<bool>("refuseInit");
        QTest::newRow("SDK starts: its log goes to the program folder") << false;
        QTest::newRow("SDK refuses to start: no log folder, the frame is built anyway") << true;
    }

    void sdkStart()
    {
        QFETCH(bool, refuseInit);
        trellis::test::Reset();
        trellis::test::ClearJournal();
        if (refuseInit) {
            trellis::test::FailCall(keelson::test::Fault("USB_Init", 1));
        }
        camwise::SourceBtnFrame().onSourceBtnClicked(1);
        basalttest::TemporaryStore store;
        camwise::WebCamMainFrame main;

        QVERIFY(main.centralFrame()->previewArea());
        const auto logCalls = trellis::test::Journal("USB_SetLogToFile");
        if (refuseInit) {
            QVERIFY(logCalls.empty());
        } else {
            QCOMPARE(logCalls.size(), size_t(1));
            QCOMPARE(QString::fromStdString(logCalls[0].detail),
                     QCoreApplication::applicationDirPath() + "/Log");
        }
        trellis::test::ClearFaults();
    }

    void switchPage_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("sourceButtons");
        QTest::newRow("audio page hides the source buttons") << 2 << false;
        QTest::newRow("picture") << 3 << true;
        QTest::newRow("camera control") << 4 << true;
        QTest::newRow("maintenance") << 5 << true;
        QTest::newRow("on-screen text") << 6 << true;
        QTest::newRow("AI") << 7 << true;
    }

    void switchPage()
    {
        QFETCH(int, type);
        QFETCH(bool, sourceButtons);
        QVERIFY(world.setUp(1));
        camwise::WebCamCentralFrame* frame = world.frame();
        QWidget* shown = frame->page(NaviUnitType(type));

        frame->switchPage(NaviUnitType(type));

        QCOMPARE(int(frame->currentPageType()), type);
        QCOMPARE(frame->currentPage(), shown);
        QVERIFY(shown->isVisible());
        QCOMPARE(world.ui()->paramLayout->count(), 1);
        QCOMPARE(world.ui()->paramLayout->indexOf(shown), 0);
        QVERIFY(!world.previewPage()->isVisible());
        QCOMPARE(world.ui()->sourceBtnFrame->isVisible(), sourceButtons);

        // Back to the preview page: the source buttons come back, the page stays a hidden child.
        frame->switchPage(camwise::NaviPreview);
        QVERIFY(world.ui()->sourceBtnFrame->isVisible());
        QVERIFY(world.previewPage()->isVisible());
        QVERIFY(!shown->isVisible());
        QCOMPARE(shown->parentWidget(), world.ui()->paramWidget);
    }

    // A wheel passing over any knob of any page (slider, spin box, combo box) leaves the knob alone:
    // nothing on a page turns a camera's setting unless the user clicked it first.
    void pagesIgnoreAPassingWheel_data()
    {
        QTest::addColumn<int>("type");
        for (int type = 1; type <= 7; ++type) {
            QTest::addRow("page %d", type) << type;
        }
    }
    void pagesIgnoreAPassingWheel()
    {
        QFETCH(int, type);
        QVERIFY(world.setUp(1));
        world.clickSource(1);
        QVERIFY(world.startPreview("Camera 1"));
        camwise::WebCamCentralFrame* frame = world.frame();
        frame->switchPage(NaviUnitType(type));
        QWidget* page = frame->page(NaviUnitType(type));
        QVERIFY(page->isVisible());
        int knobs = 0;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            auto* slider = qobject_cast<QAbstractSlider*>(w);
            auto* spin = qobject_cast<QSpinBox*>(w);
            auto* combo = qobject_cast<QComboBox*>(w);
            if ((!slider || qobject_cast<QScrollBar*>(w)) && !spin && !combo) {
                continue;
            }
            knobs += w->isEnabled() ? 1 : 0;
            QVERIFY2(w->focusPolicy() == Qt::StrongFocus, qPrintable(w->objectName()));
            auto value = [&] {
                return slider ? slider->value() : spin ? spin->value() : combo->currentIndex();
            };
            const int before = value();
            for (const int delta : {-120, 120}) {
                QWheelEvent wheel(QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))), QPoint(),
                                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(w, &wheel);
                QVERIFY2(value() == before, qPrintable(w->objectName()));
            }
        }
        if (type == camwise::NaviPicture || type == camwise::NaviCameraControl) {
            QVERIFY(knobs > 0);
        }
    }

    // On navigation the picture, camera-control, maintenance and AI pages read the current window's
    // camera again; the preview, audio and text pages do not.
    void refreshOnNavigation_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("audio") << 2 << false;
        QTest::newRow("picture") << 3 << true;
        QTest::newRow("camera control") << 4 << true;
        QTest::newRow("maintenance") << 5 << true;
        QTest::newRow("on-screen text") << 6 << false;
        QTest::newRow("AI") << 7 << true;
    }

    void refreshOnNavigation()
    {
        QFETCH(int, type);
        QFETCH(bool, refreshed);
        QVERIFY(world.setUp(1));
        QVERIFY(world.startPreview("Camera 1"));
        // The maintenance page shows what it last read: blank it to see whether it reads again.
        auto* version =
            world.frame()->page(camwise::NaviMaintain)->findChild<camwise::CLabel*>("m_pVisionNumValue");
        QVERIFY(version);
        version->setStrText(QString());
        // A page that reads the camera enables its Save button.
        auto* save = world.frame()->page(NaviUnitType(type))->findChild<QPushButton*>("m_pSaveBtn");
        if (save) {
            save->setEnabled(false);
        }
        trellis::test::ClearJournal();

        world.frame()->switchPage(NaviUnitType(type));

        const bool readCamera = !trellis::test::Journal("USB_GetDeviceConfig").empty() ||
                                !version->strText().isEmpty() || (save && save->isEnabled());
        QCOMPARE(readCamera, refreshed);
    }

    // Through the navigation column, as the user chooses: the page already shown changes nothing.
    void navigationAndSamePage()
    {
        QVERIFY(world.setUp(1));
        camwise::WebCamCentralFrame* frame = world.frame();
        world.main->onNaviBarClicked(camwise::NaviMaintain);
        QCOMPARE(frame->currentPageType(), camwise::NaviMaintain);
        QWidget* maintain = frame->currentPage();
        world.ui()->sourceBtnFrame->hide(); // a refresh would show it again

        world.main->onNaviBarClicked(camwise::NaviMaintain);

        QCOMPARE(frame->currentPage(), maintain);
        QVERIFY(!world.ui()->sourceBtnFrame->isVisible());
        // No page for the beauty type: nothing changes.
        frame->switchPage(camwise::NaviBeauty);
        QCOMPARE(frame->currentPageType(), camwise::NaviMaintain);
    }

    void splitType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("window");
        QTest::newRow("window 2 alone") << 2 << 2;
        QTest::newRow("window 3 alone") << 3 << 3;
        QTest::newRow("window 4 alone") << 4 << 4;
        QTest::newRow("windows 1 and 2") << 5 << 1;
        QTest::newRow("windows 3 and 4 select window 3") << 6 << 3;
        QTest::newRow("all four") << 7 << 1;
    }

    void splitType()
    {
        QFETCH(int, type);
        QFETCH(int, window);
        QVERIFY(world.setUp(1));
        if (window == 1) {
            world.clickSource(2); // so that window 1 is a change
        }

        world.clickSplit(type);

        QCOMPARE(world.area()->splitType(), type);
        QCOMPARE(world.ui()->sourceBtnFrame->checkedId(), window);
        QCOMPARE(camwise::getCurrentSource(), window);
        QCOMPARE(world.frame()->currentWindow(), window);
    }

    // A source click reaches the preview area, then the split bar, then the pages; a split change
    // checks the source button and lays the area out before the current window changes.
    void sourceAndSplitOrder()
    {
        QVERIFY(world.setUp(1));
        camwise::WebCamCentralFrame* frame = world.frame();
        camwise::ScreenSplitBtnFrame* bar = frame->splitBar();
        QStringList seen;
        ShowProbe tile2(world.area()->getPreviewWindow(2), [&] {
            seen << QString("area: bar %1, window %2").arg(bar->splitType()).arg(frame->currentWindow());
        });
        connect(bar->buttonGroup()->button(2), &QAbstractButton::toggled, this, [&](bool on) {
            if (on) {
                seen << QString("bar: area %1, window %2")
                            .arg(world.area()->splitType())
                            .arg(frame->currentWindow());
            }
        });
        world.clickSource(2);
        QCOMPARE(seen, (QStringList{"area: bar 1, window 1", "bar: area 2, window 1"}));
        QCOMPARE(frame->currentWindow(), 2);

        seen.clear();
        ShowProbe tile3(world.area()->getPreviewWindow(3), [&] {
            seen << QString("area: checked %1, current %2")
                        .arg(world.ui()->sourceBtnFrame->checkedId())
                        .arg(camwise::getCurrentSource());
        });
        world.clickSplit(6);
        QCOMPARE(seen, QStringList{"area: checked 3, current 2"});
        QCOMPARE(frame->currentWindow(), 3);
    }

    void recordingDisablesPages()
    {
        QVERIFY(world.setUp(1));
        camwise::WebCamCentralFrame* frame = world.frame();
        auto pagesEnabled = [&] {
            QVector<bool> out;
            for (int type = 1; type <= 7; ++type) {
                out << frame->page(NaviUnitType(type))->isEnabled();
            }
            return out;
        };
        const QVector<bool> all(7, true);
        const QVector<bool> none(7, false);

        emit world.area()->signalRecordStart(2);
        QCOMPARE(pagesEnabled(), all); // another window records
        world.clickSource(2);
        QCOMPARE(pagesEnabled(), none);
        emit world.area()->signalRecordStart(1);
        world.clickSource(1);
        QCOMPARE(pagesEnabled(), none);
        emit world.area()->signalRecordEnd(1);
        QCOMPARE(pagesEnabled(), all);
        QVERIFY(frame->isRecording(2));
        QVERIFY(!frame->isRecording(1));
        // Window numbers the area never reports are ignored.
        emit world.area()->signalRecordStart(0);
        emit world.area()->signalRecordStart(9);
        QCOMPARE(pagesEnabled(), all);
    }

    // A recording started and stopped with the tile's own button, as the user does it, or still
    // running when the frame goes: either way its file is complete. A camera whose microphone shares
    // its USB parent records a muxed AVI, another one the SDK's own MP4.
    void recordingFromTheTile_data()
    {
        QTest::addColumn<bool>("muxed");
        QTest::addColumn<bool>("deleteWhileRecording");
        QTest::newRow("SDK recording stopped by the button") << false << false;
        QTest::newRow("SDK recording, frame deleted") << false << true;
        QTest::newRow("muxed recording stopped by the button") << true << false;
        QTest::newRow("muxed recording, frame deleted") << true << true;
    }

    void recordingFromTheTile()
    {
        QFETCH(bool, muxed);
        QFETCH(bool, deleteWhileRecording);
        const auto defaults = usbsim::World::DefaultDevices(); // camera 1 and its microphone first
        QVERIFY(muxed ? world.setUpDevices({defaults[0], defaults[2]}) : world.setUp(1));
        const std::string name = muxed ? defaults[0].name : "Camera 1";
        QVERIFY(world.startPreview(name));
        auto* record = world.area()->getPreviewWindow(1)->bottomBar()->findChild<QPushButton*>("recordBtn");
        QVERIFY(record);
        QWidget* picture = world.frame()->page(camwise::NaviPicture);

        record->click();
        QVERIFY(world.frame()->isRecording(1));
        QVERIFY(!picture->isEnabled());
        QVERIFY(!world.previewPage()->isEnabled());
        camwise::UsbDev* dev = world.cameraNamed(name);
        QCOMPARE(dev->hasAudio(), muxed);
        const int recordHandle = dev->recordHandle();
        QCOMPARE(recordHandle >= 0, !muxed);
        trellis::test::PumpFrames(10);
        trellis::test::ClearJournal();

        if (deleteWhileRecording) {
            world.main.reset();
        } else {
            record->click();
            QVERIFY(!world.frame()->isRecording(1));
            QVERIFY(picture->isEnabled());
        }
        if (!muxed) {
            bool stopped = false;
            for (const auto& entry : trellis::test::Journal("USB_StopChannel")) {
                stopped = stopped || entry.handle == recordHandle;
            }
            QVERIFY(stopped);
        }
        const QFileInfoList files =
            QDir(world.folder->path()).entryInfoList({muxed ? "*.avi" : "*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const recordtest::Probe probe = recordtest::probe(files.first().filePath());
        QVERIFY2(probe.ok, qPrintable(probe.error));
        QCOMPARE(probe.videoStreams, 1);
        QCOMPARE(probe.audioStreams, muxed ? 1 : 0);
    }

    // A full disk found by a tile's recording ends the audio page's test recording, and one found by
    // the audio page ends the tiles' recordings.
    void fullDiskReachesTheAudioPageAndTheTiles()
    {
        const auto defaults = usbsim::World::DefaultDevices(); // camera 2 has no microphone of its own
        QVERIFY(world.setUpDevices({defaults[1], defaults[2]}));
        QVERIFY(world.startPreview(defaults[1].name));
        auto* record = world.area()->getPreviewWindow(1)->bottomBar()->findChild<QPushButton*>("recordBtn");
        record->click();
        QVERIFY(world.frame()->isRecording(1));
        trellis::test::PumpFrames(10);

        auto* audio = static_cast<camwise::AudioParamFrame*>(world.frame()->page(camwise::NaviAudio));
        emit audio->signalDiskFull(world.folder->path());
        QVERIFY(!world.frame()->isRecording(1));
        QVERIFY(!record->isChecked());
        QCOMPARE(world.tips().size(), 1);
        QVERIFY2(world.tips().first().startsWith("DiskFullCameraRecordingStopped"),
                 qPrintable(world.tips().first()));
        world.closeTips();

        world.frame()->switchPage(camwise::NaviAudio);
        audio->findChild<QComboBox*>("m_pMicroComboBox")->setCurrentIndex(0);
        QTest::mouseClick(audio->findChild<QPushButton*>("m_pStartRecordingBtn"), Qt::LeftButton);
        QVERIFY(audio->isRecording());
        const QString wav = audio->recordFilePath();
        emit world.area()->signalDiskFull(QFileInfo(wav).absolutePath());
        QVERIFY(!audio->isRecording());
        QCOMPARE(world.tips().size(), 1);
        QVERIFY2(world.tips().first().startsWith("DiskFullTestRecordingStopped"),
                 qPrintable(world.tips().first()));
        QFile::remove(wav);
    }

    // One full disk ends a tile's recording and the audio page's test recording at the same moment:
    // each tip names its recording with its own saved length, none covers the other, and each shows
    // for its whole 3 s.
    void fullDiskEndingTwoRecordingsTellsOfEach()
    {
        QTranslator english;
        QVERIFY(vistro::test::LoadCatalogue(english, "camwise", "en"));
        QCoreApplication::installTranslator(&english);
        const auto removeEnglish = qScopeGuard([&english] { QCoreApplication::removeTranslator(&english); });
        const auto defaults = usbsim::World::DefaultDevices(); // camera 2 has no microphone of its own
        QVERIFY(world.setUpDevices({defaults[1], defaults[2]}));
        QVERIFY(world.startPreview(defaults[1].name));
        auto* audio = static_cast<camwise::AudioParamFrame*>(world.frame()->page(camwise::NaviAudio));
        world.frame()->switchPage(camwise::NaviAudio);
        audio->findChild<QComboBox*>("m_pMicroComboBox")->setCurrentIndex(0);
        QTest::mouseClick(audio->findChild<QPushButton*>("m_pStartRecordingBtn"), Qt::LeftButton);
        QVERIFY(audio->isRecording());
        const QString wav = audio->recordFilePath();
        const auto removeWav = qScopeGuard([wav] { QFile::remove(wav); });
        // The tile starts second: a tile's recording keeps the pages from starting anything.
        auto* record = world.area()->getPreviewWindow(1)->bottomBar()->findChild<QPushButton*>("recordBtn");
        record->click();
        QVERIFY(world.frame()->isRecording(1));
        trellis::test::PumpFrames(2 * 30);

        world.area()->onDiskFull(world.folder->path());
        audio->onDiskFull(QFileInfo(wav).absolutePath());
        QVERIFY(!world.frame()->isRecording(1));
        QVERIFY(!audio->isRecording());
        // The test recording's tip gives what its WAV file holds (the tiles' lengths are checked
        // against their files on a full tmpfs in camwisepreview).
        QFile file(wav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(44);
        QCOMPARE(header.size(), 44);
        const quint32 byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
        QVERIFY(byteRate > 0);
        const QString testSaved = camwise::SavedLengthText((file.size() - 44) * 1000 / byteRate);

        const QStringList texts = world.tips();
        QCOMPARE(texts.size(), 2);
        const QRegularExpression tile("^The disk is full: recording of " +
                                      QRegularExpression::escape(QString::fromStdString(defaults[1].name)) +
                                      " stopped, \\d\\d:\\d\\d:\\d\\d saved\\.$");
        const QRegularExpression test("^The disk is full: the audio page's test recording stopped, " +
                                      testSaved + " saved\\.$");
        QVERIFY2(texts.filter(tile).size() == 1 && texts.filter(test).size() == 1,
                 qPrintable(texts.join(" | ")));

        const QList<camwise::MessageTip*> tips =
            world.area()->findChildren<camwise::MessageTip*>("MessageTip");
        const QList<QPointer<camwise::MessageTip>> shown{tips[0], tips[1]};
        for (int elapsed : {0, camwise::MessageTip::kAutoCloseMs - 1}) {
            world.clock->advance(elapsed == 0 ? 0 : elapsed);
            QVERIFY(waitClockSettled(world.area(), 5000));
            QVERIFY(shown[0] && shown[0]->isVisible() && shown[1] && shown[1]->isVisible());
            QVERIFY(!shown[0]->geometry().intersects(shown[1]->geometry()));
            for (camwise::MessageTip* tip : {shown[0].data(), shown[1].data()}) {
                QVERIFY(world.area()->rect().contains(tip->geometry()));
            }
        }
        world.clock->advance(1);
        QTRY_VERIFY(shown[0].isNull() && shown[1].isNull());
    }

    // The preview page follows the window the user picks: an empty window shows cleared, disabled
    // lists and keeps nothing of the camera shown before it.
    void emptyWindowClearsThePreviewPage()
    {
        QVERIFY(world.setUp(1));
        QVERIFY(world.startPreview("Camera 1"));
        Ui::PreviewParamFrame* form = world.previewPage()->form();
        QList<QWidget*> videoLists{form->streamLabel, form->streamCombox, form->pixLable,
                                   form->pixCombox,   form->frameLabel,   form->frameCombox};
        QVERIFY(form->m_pAntiFlickerComBox->isEnabled());
        QVERIFY(form->m_pAntiFlickerComBox->currentIndex() >= 0);
        const int antiFlicker = form->m_pAntiFlickerComBox->currentIndex();
        for (QWidget* w : videoLists) {
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        }

        world.clickSource(2);
        QCOMPARE(form->camCombox->currentIndex(), -1);
        QCOMPARE(form->m_pAntiFlickerComBox->currentIndex(), -1);
        QVERIFY(!form->m_pAntiFlickerComBox->isEnabled());
        QCOMPARE(form->streamCombox->count() + form->pixCombox->count() + form->frameCombox->count(), 0);
        for (QWidget* w : videoLists) {
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }

        world.clickSource(1);
        QCOMPARE(form->camCombox->currentText(), QString("Camera 1"));
        QVERIFY(form->m_pAntiFlickerComBox->isEnabled());
        QCOMPARE(form->m_pAntiFlickerComBox->currentIndex(), antiFlicker);
        for (QWidget* w : videoLists) {
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        }
    }

    // Inside the host's 1280 x 800 window, under its title bar and tabs, the plug-in gets about 720
    // pixels of height; the picture page, taller than that, scrolls instead of growing the window.
    void picturePageKeepsTheWindowSize()
    {
        QVERIFY(world.setUp(1));
        QVERIFY(world.startPreview("Camera 1"));
        world.main->resize(1280, 720);
        QTRY_COMPARE(world.main->size(), QSize(1280, 720));
        world.frame()->switchPage(camwise::NaviPicture);
        QWidget* page = world.frame()->page(camwise::NaviPicture);
        QTRY_VERIFY(page->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(world.main->size(), QSize(1280, 720));
        QVERIFY(page->geometry().bottom() < world.ui()->paramWidget->height());
        // Everything on it can still be reached.
        auto* scroll = page->findChild<QScrollArea*>("scrollArea");
        QVERIFY(scroll);
        auto* reset = page->findChild<QPushButton*>("m_pReSetBtn");
        scroll->ensureWidgetVisible(reset);
        QVERIFY(!reset->visibleRegion().isEmpty());
    }

    void shrinkAndExpand()
    {
        QVERIFY(world.setUp(0));
        Ui::WebCamCentralFrame* ui = world.ui();
        QTest::mouseClick(ui->shrinkBtn, Qt::LeftButton);
        QVERIFY(!ui->paramWidget->isVisible());
        QVERIFY(!ui->shrinkWidget->isVisible());
        QVERIFY(ui->expandWidget->isVisible());
        QTest::mouseClick(ui->expandBtn, Qt::LeftButton);
        QVERIFY(ui->paramWidget->isVisible());
        QVERIFY(ui->shrinkWidget->isVisible());
        QVERIFY(!ui->expandWidget->isVisible());
        // Called by anything else, the slot changes nothing.
        world.frame()->onhideParamChanged();
        QVERIFY(ui->paramWidget->isVisible());
    }

    void saveTip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<bool>("refuseWrite");
        QTest::addColumn<QStringList>("tips");
        const QStringList saved{"SaveSuccessful"};
        QTest::newRow("picture page") << 3 << QByteArray("signalPicParamFrameSave") << false << saved;
        QTest::newRow("camera-control page") << 4 << QByteArray("signalPicParamFrameSave") << false << saved;
        QTest::newRow("AI page") << 7 << QByteArray("signalAIParamFrameSave") << false << saved;
        QTest::newRow("audio page") << 2 << QByteArray("signalAudioParamFrameSave") << false << saved;
        QTest::newRow("refused write: the failure only")
            << 3 << QByteArray("signalPicParamFrameSave") << true << QStringList{"SaveFailed"};
    }

    void saveTip()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, signal);
        QFETCH(bool, refuseWrite);
        QFETCH(QStringList, tips);
        QVERIFY(world.setUp(1));
        QVERIFY(world.startPreview("Camera 1"));
        world.closeTips();
        if (refuseWrite) {
            trellis::test::FailCall(
                keelson::test::Fault("USB_SetDeviceConfig", 17).onCommand(USB_SET_VIDEO_PARAM));
        }
        trellis::test::ClearJournal();

        QVERIFY(QMetaObject::invokeMethod(world.frame()->page(NaviUnitType(type)), signal.constData()));

        QCOMPARE(world.tips(), tips);
        QCOMPARE(trellis::test::Journal("USB_StartPreview").empty(), refuseWrite);
    }

    void saveWithoutCameraFails()
    {
        QVERIFY(world.setUp(0));
        world.frame()->onStopAndStartPreview();
        QCOMPARE(world.tips(), QStringList{"SaveFailed"});
    }

    void storageDefault_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty: the program folder's storage") << QString();
        QTest::newRow("set: kept as it is") << QStringLiteral("/srv/camera pictures");
    }

    void storageDefault()
    {
        QFETCH(QString, stored);
        QVERIFY(world.setUp(0, stored));
        const QString expected =
            stored.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/storage") : stored;
        QCOMPARE(basalt::FileRead::Instance()->get("base", "fileStoragePath").toString(), expected);
    }

    // A camera plugged or unplugged while the frame lives reaches the preview page through the
    // notification thread, a refresh and the preview area.
    void hotPlug()
    {
        QVERIFY(world.setUp(1));
        QComboBox* list = world.previewPage()->form()->camCombox;
        const usbsim::DeviceId late = usbsim::Bus::Instance()->plug(camera(3));
        QTRY_VERIFY(list->findText("Camera 3") >= 0);
        QVERIFY(usbsim::Bus::Instance()->unplug(late));
        QTRY_VERIFY(list->findText("Camera 3") < 0);
    }

    // Deleting the frame stops the current window's preview only, cuts hot-plug and the device events
    // off, and clears the process-wide pointers.
    void destruction()
    {
        QVERIFY(world.setUp(2));
        QVERIFY(world.startPreview("Camera 1"));
        world.clickSource(2);
        QVERIFY(world.startPreview("Camera 2"));
        world.clickSource(1);
        camwise::UsbDev* first = world.cameraNamed("Camera 1");
        camwise::UsbDev* second = world.cameraNamed("Camera 2");
        const int firstChannel = first->previewHandle();
        trellis::test::ClearJournal();

        world.main.reset();

        const auto stops = trellis::test::Journal("USB_StopChannel");
        QCOMPARE(stops.size(), size_t(1));
        QCOMPARE(stops[0].handle, firstChannel);
        QVERIFY(!first->isPreviewing());
        QVERIFY(second->isPreviewing());
        QVERIFY(!camwise::getPreviewContainer());
        QVERIFY(!camwise::deviceNotifyHandler());
        // Device events after the frame went reach nobody.
        usbsim::Bus::Instance()->plug(camera(3));
        manager()->updateDevInfo(true);
        QCoreApplication::processEvents();
        QVERIFY(world.cameraNamed("Camera 3"));
    }

    // The maintenance page asks the area to stop the current window's preview before an upgrade; the
    // area's overlay drag reaches the text page, whose new position reaches the area.
    void pageRequestsReachTheArea()
    {
        QVERIFY(world.setUp(1));
        QVERIFY(world.startPreview("Camera 1"));
        QWidget* maintain = world.frame()->page(camwise::NaviMaintain);
        QVERIFY(QMetaObject::invokeMethod(maintain, "signalClosePreview", Q_ARG(int, 1)));
        QVERIFY(!world.cameraNamed("Camera 1")->isPreviewing());

        QVERIFY(world.startPreview("Camera 1"));
        QWidget* text = world.frame()->page(camwise::NaviTextOverlay);
        QSignalSpy moved(text, SIGNAL(signalOSDPoint(int, QPoint, int)));
        trellis::test::ClearJournal();
        emit world.area()->signalMoveOSDPoint(QPoint(40, 30));
        bool written = false;
        for (const auto& entry : trellis::test::Journal("USB_SetDeviceConfig")) {
            written = written || entry.command == USB_SET_OSD;
        }
        QVERIFY(written);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(1).toPoint(), QPoint(40, 30));
    }
};

VISTRO_TEST_MAIN(tst_CentralFrame)
#include "tst_centralframe.moc"
