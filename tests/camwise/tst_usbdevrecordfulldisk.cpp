// The muxed recording meets a full disk, on a small file system of the test's own (tmpfs, the
// kernel's own "no space left on device"): the recording ends at once, the controller says so, and the
// stop completes the file with everything that fit. A stop that cannot complete its file keeps it.
#include "RecordingWorld.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <cerrno>
#include <cmath>

#include "recording/UsbDevRecordController.h"

using camwise::UsbDevRecordController;
using namespace recordtest;

class TestUsbDevRecordFullDisk : public QObject
{
    Q_OBJECT

private:
    RecordingWorld w;

    static int inputCalls() { return int(morphex::test::Journal("MX_InputSourceData").size()); }

private slots:
    void init()
    {
        w.videoSent = w.audioSent = 0;
        QVERIFY(w.setUp());
    }
    void cleanup() { w.tearDown(); }

    // A stop that cannot complete the file keeps it as a crash leaves it, says so, and the next start
    // completes it (the repair); the controller records again.
    void failedStopKeepsTheFile()
    {
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = w.startMjpeg(c, w.folder().path());
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(w.record(h, 30, 1500, log));
        morphex::test::FailCall(morphex::test::Fault("AviFile::write", EIO).times(1000000));
        QVERIFY(!c.stopRecord());
        QVERIFY(!c.endedByFullDisk(nullptr));
        QCOMPARE(w.avis().size(), 1);
        const QString kept = w.newestAvi();
        QVERIFY(QFile::exists(kept + ".unfinished"));
        QVERIFY(log.contains(keelson::LogLevel::Error, "is kept as a crash leaves it"));
        const Probe cut = probe(kept);
        QVERIFY2(cut.ok, qPrintable(cut.error));
        QVERIFY2(cut.duration >= 1.0, qPrintable(QString::number(cut.duration)));
        QCOMPARE(trellis::test::ChannelCount(), 0);
        // The controller records again, and its start has the kept file completed meanwhile.
        morphex::test::Reset();
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        QTRY_VERIFY(!QFile::exists(kept + ".unfinished"));
        QVERIFY(c.stopRecord());
        QCOMPARE(w.avis().size(), 2);
        const Probe mended = probe(kept);
        QVERIFY2(mended.ok, qPrintable(mended.error));
        QVERIFY(mended.duration >= cut.duration - 0.05);
    }

    // The disk fills mid-recording: the recording ends at once, the controller says so with the time
    // that reached the disk and takes no more frames, and the stop completes the file with all that
    // fit. The first row is the case seen from outside: 30 s of the simulated 720p MJPEG camera with
    // its microphone into a 20 MB file system. The next recording, into a folder with room, works.
    void fullDiskEndsTheRecordingAndKeepsWhatFit_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("diskBytes");
        QTest::addColumn<int>("seconds");
        QTest::newRow("MJPEG 1280x720, 30 s into 20 MB")
            << int(USB_STREAM_MJPEG) << 1280 << 720 << (20 << 20) << 30;
        QTest::newRow("YUY2 640x480 encoded to H.264")
            << int(USB_STREAM_YUY2) << 640 << 480 << (1 << 20) << 60;
    }
    void fullDiskEndsTheRecordingAndKeepsWhatFit()
    {
        QFETCH(int, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, diskBytes);
        QFETCH(int, seconds);
        vistro::test::SmallFileSystem disk(diskBytes);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const qint64 freeAtStart = disk.freeBytes();
        keelson::LogCapture log;
        UsbDevRecordController c;
        QVERIFY(w.setVideoMode(type, width, height, 30));
        QVERIFY(c.startRecord(w.camera, w.microphone, disk.path().toStdString()));
        const StreamHandles h = w.waitForStreams();
        QVERIFY(h.video >= 0 && h.audio >= 0);
        int64_t savedMs = -1;
        QVERIFY(!c.endedByFullDisk(&savedMs));
        QCOMPARE(savedMs, int64_t(-1));
        const auto ended = [&c] { return c.endedByFullDisk(nullptr); };
        QVERIFY(w.record(h, 30, seconds * 1000, log, true, true, ended));
        QVERIFY(c.endedByFullDisk(&savedMs));
        // Nothing more is taken.
        const int fed = inputCalls();
        trellis::test::PumpChannel(h.audio, 5);
        trellis::test::PumpChannel(h.video, 5);
        QCOMPARE(c.queuedFrameCount(), 0);
        QCOMPARE(inputCalls(), fed);

        QVERIFY(c.stopRecord()); // the file is whole
        int64_t finalMs = -1;
        QVERIFY(c.endedByFullDisk(&finalMs));
        QVERIFY2(finalMs >= savedMs && finalMs <= savedMs + 200,
                 qPrintable(QString("%1 ms when full, %2 ms after the stop").arg(savedMs).arg(finalMs)));
        QCOMPARE(trellis::test::ChannelCount(), 0);
        const QStringList files = QDir(disk.path()).entryList(QStringList() << "*.avi", QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = disk.filePath(files.first());
        QVERIFY(!QFile::exists(file + ".unfinished"));
        const Probe p = probe(file);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoStreams, 1);
        QCOMPARE(p.audioStreams, 1);
        QVERIFY2(std::abs(p.duration - finalMs / 1000.0) <= 0.15,
                 qPrintable(QString("%1 s play, %2 ms reported").arg(p.duration).arg(finalMs)));
        // Cut short by the disk, after all the seconds that fit less at most one.
        const double fit = double(freeAtStart) / (double(QFileInfo(file).size()) / p.duration);
        QVERIFY2(p.duration < seconds - 1 && p.duration >= fit - 1.0,
                 qPrintable(QString("%1 s of %2 s that fit").arg(p.duration).arg(fit)));
        const auto found = mediaprobe::videoPacketAfterSeek(file, p.duration / 2);
        QVERIFY2(found.ok, qPrintable(found.error));
        QVERIFY(log.contains(keelson::LogLevel::Error, "is full; the recording ends"));

        // The next recording, into a folder with room, works.
        morphex::test::Reset();
        QVERIFY(c.startRecord(w.camera, w.microphone, w.folder().path().toStdString()));
        QVERIFY(!c.endedByFullDisk(nullptr));
        const StreamHandles again = w.waitForStreams(2);
        QVERIFY(again.video >= 0 && again.audio >= 0);
        w.videoSent = w.audioSent = 0;
        QVERIFY(w.record(again, 30, 1000, log));
        QVERIFY(c.stopRecord());
        QVERIFY(!c.endedByFullDisk(nullptr));
        const Probe next = probe(w.newestAvi());
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.videoPackets, w.videoSent);
    }

    // No byte is left on the disk when the recording stops (another program took it): the stop still
    // completes the file, index and all, in the room reserved for it.
    void noByteLeftWhenTheRecordingStops()
    {
        vistro::test::SmallFileSystem disk(12 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        keelson::LogCapture log;
        UsbDevRecordController c;
        const StreamHandles h = w.startMjpeg(c, disk.path());
        QVERIFY(h.video >= 0 && h.audio >= 0);
        QVERIFY(w.record(h, 30, 2000, log));
        QVERIFY(disk.fill());
        QCOMPARE(disk.freeBytes(), qint64(0));
        QVERIFY(c.stopRecord());
        QVERIFY(!c.endedByFullDisk(nullptr));
        const QStringList files = QDir(disk.path()).entryList(QStringList() << "*.avi", QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = disk.filePath(files.first());
        QVERIFY(!QFile::exists(file + ".unfinished"));
        const Probe p = probe(file);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoPackets, w.videoSent);
        QVERIFY2(std::abs(p.duration - 2.0) <= 0.1, qPrintable(QString::number(p.duration)));
        QVERIFY(mediaprobe::videoPacketAfterSeek(file, 1.0).ok);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestUsbDevRecordFullDisk)
#include "tst_usbdevrecordfulldisk.moc"
