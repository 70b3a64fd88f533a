// A recording on a file system that fills up: a small tmpfs of the test's own gives the kernel's
// own "no space left on device". The recording ends at the first packet that finds no room and is
// completed with what reached the disk, index and all, even with no byte left at the stop. However
// a recording ends, its file holds no more blocks than its size needs: the room reserved ahead of it
// goes back.
#include <QTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <sys/stat.h>
#include <vector>

#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "keelson/LogTestControl.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;
using mediaprobe::probe;
using vistro::test::SmallFileSystem;

namespace {

// Planar frames of noise, so that the encoded video takes room as a busy scene does.
QByteArray noisyPlanar(int index)
{
    QByteArray f = planarFrame(index, false);
    uint32_t seed = 2654435761u * uint32_t(index + 1);
    for (int i = 0; i < kW * kH; ++i) {
        seed = seed * 1664525u + 1013904223u;
        f[i] = char(16 + (seed >> 24) % 220);
    }
    return f;
}

// A JPEG padded after its picture's end to the size of a 720p camera's frame, so that the disk fills
// in seconds of recording rather than minutes.
QByteArray cameraJpeg(int index)
{
    QByteArray f = jpegFrame(index);
    f.append(QByteArray(std::max(0, (20 << 10) - f.size()), char(0)));
    return f;
}

// One recording fed at a camera's pace: a frame every 40 ms with the microphone's two 20 ms chunks.
// Its handle goes with it, so a row that fails half-way leaves nothing for the next rows to trip on.
struct Camera
{
    Camera(uint32_t c, const QString& p) : codec(c), path(p), tone(AudioFormat{}) {}
    ~Camera()
    {
        if (handle)
            (void)MX_DestroyHandle(handle); // a failed row's: its own failure is what it reports
    }
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    uint32_t codec;
    QString path;
    Tone tone;
    void* handle = nullptr;
    int fed = 0;
    int refusedAt = -1; // the first frame refused for a full disk
    int gapAt = -1;     // from this frame on, video and sound are stamped gapMs later: the camera paused
    int gapMs = 0;

    bool start()
    {
        handle = setUp(codec, path);
        return handle != nullptr;
    }
    int destroy()
    {
        const int rc = MX_DestroyHandle(handle);
        handle = nullptr;
        return rc;
    }
    // Feeds the next frame and its audio: MX_OK, or the first failure of the three calls. Once a
    // call has said that the disk is full, every later one must say so too (else -1).
    int step()
    {
        const QByteArray frame = codec == MX_VIDEO_MJPEG ? cameraJpeg(fed) : noisyPlanar(fed);
        const int stamp = fed * 1000 / kFps + (gapAt >= 0 && fed >= gapAt ? gapMs : 0);
        const bool ended = refusedAt >= 0;
        const int rcs[] = {feedVideo(handle, codec, frame, fed, stamp),
                           feedAudio(handle, tone.next(), fed, stamp),
                           feedAudio(handle, tone.next(), fed, stamp + 20)};
        morphex::test::WaitUntilWritten(handle); // a camera's pace: nothing is dropped
        int rc = MX_OK;
        for (int r : rcs) {
            if (ended && r != MX_ERR_DISK_FULL)
                return -1;
            if (rc == MX_OK)
                rc = r;
        }
        if (rc == MX_ERR_DISK_FULL && refusedAt < 0)
            refusedAt = fed;
        ++fed;
        return rc;
    }
};

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

bool hasIndex(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("idx1");
}

// Empty when the file holds no block past those its size needs (tmpfs keeps none of its own),
// else what it holds: room reserved ahead of the file and not given back.
QString heldPastItsEnd(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return path + ": no such file";
    const qint64 held = qint64(st.st_blocks) * 512;
    const qint64 needed = (qint64(st.st_size) + st.st_blksize - 1) / st.st_blksize * st.st_blksize;
    if (held <= needed)
        return {};
    return QString("%1 holds %2 bytes of blocks for %3 bytes").arg(path).arg(held).arg(st.st_size);
}

// What a folder holds, links, FIFOs and folders included (the small disk's own fillers are hidden).
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

class TestMorphexFullDisk : public QObject
{
    Q_OBJECT
private slots:
    void init() { morphex::test::Reset(); }
    void cleanup()
    {
        QCOMPARE(morphex::test::LiveHandleCount(), 0);
        // No file outgrew its reservation: on a fuller disk its trailer would have found no room.
        QCOMPARE(morphex::test::FilesPastReservation(), 0);
    }

    // The disk fills mid-recording: every recording on it ends at its own next reservation and is
    // completed with what reached the disk, which is nearly all the room there was.
    void fullDiskEndsAndCompletesTheRecording_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<int>("recordings");
        QTest::addColumn<qint64>("diskBytes");
        // 12 MiB is three whole reservation steps.
        QTest::newRow("MJPEG copied") << uint(MX_VIDEO_MJPEG) << 1 << qint64(12 << 20);
        QTest::newRow("planar encoded to H.264") << uint(MX_VIDEO_I420) << 1 << qint64(12 << 20);
        QTest::newRow("two MJPEG recordings on one disk") << uint(MX_VIDEO_MJPEG) << 2 << qint64(12 << 20);
        // The last 1.5 MiB take no whole step: they are reserved a packet's need at a time.
        QTest::newRow("MJPEG on a disk of 13.5 MiB, not whole steps")
            << uint(MX_VIDEO_MJPEG) << 1 << qint64(27 << 19);
    }
    void fullDiskEndsAndCompletesTheRecording()
    {
        QFETCH(uint, codec);
        QFETCH(int, recordings);
        QFETCH(qint64, diskBytes);
        SmallFileSystem disk(diskBytes);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        const qint64 freeAtStart = disk.freeBytes();
        std::deque<Camera> cameras;
        for (int r = 0; r < recordings; ++r)
            cameras.emplace_back(codec, disk.filePath(QString("cam%1.avi").arg(r)));
        for (Camera& c : cameras)
            QVERIFY(c.start());
        // Fed until every recording has ended; ten minutes of recording would be far more than fits.
        for (int i = 0; i < 10 * 60 * kFps; ++i) {
            bool running = false;
            for (Camera& c : cameras) {
                if (c.refusedAt >= 0 && c.fed > c.refusedAt + 5)
                    continue;
                const int rc = c.step();
                QVERIFY2(rc == MX_OK || rc == MX_ERR_DISK_FULL, qPrintable(QString::number(rc)));
                running = true;
            }
            if (!running)
                break;
        }
        double seconds = 0;
        qint64 bytes = 0;
        for (Camera& c : cameras) {
            QVERIFY2(c.refusedAt > kFps, qPrintable(QString::number(c.refusedAt)));
            int64_t runningMs = -1;
            int full = -1;
            QCOMPARE(MX_GetRecordedTime(c.handle, &runningMs, &full), MX_OK);
            QCOMPARE(full, 1);
            QCOMPARE(MX_Stop(c.handle), MX_OK); // the file is whole
            int64_t recordedMs = -1;
            QCOMPARE(MX_GetRecordedTime(c.handle, &recordedMs, &full), MX_OK);
            QCOMPARE(full, 1);
            QVERIFY2(
                recordedMs >= runningMs && recordedMs <= runningMs + 200,
                qPrintable(QString("%1 ms while running, %2 ms completed").arg(runningMs).arg(recordedMs)));
            QCOMPARE(c.destroy(), MX_OK);

            QVERIFY(!QFile::exists(c.path + ".unfinished"));
            const QString held = heldPastItsEnd(c.path);
            QVERIFY2(held.isEmpty(), qPrintable(held));
            QVERIFY(hasIndex(c.path));
            const mediaprobe::Probe info = probe(c.path);
            QVERIFY2(info.ok, qPrintable(info.error));
            QCOMPARE(info.videoStreams, 1);
            QCOMPARE(info.audioStreams, 1);
            QVERIFY2(std::abs(info.duration - recordedMs / 1000.0) <= 0.1,
                     qPrintable(QString("%1 s play, %2 ms recorded").arg(info.duration).arg(recordedMs)));
            // Every frame taken is in the file, up to the one the disk had no room for (which may have
            // been taken before it found none).
            QVERIFY2(
                info.videoPackets >= c.refusedAt - 1 && info.videoPackets <= c.refusedAt,
                qPrintable(QString("%1 packets, refused at %2").arg(info.videoPackets).arg(c.refusedAt)));
            // Players seek by the index.
            const double target = info.duration * 3 / 4;
            const auto found = mediaprobe::videoPacketAfterSeek(c.path, target);
            QVERIFY2(found.ok, qPrintable(found.error));
            QVERIFY2(found.value >= target - 2.0 && found.value <= target + 0.1,
                     qPrintable(QString("seek to %1 found %2").arg(target).arg(found.value)));
            seconds += info.duration;
            bytes += fileSize(c.path);
        }
        // The recordings took the disk: what they hold is the seconds that fit, less at most one.
        const double fit = double(freeAtStart) / (double(bytes) / seconds);
        QVERIFY2(seconds >= fit - 1.0, qPrintable(QString("%1 s of %2 s that fit").arg(seconds).arg(fit)));
    }

    // No byte left on the disk when the recording stops: the file is still completed with its index,
    // in the room reserved for it. A recording cannot start on that disk, and leaves nothing there;
    // once there is room again, the next one records.
    void noByteLeftAtTheStop_data()
    {
        QTest::addColumn<bool>("feedOn");
        QTest::addColumn<int>("gapMs");
        QTest::newRow("stopped at once") << false << 0;
        QTest::newRow("fed on until the disk is full") << true << 0;
        // The muxer fills the minute with empty chunks, each with its index entry: room the trailer
        // needs beyond that of the frames.
        QTest::newRow("fed on past a minute's gap until the disk is full") << true << 60000;
    }
    void noByteLeftAtTheStop()
    {
        QFETCH(bool, feedOn);
        QFETCH(int, gapMs);
        SmallFileSystem disk(12 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        Camera c(MX_VIDEO_MJPEG, disk.filePath("rec.avi"));
        c.gapAt = kFps;
        c.gapMs = gapMs;
        QVERIFY(c.start());
        for (int i = 0; i < 2 * kFps; ++i)
            QCOMPARE(c.step(), MX_OK);
        QVERIFY(disk.fill());
        QCOMPARE(disk.freeBytes(), qint64(0));
        while (feedOn && c.refusedAt < 0 && c.fed < 10 * 60 * kFps)
            QVERIFY(c.step() == MX_OK || c.refusedAt >= 0);
        QVERIFY(!feedOn || c.refusedAt >= 2 * kFps);
        QCOMPARE(MX_Stop(c.handle), MX_OK);
        int64_t recordedMs = -1;
        int full = -1;
        QCOMPARE(MX_GetRecordedTime(c.handle, &recordedMs, &full), MX_OK);
        QCOMPARE(full, feedOn ? 1 : 0);
        QCOMPARE(c.destroy(), MX_OK);
        QVERIFY(!QFile::exists(c.path + ".unfinished"));
        const QString held = heldPastItsEnd(c.path);
        QVERIFY2(held.isEmpty(), qPrintable(held));
        QVERIFY(hasIndex(c.path));
        const mediaprobe::Probe info = probe(c.path);
        QVERIFY2(info.ok, qPrintable(info.error));
        // Every frame taken is in the file (the one refused may have been taken before it found no room).
        QVERIFY2(feedOn ? info.videoPackets >= c.refusedAt - 1 && info.videoPackets <= c.refusedAt
                        : info.videoPackets == c.fed,
                 qPrintable(QString("%1 packets, %2 fed").arg(info.videoPackets).arg(c.fed)));
        QVERIFY2(std::abs(info.duration - recordedMs / 1000.0) <= 0.1,
                 qPrintable(QString::number(info.duration)));
        QVERIFY2(info.duration >= 2.0 + gapMs / 1000.0 - 0.05, qPrintable(QString::number(info.duration)));
        const auto found = mediaprobe::videoPacketAfterSeek(c.path, 1.0);
        QVERIFY2(found.ok && std::abs(found.value - 1.0) <= 0.05, qPrintable(found.error));

        // The disk is full again (the stop gave back the room reserved and not used): a recording
        // cannot start, and leaves no file.
        QVERIFY(disk.fill());
        const QString refused = disk.filePath("refused.avi");
        int failedAt = -1;
        QVERIFY(!setUp(MX_VIDEO_MJPEG, refused, {}, &failedAt));
        QCOMPARE(failedAt, 3);
        QCOMPARE(morphex::test::Journal("MX_Start").back().result, MX_ERR_DISK_FULL);
        QVERIFY(!QFile::exists(refused));
        QVERIFY(!QFile::exists(refused + ".unfinished"));

        // Room again: the next recording works.
        disk.release();
        Camera next(MX_VIDEO_MJPEG, disk.filePath("next.avi"));
        QVERIFY(next.start());
        for (int i = 0; i < kFps; ++i)
            QCOMPARE(next.step(), MX_OK);
        QCOMPARE(next.destroy(), MX_OK);
        const mediaprobe::Probe again = probe(next.path);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(again.videoPackets, kFps);
    }

    // The ends of a recording on a disk with room: a stop, a destroy without one, and a stop that
    // cannot complete the file (left as a crash leaves it, for the repair).
    void everyEndGivesBackTheReservedRoom_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("stopped") << "stop";
        QTest::newRow("destroyed without a stop") << "destroy";
        QTest::newRow("stopped, completing failed") << "failed stop";
        // The file went on without a reservation: the blocks reserved before it still go back.
        QTest::newRow("stopped right after a reservation was refused") << "refused";
    }
    void everyEndGivesBackTheReservedRoom()
    {
        QFETCH(QString, end);
        SmallFileSystem disk(12 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        keelson::LogCapture log;
        if (end == "refused")
            morphex::test::FailCall(
                morphex::test::Fault("AviFile::reserve", EOPNOTSUPP).after(1).times(1000));
        Camera c(MX_VIDEO_MJPEG, disk.filePath("rec.avi"));
        QVERIFY(c.start());
        for (int i = 0; i < 2 * kFps; ++i)
            QCOMPARE(c.step(), MX_OK);
        while (end == "refused" && log.count("cannot reserve room") == 0 && c.fed < 60 * kFps)
            QCOMPARE(c.step(), MX_OK);
        QVERIFY2(end != "refused" || log.count("cannot reserve room") == 1, log.dump().c_str());
        if (end == "failed stop") {
            morphex::test::FailCall(morphex::test::Fault("AviFile::write", EIO).times(1000));
            QCOMPARE(MX_Stop(c.handle), MX_ERR_FILE);
            morphex::test::ClearFaults();
        } else if (end != "destroy") {
            QCOMPARE(MX_Stop(c.handle), MX_OK);
        }
        QCOMPARE(c.destroy(), MX_OK);
        QCOMPARE(QFile::exists(c.path + ".unfinished"), end == "failed stop");
        const QString held = heldPastItsEnd(c.path);
        QVERIFY2(held.isEmpty(), qPrintable(held));
    }

    // A start on the name of a file or a link already there replaces it only once the recording has
    // started: a start that fails leaves it as it was (a link, and the file it names), and nothing of
    // its own beside it. The file a link names is never written, not even by the recording that takes
    // the link's name.
    void failedStartLeavesAnExistingFileAsItWas_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("link");     // the path is a link to the user's file, else the file itself
        QTest::addColumn<bool>("dangling"); // the link names no file: none may come of it
        QTest::newRow("no room on the disk") << "full" << false << false;
        QTest::newRow("the header cannot be written") << "write" << false << false;
        QTest::newRow("a link, no room on the disk") << "full" << true << false;
        QTest::newRow("a link, the header cannot be written") << "write" << true << false;
        QTest::newRow("a dangling link, no room on the disk") << "full" << true << true;
        QTest::newRow("a dangling link, the header cannot be written") << "write" << true << true;
    }
    void failedStartLeavesAnExistingFileAsItWas()
    {
        QFETCH(QString, failure);
        QFETCH(bool, link);
        QFETCH(bool, dangling);
        SmallFileSystem disk(12 << 20);
        QTemporaryDir tmp;
        QString folder = tmp.path();
        if (failure == "full") {
            VISTRO_SKIP_UNLESS_MOUNTED(disk);
            folder = disk.path();
        }
        const QString path = folder + "/mine.avi";
        const QString file = link ? folder + "/user/mine.avi" : path;
        QVERIFY(QDir(folder).mkpath("user"));
        const QByteArray mine = QByteArray("the user's own file, not a recording ").repeated(1000);
        if (!dangling) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(mine) == mine.size());
        }
        QVERIFY(!link || QFile::link("user/mine.avi", path));
        const QStringList before = entriesOf(folder);
        if (failure == "full")
            QVERIFY(disk.fill());
        else
            morphex::test::FailCall(morphex::test::Fault("AviFile::write", EIO).times(1000));
        int failedAt = -1;
        QVERIFY(!setUp(MX_VIDEO_MJPEG, path, {}, &failedAt));
        QCOMPARE(failedAt, 3);
        QCOMPARE(morphex::test::Journal("MX_Start").back().result,
                 failure == "full" ? MX_ERR_DISK_FULL : MX_ERR_FILE);
        morphex::test::ClearFaults();
        QVERIFY(dangling ? !QFile::exists(file) : contents(file) == mine);
        QCOMPARE(QFileInfo(path).isSymLink(), link);
        QCOMPARE(QFileInfo(path).symLinkTarget(), link ? file : QString());
        QCOMPARE(entriesOf(folder), before);

        // Once it can start, the recording takes the name.
        disk.release();
        Camera c(MX_VIDEO_MJPEG, path);
        QVERIFY(c.start());
        for (int i = 0; i < kFps; ++i)
            QCOMPARE(c.step(), MX_OK);
        QCOMPARE(c.destroy(), MX_OK);
        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoPackets, kFps);
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(dangling ? !QFile::exists(file) : !link || contents(file) == mine);
        QCOMPARE(entriesOf(folder), before);
    }

    // Where the file system cannot reserve room, the write that finds the disk full ends the
    // recording; the file cannot be completed then and is kept as a crash leaves it, with its marker,
    // until the repair at a start with room again completes it.
    void withoutReservationTheFileIsKeptForTheRepair()
    {
        SmallFileSystem disk(12 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        QVERIFY(disk.fill(2 << 20)); // room comes back once the recording has filled the rest
        morphex::test::FailCall(morphex::test::Fault("AviFile::reserve", EOPNOTSUPP).times(1000));
        Camera c(MX_VIDEO_MJPEG, disk.filePath("rec.avi"));
        QVERIFY(c.start());
        while (c.refusedAt < 0 && c.fed < 10 * 60 * kFps)
            QVERIFY(c.step() == MX_OK || c.refusedAt >= 0);
        QVERIFY2(c.refusedAt > kFps, qPrintable(QString::number(c.refusedAt)));
        QCOMPARE(MX_Stop(c.handle), MX_ERR_DISK_FULL);
        int64_t recordedMs = -1;
        int full = -1;
        QCOMPARE(MX_GetRecordedTime(c.handle, &recordedMs, &full), MX_OK);
        QCOMPARE(full, 1);
        QCOMPARE(c.destroy(), MX_OK);
        morphex::test::Reset();

        // It plays up to its last sync, half a second of recording before the disk was full.
        QVERIFY(QFile::exists(c.path + ".unfinished"));
        const mediaprobe::Probe cut = probe(c.path);
        QVERIFY2(cut.ok, qPrintable(cut.error));
        const double fedSeconds = double(c.refusedAt) / kFps;
        QVERIFY2(cut.duration >= fedSeconds - 1.0,
                 qPrintable(QString("%1 of %2").arg(cut.duration).arg(fedSeconds)));
        QVERIFY2(std::abs(cut.duration - recordedMs / 1000.0) <= 0.1,
                 qPrintable(QString::number(recordedMs)));

        disk.release();
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(disk.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(c.path + ".unfinished"));
        QVERIFY(hasIndex(c.path));
        const mediaprobe::Probe mended = probe(c.path);
        QVERIFY2(mended.ok, qPrintable(mended.error));
        QVERIFY(mended.duration >= cut.duration - 0.05);
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexFullDisk)
#include "tst_fulldisk.moc"
