#include <QTest>

#include <QDir>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include "MorphexFixture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "morphex/MorphexTestControl.h"

using namespace fixture;
using mediaprobe::probe;

// A recording cut by a crash, a kill or a power loss is what is on the disk at that moment: here a
// copy of the file taken while the recording runs (and that copy cut at an arbitrary byte).
class TestMorphexCrashSafe : public QObject
{
    Q_OBJECT
private slots:
    void init() { morphex::test::Reset(); }

    // A running recording's marker is not touched; a marker without its file is cleared; a file that is
    // not an AVI is kept as it was.
    void repairLeavesWhatItCannotMend()
    {
        QTemporaryDir dir;
        const QString live = dir.filePath("live.avi");
        void* h = setUp(MX_VIDEO_MJPEG, live);
        QVERIFY(h);
        QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(0), 0, 0), MX_OK);
        QFile(dir.filePath("gone.avi.unfinished")).open(QIODevice::WriteOnly);
        QFile junk(dir.filePath("junk.avi"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a recording");
        junk.close();
        QFile(dir.filePath("junk.avi.unfinished")).open(QIODevice::WriteOnly);
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(dir.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 0);
        QVERIFY(QFile::exists(live + ".unfinished"));
        QVERIFY(!QFile::exists(dir.filePath("gone.avi.unfinished")));
        QVERIFY(!QFile::exists(dir.filePath("junk.avi.unfinished")));
        QVERIFY(junk.open(QIODevice::ReadOnly));
        QCOMPARE(junk.readAll(), QByteArray("not a recording"));
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QCOMPARE(MX_RepairUnfinished(dir.filePath("missing").toLocal8Bit().constData(), &repaired),
                 MX_ERR_FILE);
    }

    // Two programs recording into one folder: the one that starts second repairs the folder while the
    // first still writes there. The running recording is not taken for a cut one; it completes whole.
    void repairInAnotherProgramLeavesALiveRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("live.avi");
        const QByteArray folder = dir.path().toLocal8Bit();
        int go[2];
        QVERIFY(::pipe(go) == 0);
        // The other program, started before this one records (no thread of the recording is copied).
        const pid_t other = ::fork();
        QVERIFY(other >= 0);
        if (other == 0) {
            char byte = 0;
            ::close(go[1]);
            const bool started = ::read(go[0], &byte, 1) == 1;
            int repaired = -1;
            const int rc = started ? MX_RepairUnfinished(folder.constData(), &repaired) : -1;
            ::_exit(rc == MX_OK && repaired >= 0 ? repaired : 100);
        }
        ::close(go[0]);
        void* h = setUp(MX_VIDEO_MJPEG, path);
        const bool recording = h != nullptr;
        const int seconds = 3;
        int fed = 0;
        for (; recording && fed < seconds * kFps / 2; ++fed) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(fed), fed, fed * 1000 / kFps), MX_OK);
        }
        if (recording) {
            morphex::test::WaitUntilWritten(h);
        }
        QCOMPARE(::write(go[1], "g", 1), ssize_t(1));
        ::close(go[1]);
        int status = 0;
        QCOMPARE(::waitpid(other, &status, 0), other);
        QVERIFY(recording);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // nothing repaired: the recording was running
        QVERIFY(QFile::exists(path + ".unfinished"));

        for (; fed < seconds * kFps; ++fed) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(fed), fed, fed * 1000 / kFps), MX_OK);
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QVERIFY(!QFile::exists(path + ".unfinished"));
        const mediaprobe::Probe info = probe(path);
        QVERIFY2(info.ok, qPrintable(info.error));
        QVERIFY2(std::abs(info.duration - seconds) < 0.1, qPrintable(QString::number(info.duration)));
        // Nothing else is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"live.avi"});
    }

    // A repair that cannot write its copy (the disk is full, or fills while it copies) leaves the cut
    // file as it was, with its marker, and no copy; with room again a later start completes it.
    void repairOnAFullDiskKeepsTheFileAndItsMarker_data()
    {
        QTest::addColumn<bool>("roomForPart");
        QTest::newRow("no byte free") << false;
        QTest::newRow("room for part of the copy") << true;
    }
    void repairOnAFullDiskKeepsTheFileAndItsMarker()
    {
        QFETCH(bool, roomForPart);
        vistro::test::SmallFileSystem disk(4 << 20);
        VISTRO_SKIP_UNLESS_MOUNTED(disk);
        QTemporaryDir dir;
        const QString path = dir.filePath("live.avi");
        void* h = setUp(MX_VIDEO_MJPEG, path);
        QVERIFY(h);
        Tone tone(AudioFormat{});
        for (int i = 0; i < 3 * kFps; ++i) {
            QCOMPARE(feedVideo(h, MX_VIDEO_MJPEG, jpegFrame(i), i, i * 1000 / kFps), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, i * 1000 / kFps), MX_OK);
            morphex::test::WaitUntilWritten(h);
        }
        // What a kill leaves: the file as it is on the disk, and its marker (on the small disk).
        const QString cut = disk.filePath("cut.avi");
        QVERIFY(QFile::copy(path, cut));
        QVERIFY(QFile::copy(path + ".unfinished", cut + ".unfinished"));
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QFile in(cut);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray before = in.readAll();
        in.close();
        QVERIFY(disk.fill(roomForPart ? before.size() / 2 : 0));

        const QByteArray folder = disk.path().toLocal8Bit();
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(folder.constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 0);
        QVERIFY(QFile::exists(cut + ".unfinished"));
        QVERIFY(!QFile::exists(cut + ".repair"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(in.readAll() == before);
        in.close();

        disk.release();
        QCOMPARE(MX_RepairUnfinished(folder.constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(cut + ".unfinished"));
        const mediaprobe::Probe info = probe(cut);
        QVERIFY2(info.ok, qPrintable(info.error));
        QVERIFY2(info.duration >= 2.0, qPrintable(QString::number(info.duration)));
        QVERIFY(mediaprobe::videoPacketAfterSeek(cut, 1.5).ok);
    }

    void cutRecordingPlaysWithItsDuration_data()
    {
        QTest::addColumn<uint>("codec");
        QTest::addColumn<int>("cutBytes");
        QTest::newRow("encoded, cut after a write") << uint(MX_VIDEO_I420) << 0;
        QTest::newRow("encoded, cut in the middle of a chunk") << uint(MX_VIDEO_I420) << 1234;
        QTest::newRow("MJPEG copied, cut after a write") << uint(MX_VIDEO_MJPEG) << 0;
    }
    void cutRecordingPlaysWithItsDuration()
    {
        QFETCH(uint, codec);
        QFETCH(int, cutBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("live.avi");
        const AudioFormat mic{1, 16, 16000};
        void* h = setUp(codec, path, mic);
        QVERIFY(h);
        Tone tone(mic);
        const int seconds = 4;
        for (int i = 0; i < seconds * kFps; ++i) {
            const int stamp = i * 1000 / kFps;
            const QByteArray frame = codec == MX_VIDEO_MJPEG ? jpegFrame(i) : planarFrame(i, false);
            QCOMPARE(feedVideo(h, codec, frame, i, stamp), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, stamp), MX_OK);
            QCOMPARE(feedAudio(h, tone.next(), i, stamp + 20), MX_OK);
            morphex::test::WaitUntilWritten(h); // at a camera's pace nothing is dropped
        }
        // What a kill leaves: the file as it is on the disk, and its marker.
        QVERIFY(QFile::exists(path + ".unfinished"));
        const QString cut = dir.filePath("cut.avi");
        QVERIFY(QFile::copy(path, cut));
        QVERIFY(QFile::copy(path + ".unfinished", cut + ".unfinished"));
        if (cutBytes) {
            QFile f(cut);
            QVERIFY(f.resize(f.size() - cutBytes));
        }
        QCOMPARE(MX_DestroyHandle(h), MX_OK);
        QVERIFY(!QFile::exists(path + ".unfinished"));

        // Before the repair the cut file already plays with its duration, up to its last sync.
        const mediaprobe::Probe unrepaired = probe(cut);
        QVERIFY2(unrepaired.ok, qPrintable(unrepaired.error));
        QVERIFY2(unrepaired.duration >= seconds - 1.0, qPrintable(QString::number(unrepaired.duration)));
        int repaired = -1;
        QCOMPARE(MX_RepairUnfinished(dir.path().toLocal8Bit().constData(), &repaired), MX_OK);
        QCOMPARE(repaired, 1);
        QVERIFY(!QFile::exists(cut + ".unfinished"));

        const mediaprobe::Probe info = probe(cut);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.videoStreams, 1);
        QCOMPARE(info.audioStreams, 1);
        const double duration = info.duration;
        QVERIFY2(duration >= seconds - 1.0 && duration <= seconds + 0.05,
                 qPrintable(QString::number(duration)));
        QVERIFY2(info.audioDuration >= seconds - 1.0, qPrintable(QString::number(info.audioDuration)));
        // A seek lands on the keyframe at or before its target, and keyframes are at most two seconds apart.
        const double target = duration * 3 / 4;
        const auto found = mediaprobe::videoPacketAfterSeek(cut, target);
        QVERIFY2(found.ok, qPrintable(found.error));
        QVERIFY2(found.value > 0 && found.value >= target - 2.0 && found.value <= target + 0.1,
                 qPrintable(QString("seek to %1 found %2").arg(target).arg(found.value)));
        // The completed file reads as well, to the end.
        const mediaprobe::Probe full = probe(path);
        QVERIFY2(full.ok, qPrintable(full.error));
        QVERIFY2(std::abs(full.duration - seconds) < 0.1, qPrintable(QString::number(full.duration)));
    }
};

VISTRO_TEST_GUILESS_MAIN(TestMorphexCrashSafe)
#include "tst_crashsafe.moc"
