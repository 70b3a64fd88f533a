// Recordings from a preview tile on the simulated world: the SDK's own MP4 for a camera without a
// microphone, the muxed AVI for the camera whose microphone shares its USB parent; stopped by the
// user, by the clock's limit or by unplugging the camera; refused starts.
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "ClockSettle.h"
#include "DevRecordAccess.h"
#include "PreviewWorld.h"
#include "RecordingWorld.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"
#include "usbsim/World.h"

using namespace camwise;
using previewtest::manager;

// Window 1 shows camera 1, which has the microphone and records a muxed AVI, and window 2 shows
// camera 2, which records the SDK's MP4; init resets Morphex before building the world, and
// cleanup tears it down.
class TestPreviewRecording : public QObject
{
    Q_OBJECT

private:
    previewtest::PreviewWorld m_world;

    QPushButton* recordBtn(int window) const { return m_world.barButton(window, "recordBtn"); }
    QLabel* timeLabel(int window) const
    {
        return m_world.tile(window)->bottomBar()->findChild<QLabel*>("timeLabel");
    }

    // Feeds a recording of the window's camera: the SDK's channel, or both streams of a muxed one.
    void feed(int window, bool muxed, recordtest::RecordingWorld& streams, keelson::LogCapture& log)
    {
        // The SDK path records frames pumped through the simulated SDK, so 15 frames are enough
        // and no stream handles are needed.
        if (!muxed) {
            trellis::test::PumpFrames(15);
            return;
        }
        // On the muxed path the world is given the camera and the microphone, waits until both
        // stream handles exist, then feeds 1000 ms of both streams.
        streams.camera = m_world.cameras[window - 1];
        // front() needs a non-empty audio list, so this helper is only meant for the window whose
        // camera has a microphone.
        streams.microphone = manager()->getAudioDevList().front();
        const recordtest::StreamHandles h = streams.waitForStreams();
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(streams.record(h, 30, 1000, log));
    }

    // The finished file of a recording: one video stream, and audio when it was muxed.
    void checkFile(bool muxed)
    {
        // Exactly one file of the expected container and none of the other, so a recording that
        // took the other path fails here.
        const QStringList files = m_world.files(muxed ? "*.avi" : "*.mp4");
        QCOMPARE(files.size(), 1);
        QCOMPARE(m_world.files(muxed ? "*.mp4" : "*.avi").size(), 0);
        // At least one video packet shows that frames reached the file, not just a header.
        const recordtest::Probe p = recordtest::probe(QDir(m_world.folder->path()).filePath(files.first()));
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoStreams, 1);
        QCOMPARE(p.audioStreams, muxed ? 1 : 0);
        QVERIFY(p.videoPackets > 0);
    }

private slots:
    void init()
    {
        // Resetting Morphex first keeps a failure injected by an earlier test, such as MX_Start in
        // refusedStarts, from reaching this one.
        morphex::test::Reset();
        QVERIFY(m_world.setUp());
    }
    void cleanup() { m_world.tearDown(); }

    void recordAndStop_data()
    {
        QTest::addColumn<int>("window"); // window 1 shows camera 1 (with microphone), window 2 camera 2
        QTest::addColumn<QString>("stop");
        // Six rows: each of the three stop ways for each of the two windows.
        for (const char* stop : {"button", "clock", "unplug"}) {
            QTest::newRow(qPrintable(QString("muxed, %1").arg(stop))) << 1 << QString(stop);
            QTest::newRow(qPrintable(QString("sdk, %1").arg(stop))) << 2 << QString(stop);
        }
    }
    void recordAndStop()
    {
        QFETCH(int, window);
        QFETCH(QString, stop);
        const bool muxed = window == 1;
        UsbDev* cam = m_world.cameras[window - 1];
        m_world.sources->onSourceBtnClicked(window);
        QVERIFY(m_world.area->startPreview(cam, USB_STREAM_MJPEG, WindowIndex(window)));
        QVERIFY(m_world.showFrames(window));
        // Drains the page events recorded so far, so the unplug branch later sees only the ones
        // its stop caused.
        m_world.page.taken();
        QSignalSpy started(m_world.area.get(), &PreviewContainerFrame::signalRecordStart);
        QSignalSpy ended(m_world.area.get(), &PreviewContainerFrame::signalRecordEnd);
        keelson::LogCapture log;

        recordBtn(window)->click();
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().at(0).toInt(), window);
        // The audio choice follows the camera: true only for window 1.
        QCOMPARE(cam->hasAudio(), muxed);
        QVERIFY(recordBtn(window)->isChecked());
        QVERIFY(!timeLabel(window)->isHidden());
        QCOMPARE(timeLabel(window)->text(), QString("00:00"));
        recordtest::RecordingWorld streams;
        feed(window, muxed, streams, log);

        if (stop == "button") {
            recordBtn(window)->click();
        } else if (stop == "clock") {
            // The clock limit ends the recording at the 181st one-second step and not before:
            // ended stays 0 for steps 1 to 180 and becomes 1 at 181. Each step settles the bottom
            // bar so its timer work runs before the count is read.
            for (int tick = 1; tick <= 181; ++tick) {
                m_world.clock->advance(1000);
                SETTLE(m_world.tile(window)->bottomBar());
                QCOMPARE(ended.count(), tick == 181 ? 1 : 0);
            }
        } else {
            // The camera goes (and its microphone with it); the pass runs on a refresh thread.
            usbsim::Bus::Instance()->unplug(m_world.cameraIds[window - 1]);
            if (muxed) {
                usbsim::Bus::Instance()->unplug(m_world.microphoneId);
            }
            // The refresh runs on another thread and is joined; QTRY_COMPARE then spins the event
            // loop until the end signal has been counted.
            std::thread([] { manager()->updateDevInfo(false); }).join();
            QTRY_COMPARE(ended.count(), 1);
            const auto codes = m_world.page.taken();
            // Unplugging also stops the preview, which the page must have been told about.
            QVERIFY(std::find(codes.begin(), codes.end(), int(PreviewEvent::PreviewStopped)) != codes.end());
            QVERIFY(!m_world.tile(window)->isPreviewing());
        }
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toInt(), window);
        // Every stop way, the unplug and the clock limit included, ends with the success tip, an
        // unchecked button and a hidden timer.
        QCOMPARE(m_world.lastTip(), QString("RecodeSucceeded"));
        QVERIFY(!recordBtn(window)->isChecked());
        QVERIFY(timeLabel(window)->isHidden());
        checkFile(muxed);
    }

    // The device file README shows pairs its camera with its microphone: a recording of that camera
    // has sound.
    void readmeDeviceFileRecordsWithSound()
    {
        QFile readme(QStringLiteral(VISTRO_README));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(readme.readAll());
        // Takes the first json fence after the Devices heading; the 8 skipped characters are the
        // fence line itself. For example, if begin is 100, the JSON starts at 108 and is end - 108
        // characters long.
        const int intro = text.indexOf("\n## Devices");
        const int begin = text.indexOf("```json\n", intro);
        const int end = text.indexOf("```", begin + 8);
        QVERIFY(intro >= 0 && begin > intro && end > begin);
        std::vector<usbsim::DeviceDesc> devices;
        std::string error;
        QVERIFY2(
            usbsim::World::ParseDevices(text.mid(begin + 8, end - begin - 8).toStdString(), devices, error),
            error.c_str());

        // Replaces the world's devices with the README's: unplug all and refresh, plug each
        // described device, then refresh again.
        usbsim::Bus::Instance()->unplugAll();
        manager()->updateDevInfo(false);
        for (const auto& desc : devices) {
            usbsim::Bus::Instance()->plug(desc);
        }
        manager()->updateDevInfo(true);
        // The README must describe exactly one microphone and exactly one camera.
        QCOMPARE(int(manager()->getAudioDevList().size()), 1);
        UsbDev* cam = manager()->getUsbDevList().size() == 1 ? manager()->getUsbDevList().front() : nullptr;
        QVERIFY(cam);
        QVERIFY(previewtest::PreviewWorld::setVideoMode(cam, USB_STREAM_MJPEG, 1280, 720, 30));
        m_world.sources->onSourceBtnClicked(1);
        QVERIFY(m_world.area->startPreview(cam, USB_STREAM_MJPEG, Window1));
        QVERIFY(m_world.showFrames(1));
        keelson::LogCapture log;

        recordBtn(1)->click();
        QVERIFY(cam->hasAudio());
        recordtest::RecordingWorld streams;
        streams.camera = cam;
        streams.microphone = manager()->getAudioDevList().front();
        const recordtest::StreamHandles h = streams.waitForStreams();
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(streams.record(h, 30, 1000, log));
        recordBtn(1)->click();
        QCOMPARE(m_world.lastTip(), QString("RecodeSucceeded"));
        checkFile(true);
        m_world.area->onStopPreview(1);
    }

    // streamType is written into the camera's stored record after its preview starts; window 3
    // uses 0 because it gets no camera.
    void refusedStarts_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("streamType"); // as the camera's record holds it
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("tip");
        QTest::newRow("sdk refuses") << 2 << int(USB_STREAM_MJPEG) << "USB_StartRecord"
                                     << "RecodeFailed";
        QTest::newRow("muxer refuses") << 1 << int(USB_STREAM_MJPEG) << "mx"
                                       << "RecodeFailed";
        QTest::newRow("raw preview type yuy2") << 2 << int(USB_STREAM_PS_YUY2) << ""
                                               << "UnsupportedStreamType";
        QTest::newRow("raw preview type nv12") << 1 << int(USB_STREAM_PS_NV12) << ""
                                               << "UnsupportedStreamType";
        QTest::newRow("no camera in the tile") << 3 << 0 << ""
                                               << "RecodeFailed";
    }
    void refusedStarts()
    {
        QFETCH(int, window);
        QFETCH(int, streamType);
        QFETCH(QString, fault);
        QFETCH(QString, tip);
        // Windows 1 and 2 start an MJPEG preview and then have their stored stream type replaced,
        // so only the record check sees the raw type.
        if (window <= 2) {
            UsbDev* cam = m_world.cameras[window - 1];
            QVERIFY(m_world.area->startPreview(cam, USB_STREAM_MJPEG, WindowIndex(window)));
            camwise::test::DevRecordAccess::edit(
                *cam, [&](const auto& f) { f.videoParam().dwStreamType = streamType; });
        }
        // USB_StartRecord fails camera 2's SDK start and MX_Start fails camera 1's muxed start; an
        // empty fault injects nothing.
        if (fault == "USB_StartRecord") {
            trellis::test::FailCall(trellis::test::Fault("USB_StartRecord", USB_ERR_INJECTED));
        } else if (fault == "mx") {
            morphex::test::FailCall(morphex::test::Fault("MX_Start", 1));
        }
        QSignalSpy started(m_world.area.get(), &PreviewContainerFrame::signalRecordStart);
        QSignalSpy ended(m_world.area.get(), &PreviewContainerFrame::signalRecordEnd);

        recordBtn(window)->click();
        QCOMPARE(m_world.lastTip(), tip);
        QCOMPARE(started.count(), 0);
        QVERIFY(!recordBtn(window)->isChecked());
        QVERIFY(timeLabel(window)->isHidden());
        // A refused start leaves no file of either kind.
        QVERIFY(m_world.files("*.mp4").isEmpty());
        QVERIFY(m_world.files("*.avi").isEmpty());

        // The clock never runs, so nothing ends later either.
        m_world.clock->advance(200 * 1000);
        SETTLE(m_world.tile(window)->bottomBar());
        QCOMPARE(ended.count(), 0);
    }

    // Camera 1 loses its microphone while it previews, so the next recording has no audio, goes
    // through the SDK and saves an MP4.
    void microphoneGoneBetweenRecordingsUsesTheSdk()
    {
        UsbDev* cam = m_world.cameras[0];
        QVERIFY(m_world.area->startPreview(cam, USB_STREAM_MJPEG, Window1));
        usbsim::Bus::Instance()->unplug(m_world.microphoneId);
        std::thread([] { manager()->updateDevInfo(false); }).join();
        QVERIFY(manager()->getAudioDevList().empty());

        recordBtn(1)->click();
        QVERIFY(!cam->hasAudio());
        // A non-negative recordHandle shows that the SDK took the recording.
        QVERIFY(cam->recordHandle() >= 0);
        trellis::test::PumpFrames(10);
        recordBtn(1)->click();
        QCOMPARE(m_world.lastTip(), QString("RecodeSucceeded"));
        checkFile(false);
    }
};

VISTRO_TEST_MAIN(TestPreviewRecording)
#include "tst_previewrecording.moc"
